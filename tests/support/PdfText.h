#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// The text of a PDF as pdftotext -layout reads it: one entry per page, each the page's
// lines with trailing blanks removed. Empty when the tool fails.
inline QStringList pdfPagesText(const QString& pdf) {
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-enc"),
                                                QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
    if (!process.waitForFinished(120000) || process.exitCode() != 0) {
        return {};
    }
    QStringList pages = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\f'));
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty()) {
        pages.removeLast();
    }
    return pages;
}

inline int pdfPageCount(const QString& pdf) {
    QProcess process;
    process.start(QStringLiteral("pdfinfo"), {pdf});
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        return -1;
    }
    for (const QString& line : QString::fromUtf8(process.readAllStandardOutput()).split('\n')) {
        if (line.startsWith(QStringLiteral("Pages:"))) {
            return line.mid(6).trimmed().toInt();
        }
    }
    return -1;
}

// One field of pdfinfo (Title, Subject, ...), or an empty text.
inline QString pdfInfo(const QString& pdf, const QString& field, bool meta = false) {
    QProcess process;
    process.start(QStringLiteral("pdfinfo"),
                  meta ? QStringList{QStringLiteral("-meta"), pdf} : QStringList{pdf});
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        return {};
    }
    const QString text = QString::fromUtf8(process.readAllStandardOutput());
    if (meta) {
        return text;
    }
    for (const QString& line : text.split('\n')) {
        if (line.startsWith(field + QLatin1Char(':'))) {
            return line.mid(field.size() + 1).trimmed();
        }
    }
    return {};
}
