// tavorin admissions: which admissions there are, without SQL.
//
// The component publishes no member that lists admissions, and a front-end finds them with
// its own queries; so does this command, through the reference database's search procedure
// and the data layer under the same --server and --database the component is given. It is
// the reference database's tool (module billingdb), not a way around the component: every
// statement is still made by the component alone.

#include "AdmissionsCommand.h"

#include "CommandLine.h"
#include "CommandParts.h"
#include "Commands.h"
#include "HostError.h"
#include "UsageError.h"
#include "UsageTexts.h"
#include "values/ComponentError.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>

namespace tavorin {

namespace {

QString isoDate(const QString& option, const QString& text) {
    const QDate date = QDate::fromString(text, Qt::ISODate);
    if (!date.isValid() || text.size() != 10) {
        throw UsageError(
            QStringLiteral("%1 takes a date YYYY-MM-DD or a range DATE..DATE, not \"%2\"")
                .arg(option, text));
    }
    return text;
}

} // namespace

void parseDischargeRange(const QString& option, const QString& value, QString& from, QString& to) {
    const QString range = value.trimmed();
    const qsizetype dots = range.indexOf(QLatin1String(".."));
    if (dots < 0) {
        from = to = isoDate(option, range);
        return;
    }
    const QString first = range.left(dots).trimmed();
    const QString last = range.mid(dots + 2).trimmed();
    if (first.isEmpty() && last.isEmpty()) {
        throw UsageError(QStringLiteral("%1 \"..\" names no date").arg(option));
    }
    from = first.isEmpty() ? QString() : isoDate(option, first);
    to = last.isEmpty() ? QString() : isoDate(option, last);
    if (!from.isEmpty() && !to.isEmpty() && to < from) {
        throw UsageError(QStringLiteral("%1 %2 runs backwards: its first date is after its last")
                             .arg(option, value));
    }
}

AdmissionFilter searchConditions(const CommandLine& line) {
    AdmissionFilter filter;
    if (line.isSet(QStringLiteral("discharged"))) {
        parseDischargeRange(QStringLiteral("--discharged"),
                            line.value(QStringLiteral("discharged")), filter.dischargedFrom,
                            filter.dischargedTo);
    }
    filter.openBalance = line.isSet(QStringLiteral("open-balance"));
    return filter;
}

QVector<AdmissionRow> findAdmissions(const CommandLine& line, const AdmissionFilter& filter) {
    const DatabaseAddress where = databaseAddress(line);
    return fromReferenceDatabase({"cannot list the admissions of"}, where.server,
                                 [&] { return searchAdmissions(where, filter); });
}

int runAdmissions(const QStringList& arguments) {
    CommandLine line(connectionOptions() + QStringList{QStringLiteral("name"),
                                                       QStringLiteral("hospital-number"),
                                                       QStringLiteral("discharged")},
                     {QStringLiteral("open-balance"), QStringLiteral("json")}, 0);
    line.parse(arguments);
    if (handledHelp(line, usage::admissions)) {
        return 0;
    }
    AdmissionFilter filter = searchConditions(line);
    filter.name = line.value(QStringLiteral("name")).trimmed();
    filter.hospitalNumber = line.value(QStringLiteral("hospital-number")).trimmed();
    if (line.isSet(QStringLiteral("name")) && filter.name.isEmpty()) {
        throw UsageError(QStringLiteral("--name needs a part of a name"));
    }
    if (line.isSet(QStringLiteral("hospital-number")) && filter.hospitalNumber.isEmpty()) {
        throw UsageError(QStringLiteral("--hospital-number needs a number"));
    }
    const QVector<AdmissionRow> rows = findAdmissions(line, filter);
    QByteArray out;
    const auto kindText = [](int kind) {
        return kind == 1 ? QStringLiteral("I") : kind == 2 ? QStringLiteral("O") : QString();
    };
    if (line.isSet(QStringLiteral("json"))) {
        QJsonArray list;
        for (const auto& row : rows) {
            list.append(
                QJsonObject{{QStringLiteral("admission"), row.admission},
                            {QStringLiteral("hospitalNumber"), row.hospitalNumber},
                            {QStringLiteral("patient"), row.patientName},
                            {QStringLiteral("kind"), kindText(row.kind)},
                            {QStringLiteral("admitted"), row.admitted},
                            {QStringLiteral("discharged"), row.discharged},
                            {QStringLiteral("balance"), qRound64(row.balance * 100) / 100.0}});
        }
        out = QJsonDocument(list).toJson(QJsonDocument::Indented);
    } else if (rows.isEmpty()) {
        out = "No admission matches.\n";
    } else {
        QList<QStringList> table;
        for (const auto& row : rows) {
            table << QStringList{row.admission,
                                 row.hospitalNumber,
                                 row.patientName,
                                 kindText(row.kind),
                                 row.admitted,
                                 row.discharged,
                                 QString::number(row.balance, 'f', 2)};
        }
        out = textTable({{"ADMISSION", -12},
                         {"HOSPITAL NO", -12},
                         {"PATIENT", -32},
                         {"KIND", -4},
                         {"ADMITTED", -10},
                         {"DISCHARGED", -10},
                         {"BALANCE", 14}},
                        table, "admission")
                  .toUtf8();
    }
    std::fwrite(out.constData(), 1, static_cast<size_t>(out.size()), stdout);
    return 0;
}

} // namespace tavorin
