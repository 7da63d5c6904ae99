// tavorin batch: the list of admissions to make.

#include "BatchList.h"

#include "AdmissionsCommand.h"
#include "CommandLine.h"
#include "HostError.h"
#include "MailDelivery.h"

#include <QBuffer>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QStringList>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace tavorin {

namespace {

QList<Admission> parseAdmissions(const QByteArray& content, const QString& path) {
    QBuffer file;
    file.setData(content);
    file.open(QIODevice::ReadOnly);
    QList<Admission> list;
    int lineNumber = 0;
    static const QRegularExpression separators(u"[\\s,;]+"_s);
    while (!file.atEnd()) {
        ++lineNumber;
        QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (lineNumber == 1 && line.startsWith(QChar(0xFEFF))) {
            line = line.mid(1).trimmed();
        }
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) {
            continue;
        }
        QStringList fields = line.split(separators, Qt::SkipEmptyParts);
        for (QString& field : fields) {
            if (field.size() >= 2 && field.startsWith(QLatin1Char('"')) &&
                field.endsWith(QLatin1Char('"'))) {
                field = field.mid(1, field.size() - 2).trimmed();
            }
        }
        if (list.isEmpty() && lineNumber <= 2 &&
            fields.join(QLatin1Char(' '))
                .contains(QLatin1String("admission"), Qt::CaseInsensitive)) {
            continue; // the CSV's heading
        }
        // A third column is where the statement is mailed to (--mail).
        if (fields.size() == 3 && !isMailAddress(fields[2])) {
            throw HostError(u"%1 line %2: \"%3\" is no mail address"_s.arg(path)
                                .arg(lineNumber)
                                .arg(fields[2]));
        }
        if (fields.size() != 2 && fields.size() != 3) {
            throw HostError(u"%1 line %2: \"%3\" is no \"HOSPITAL-NUMBER "
                            u"ADMISSION-NUMBER\" pair"_s.arg(path)
                                .arg(lineNumber)
                                .arg(line));
        }
        list.append({fields[0], fields[1], QString(), fields.value(2)});
    }
    return list;
}

} // namespace

QString listedKey(const QString& admission, const QString& hospitalNumber) {
    return admission + QLatin1Char('\n') + hospitalNumber.toUpper();
}

QByteArray readAdmissionsFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw HostError(u"cannot read the admissions list %1: %2"_s.arg(path, file.errorString()));
    }
    const QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        throw HostError(u"cannot read the admissions list %1: %2"_s.arg(path, file.errorString()));
    }
    return content;
}

QString fileStem(const QString& admission) {
    QString stem;
    for (const QChar c : admission) {
        stem +=
            (c.isLetterOrNumber() || c == u'-' || c == u'.') && c.unicode() < 128 ? c : QChar(u'_');
    }
    return stem;
}

QList<Admission> listedAdmissions(const CommandLine& line, bool bySearch,
                                  const QByteArray& listContent) {
    QList<Admission> list;
    if (bySearch) {
        for (const auto& row : findAdmissions(line, searchConditions(line))) {
            list.append({row.hospitalNumber, row.admission, row.patientName, QString()});
        }
        return list;
    }
    list = parseAdmissions(listContent, line.value(u"admissions"_s));
    // By admission and hospital number: an admission listed under a number that is not
    // its own names no patient.
    QHash<QString, QString> patients;
    try {
        for (const auto& row : findAdmissions(line, AdmissionFilter())) {
            patients.insert(listedKey(row.admission, row.hospitalNumber), row.patientName);
        }
    } catch (const HostError& error) {
        // A database without the admission search still gets its statements; the index
        // leaves the patients' names empty, and says why once.
        std::fprintf(stderr, "tavorin batch: index.csv leaves the patients' names empty: %s\n",
                     error.message().toUtf8().constData());
    }
    for (Admission& a : list) {
        a.patient = patients.value(listedKey(a.admission, a.hospitalNumber));
    }
    return list;
}

// One statement per admission and hospital number, and one file name per admission. A
// line that repeats another is one statement, said once on standard error (the index has
// a row per statement, and a second row would name the same files). An admission named
// under a second hospital number is a statement of its own, which fails as a single run of
// it does, with its row in the index: it is never dropped unseen.
QList<Admission> onceEach(const QList<Admission>& list, const QString& outDir) {
    QHash<QString, int> times;
    QStringList repeated;
    QHash<QString, QString> stems;
    QList<Admission> unique;
    for (const Admission& a : list) {
        const QString key = listedKey(a.admission, a.hospitalNumber);
        if (times.contains(key)) {
            if (times[key]++ == 1) {
                repeated << key;
            }
            continue;
        }
        const QString stem = fileStem(a.admission).toLower();
        if (stems.contains(stem) && stems.value(stem) != a.admission) {
            throw HostError(
                u"admissions %1 and %2 would share one file name "
                u"in %3: make them in two batches"_s.arg(stems.value(stem), a.admission, outDir));
        }
        stems.insert(stem, a.admission);
        times.insert(key, 1);
        unique.append(a);
    }
    for (const QString& key : repeated) {
        std::fprintf(stderr,
                     "tavorin batch: admission %s (hospital number %s) is listed %d times; its "
                     "statement is made once\n",
                     key.section(QLatin1Char('\n'), 0, 0).toUtf8().constData(),
                     key.section(QLatin1Char('\n'), 1).toUtf8().constData(), times.value(key));
    }
    return unique;
}

} // namespace tavorin
