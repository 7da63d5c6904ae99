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
#include "HostError.h"
#include "UsageError.h"
#include "UsageTexts.h"

#include <QDate>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <cstdio>

#include "billingdb/ArchiveSearch.h"
#include "reportengine/PdfSignature.h"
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

// Checks a signed PDF of the kept statement: signed over the whole file, by the certificate
// the archive recorded, naming this statement and the content the archive holds.
void verifyPdf(const QString& path, const ArchiveRow& kept) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw HostError(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    }
    const PdfSignatureCheck check = checkPdfSignature(file.readAll());
    if (!check.valid) {
        throw HostError(QStringLiteral("%1 is no signed copy of statement number %2: %3")
                            .arg(path)
                            .arg(kept.number)
                            .arg(check.problem));
    }
    if (kept.certificate.isEmpty()) {
        throw HostError(QStringLiteral("%1 is signed, but statement number %2 was issued without "
                                       "a signing certificate")
                            .arg(path)
                            .arg(kept.number));
    }
    if (check.fingerprint != kept.certificate) {
        throw HostError(QStringLiteral("%1 is signed by the certificate %2 (%3), not by the one "
                                       "statement number %4 was issued with (%5)")
                            .arg(path, check.signerName, check.fingerprint)
                            .arg(kept.number)
                            .arg(kept.certificate));
    }
    const QString expected = QStringLiteral("Statement number %1, content SHA-256 %2")
                                 .arg(kept.number)
                                 .arg(ContentDigest(kept.content));
    if (check.reason != expected) {
        throw HostError(QStringLiteral("%1 is signed as \"%2\", not as statement number %3 with "
                                       "the content the archive holds (\"%4\")")
                            .arg(path, check.reason)
                            .arg(kept.number)
                            .arg(expected));
    }
    std::printf("%s is signed by %s and is statement number %lld as the archive holds it.\n",
                path.toUtf8().constData(), check.signerName.toUtf8().constData(),
                static_cast<long long>(kept.number));
}

int runVerify(const QStringList& arguments) {
    CommandLine line(connectionOptions() + QStringList{QStringLiteral("pdf")}, {}, 1);
    line.parse(arguments);
    if (handledHelp(line, usage::verify)) {
        return 0;
    }
    const qint64 number = statementNumber(line);
    const ArchiveRow kept = checkedStatement(line, number);
    std::printf("Statement %lld matches its digest: the %s of admission %s issued %s by %s.\n",
                static_cast<long long>(number), kept.reportKind.toUtf8().constData(),
                kept.admission.toUtf8().constData(), kept.issuedAt.toUtf8().constData(),
                kept.user.toUtf8().constData());
    if (line.isSet(QStringLiteral("pdf"))) {
        verifyPdf(line.required(QStringLiteral("pdf")), kept);
    }
    return 0;
}

int runReprint(const QStringList& arguments) {
    CommandLine line(connectionOptions() +
                         QStringList{QStringLiteral("user"), QStringLiteral("user-name"),
                                     QStringLiteral("pdf"), QStringLiteral("text")},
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
    ComponentObject::setRunSetting(runsetting::Reprint, QString::number(number));
    return runStatement(statement);
}

} // namespace tavorin
