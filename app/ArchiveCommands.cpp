// tavorin history, reprint and verify: the statement archive a billing office keeps with
// the setting Archive=on.
//
// Listing and checking read the reference database's archive procedures on a connection of
// their own, as tavorin admissions does. A reprint is made by the component, like every
// statement: it is told the number and reproduces that statement from the archive.

#include "ArchiveCommands.h"

#include "CommandLine.h"
#include "CommandParts.h"
#include "Commands.h"
#include "ComponentObject.h"
#include "ComponentRun.h"
#include "HostError.h"
#include "UsageError.h"
#include "UsageTexts.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <cstdio>

#include "billingdb/ArchiveSearch.h"
#include "values/ComponentError.h"
#include "values/Values.h"

namespace tavorin {

namespace {

qint64 statementNumber(const CommandLine& line) {
    if (line.positionals().size() != 1) {
        throw UsageError(QStringLiteral("name one statement NUMBER"));
    }
    bool ok = false;
    const qint64 number = line.positionals().front().toLongLong(&ok);
    if (!ok || number <= 0) {
        throw UsageError(QStringLiteral("the statement number \"%1\" is no positive whole number")
                             .arg(line.positionals().front()));
    }
    return number;
}

// The day an option names (YYYY-MM-DD), empty when it is not given.
QString dayOption(const CommandLine& line, const char* option) {
    const QString name = QString::fromLatin1(option);
    if (!line.isSet(name)) {
        return QString();
    }
    const QString text = line.value(name).trimmed();
    if (text.size() != 10 || !QDate::fromString(text, Qt::ISODate).isValid()) {
        throw UsageError(
            QStringLiteral("--%1 takes a date YYYY-MM-DD, not \"%2\"").arg(name, line.value(name)));
    }
    return text;
}

const ReferenceRead archiveRead{"cannot read the statement archive of", "sp_billing_soa_archive",
                                "statement archive"};
const ReferenceRead trailRead{"cannot read the statement trail of", "sp_billing_soa_trail",
                              "statement trail"};

// The entry of that number, its content checked against its digest.
ArchiveRow checkedStatement(const CommandLine& line, qint64 number) {
    const DatabaseAddress where = databaseAddress(line);
    const auto kept = fromReferenceDatabase(archiveRead, where.server,
                                            [&] { return archivedStatement(where, number); });
    if (!kept) {
        throw HostError(
            QStringLiteral("the statement archive holds no statement number %1").arg(number));
    }
    if (ContentDigest(kept->content) != kept->digest) {
        throw HostError(QStringLiteral("statement number %1 does not match its digest: its "
                                       "archive entry was changed after it was issued")
                            .arg(number));
    }
    return *kept;
}

QString amountText(const QVariant& amount) {
    if (amount.isNull()) {
        return QString();
    }
    const double value = amount.toDouble();
    const QString figure = QString::number(std::fabs(value), 'f', 2);
    return value < 0 ? QStringLiteral("(%1)").arg(figure) : figure;
}

// One copy of the trail as a clerk reads it.
QString trailText(const TrailRow& copy) {
    QString what;
    if (copy.medium == QLatin1String("print")) {
        what = QStringLiteral("printed on %1").arg(copy.destination);
        if (!copy.job.isEmpty()) {
            what += QStringLiteral(" as job %1").arg(copy.job);
        }
    } else {
        what = QStringLiteral("%1 written to %2")
                   .arg(copy.medium == QLatin1String("pdf") ? QStringLiteral("PDF")
                                                            : QStringLiteral("text"),
                        copy.destination);
    }
    what += QStringLiteral(", %1 page%2").arg(copy.pages).arg(copy.pages == 1 ? "" : "s");
    if (copy.copies > 1) {
        what += QStringLiteral(", %1 copies").arg(copy.copies);
    }
    return QStringLiteral("%1 %2 %3%4")
        .arg(copy.outputAt, -19)
        .arg(copy.user, -10)
        .arg(copy.reprint ? QStringLiteral("reprint ") : QString(), what);
}

QJsonArray trailJson(const QVector<TrailRow>& trail, qint64 number) {
    QJsonArray copies;
    for (const auto& copy : trail) {
        if (copy.number != number) {
            continue;
        }
        copies.append(QJsonObject{{QStringLiteral("at"), copy.outputAt},
                                  {QStringLiteral("user"), copy.user},
                                  {QStringLiteral("medium"), copy.medium},
                                  {QStringLiteral("destination"), copy.destination},
                                  {QStringLiteral("job"), copy.job},
                                  {QStringLiteral("pages"), copy.pages},
                                  {QStringLiteral("copies"), copy.copies},
                                  {QStringLiteral("reprint"), copy.reprint}});
    }
    return copies;
}

} // namespace

int runHistory(const QStringList& arguments) {
    CommandLine line(connectionOptions() +
                         QStringList{QStringLiteral("admission"), QStringLiteral("hospital-number"),
                                     QStringLiteral("user"), QStringLiteral("from"),
                                     QStringLiteral("to")},
                     {QStringLiteral("json")}, 0);
    line.parse(arguments);
    if (handledHelp(line, usage::history)) {
        return 0;
    }
    ArchiveFilter filter;
    filter.admission = line.value(QStringLiteral("admission"));
    filter.hospitalNumber = line.value(QStringLiteral("hospital-number"));
    filter.user = line.value(QStringLiteral("user"));
    filter.from = dayOption(line, "from");
    filter.to = dayOption(line, "to");
    if (!filter.from.isEmpty() && !filter.to.isEmpty() && filter.to < filter.from) {
        throw UsageError(QStringLiteral("--from %1 is after --to %2").arg(filter.from, filter.to));
    }
    const DatabaseAddress where = databaseAddress(line);
    const auto rows = fromReferenceDatabase(archiveRead, where.server,
                                            [&] { return searchArchive(where, filter); });
    const auto trail =
        fromReferenceDatabase(trailRead, where.server, [&] { return searchTrail(where, filter); });
    QByteArray out;
    if (line.isSet(QStringLiteral("json"))) {
        QJsonArray list;
        for (const auto& row : rows) {
            list.append(QJsonObject{
                {QStringLiteral("number"), row.number},
                {QStringLiteral("issuedAt"), row.issuedAt},
                {QStringLiteral("admission"), row.admission},
                {QStringLiteral("hospitalNumber"), row.hospitalNumber},
                {QStringLiteral("patient"), row.patientName},
                {QStringLiteral("kind"), row.reportKind},
                {QStringLiteral("user"), row.user},
                {QStringLiteral("userName"), row.userName},
                {QStringLiteral("amountDue"),
                 row.amountDue.isNull() ? QJsonValue() : QJsonValue(row.amountDue.toDouble())},
                {QStringLiteral("trail"), trailJson(trail, row.number)}});
        }
        out = QJsonDocument(list).toJson(QJsonDocument::Indented);
    } else if (rows.isEmpty()) {
        out = "No kept statement matches.\n";
    } else {
        QList<QStringList> table;
        for (const auto& row : rows) {
            table << QStringList{QString::number(row.number),
                                 row.issuedAt,
                                 row.admission,
                                 row.hospitalNumber,
                                 row.patientName,
                                 row.reportKind,
                                 row.user,
                                 amountText(row.amountDue)};
        }
        QStringList lines = textTable({{"NUMBER", 8},
                                       {"ISSUED", -19},
                                       {"ADMISSION", -12},
                                       {"HOSPITAL NO", -12},
                                       {"PATIENT", -28},
                                       {"KIND", -22},
                                       {"USER", -10},
                                       {"AMOUNT DUE", 15}},
                                      table, "statement")
                                .split(QLatin1Char('\n'));
        // Each statement's trail under its line (the headings are line 0), indented past
        // the number.
        for (qsizetype i = rows.size() - 1; i >= 0; --i) {
            QStringList copies;
            for (const auto& copy : trail) {
                if (copy.number == rows[i].number) {
                    copies << QStringLiteral("%1 %2").arg(QString(), 8).arg(trailText(copy));
                }
            }
            for (qsizetype c = copies.size() - 1; c >= 0; --c) {
                lines.insert(i + 2, copies[c]);
            }
        }
        out = lines.join(QLatin1Char('\n')).toUtf8();
    }
    std::fwrite(out.constData(), 1, static_cast<size_t>(out.size()), stdout);
    return 0;
}

int runVerify(const QStringList& arguments) {
    CommandLine line(connectionOptions(), {}, 1);
    line.parse(arguments);
    if (handledHelp(line, usage::verify)) {
        return 0;
    }
    const qint64 number = statementNumber(line);
    const ArchiveRow kept = checkedStatement(line, number);
    // An entry kept without a clerk's user id says so rather than "by .".
    const QString by = kept.user.isEmpty() ? QStringLiteral(" (no clerk named)")
                                           : QStringLiteral(" by ") + kept.user;
    std::printf("Statement %lld matches its digest: the %s of admission %s issued %s%s.\n",
                static_cast<long long>(number), kept.reportKind.toUtf8().constData(),
                kept.admission.toUtf8().constData(), kept.issuedAt.toUtf8().constData(),
                by.toUtf8().constData());
    return 0;
}

int runReprint(const QStringList& arguments) {
    CommandLine line(connectionOptions() +
                         QStringList{QStringLiteral("user"), QStringLiteral("user-name"),
                                     QStringLiteral("pdf"), QStringLiteral("text"),
                                     QStringLiteral("printer")},
                     {QStringLiteral("print")}, 1);
    line.parse(arguments);
    if (handledHelp(line, usage::reprint)) {
        return 0;
    }
    const qint64 number = statementNumber(line);
    const QString user = line.required(QStringLiteral("user"));
    const int outputs = int(line.isSet(QStringLiteral("pdf"))) +
                        int(line.isSet(QStringLiteral("text"))) +
                        int(line.isSet(QStringLiteral("print")));
    if (outputs > 1) {
        throw UsageError(QStringLiteral("give one of --pdf, --text and --print"));
    }
    const QString printer = printerOption(line, "reprint");
    const ArchiveRow kept = checkedStatement(line, number);
    if (kept.reportKind != QLatin1String("text statement")) {
        throw HostError(QStringLiteral("statement number %1 is a %2: only text statements are "
                                       "reprinted")
                            .arg(number)
                            .arg(kept.reportKind));
    }
    // The component reproduces the kept lines instead of building the statement; the rest
    // of the run (outputs, staging, printing) is a statement run's.
    QStringList statement = {QStringLiteral("--server"),
                             line.required(QStringLiteral("server")),
                             QStringLiteral("--database"),
                             line.required(QStringLiteral("database")),
                             QStringLiteral("--hospital-number"),
                             kept.hospitalNumber,
                             QStringLiteral("--admission"),
                             kept.admission,
                             QStringLiteral("--user"),
                             user};
    statement << line.passedOn({QStringLiteral("password-file"), QStringLiteral("user-name"),
                                QStringLiteral("pdf"), QStringLiteral("text"),
                                QStringLiteral("print")});
    if (line.isSet(QStringLiteral("print")) && !printer.isEmpty()) {
        statement << QStringLiteral("--printer") << printer;
    }
    ComponentObject::setRunSetting(runsetting::Reprint, QString::number(number));
    return runStatement(statement);
}

} // namespace tavorin
