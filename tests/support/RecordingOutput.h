#pragma once

// What a text statement build hands its outputs and its progress indicator, kept in place
// of the real viewer and progress window, with the lines the store held at each call.

#include "context/StatementContext.h"
#include "textstatement/Progress.h"
#include "textstatement/StatementOutput.h"

#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>
#include <gtest/gtest.h>
#include <optional>

namespace tavorin::testing {

// The lines the store holds for one user, in line-number order, read on a connection of
// the test's own as a report template would read them.
inline QStringList storedLines(const QString& dir, const QString& userId,
                               QList<int>* numbers = nullptr) {
    const QString name = QStringLiteral("textstatement-reader");
    QStringList lines;
    {
        QSqlDatabase db = QSqlDatabase::contains(name) ? QSqlDatabase::database(name, false)
                                                       : QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(dir + QStringLiteral("/Billing.sqlite"));
        db.open();
        QSqlQuery q(db);
        q.prepare(QStringLiteral(
            "SELECT LineText, LineNo FROM tbBillSOALines WHERE UserID = ? ORDER BY LineNo"));
        q.addBindValue(userId);
        q.exec();
        while (q.next()) {
            lines << q.value(0).toString();
            if (numbers) {
                numbers->append(q.value(1).toInt());
            }
        }
        db.close();
    }
    return lines;
}

// Keeps every output call with the lines the store held at that moment.
class RecordingOutput : public StatementOutput {
public:
    struct Call {
        QString path;
        QVariantList parameters;
        QString caption;
        bool showGroupTree = true;
        bool directToPrinter = false;
        QStringList lines;
        std::optional<QString> part; // the name the report was given, if any
    };
    explicit RecordingOutput(QString dir) : m_dir(std::move(dir)) {}
    void openReportWithLogon(const QString& path, const QVariantList& parameters) override {
        Call c;
        c.path = path;
        c.parameters = parameters;
        calls.append(c);
    }
    void showReportViewerForSA(bool showGroupTree, const QString& caption,
                               bool directToPrinter) override {
        ASSERT_FALSE(calls.isEmpty()) << "a report shown before one was opened";
        Call& c = calls.last();
        c.showGroupTree = showGroupTree;
        c.caption = caption;
        c.directToPrinter = directToPrinter;
        // The template prints the lines of the user its logon parameter names.
        c.lines = storedLines(m_dir, c.parameters.value(0).toString());
    }
    void nameReport(const QString& part) override {
        ASSERT_FALSE(calls.isEmpty()) << "a report named before one was opened";
        calls.last().part = part;
    }
    void requestEnded() override { ++ended; }

    QList<Call> calls;
    int ended = 0;

private:
    QString m_dir;
};

// Keeps every value the build gives the progress indicator.
class RecordingProgress : public NullProgress {
public:
    void setValue(int v) override {
        NullProgress::setValue(v);
        values.append(v);
    }
    void setVisible(bool v) override {
        NullProgress::setVisible(v);
        visibility.append(v);
    }
    QList<int> values;
    QList<bool> visibility;
};

} // namespace tavorin::testing
