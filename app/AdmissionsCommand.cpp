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

namespace tavorin::app {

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

QVector<billingdb::AdmissionRow> findAdmissions(const CommandLine& line,
                                                const billingdb::AdmissionFilter& filter) {
    billingdb::DatabaseAddress where;
    where.server = line.required(QStringLiteral("server"));
    where.database = line.required(QStringLiteral("database"));
    where.password = connectionPassword(line);
    try {
        return billingdb::searchAdmissions(where, filter);
    } catch (const ComponentError& e) {
        QString why = e.description().simplified();
        if (why.contains(QLatin1String("sp_Billing_Search_Admissions"), Qt::CaseInsensitive) ||
            why.contains(QLatin1String("sp_billing_search_admissions"))) {
            why += QStringLiteral(" (the database has no admission search: it was loaded by an "
                                  "older tavorin init-db)");
        }
        throw HostError(
            QStringLiteral("cannot list the admissions of %1: %2").arg(where.server, why));
    }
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
    billingdb::AdmissionFilter filter;
    filter.name = line.value(QStringLiteral("name")).trimmed();
    filter.hospitalNumber = line.value(QStringLiteral("hospital-number")).trimmed();
    if (line.isSet(QStringLiteral("name")) && filter.name.isEmpty()) {
        throw UsageError(QStringLiteral("--name needs a part of a name"));
    }
    if (line.isSet(QStringLiteral("hospital-number")) && filter.hospitalNumber.isEmpty()) {
        throw UsageError(QStringLiteral("--hospital-number needs a number"));
    }
    if (line.isSet(QStringLiteral("discharged"))) {
        parseDischargeRange(QStringLiteral("--discharged"),
                            line.value(QStringLiteral("discharged")), filter.dischargedFrom,
                            filter.dischargedTo);
    }
    filter.openBalance = line.isSet(QStringLiteral("open-balance"));
    const QVector<billingdb::AdmissionRow> rows = findAdmissions(line, filter);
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
        QString table = QStringLiteral("%1 %2 %3 %4 %5 %6 %7\n")
                            .arg(QStringLiteral("ADMISSION"), -12)
                            .arg(QStringLiteral("HOSPITAL NO"), -12)
                            .arg(QStringLiteral("PATIENT"), -32)
                            .arg(QStringLiteral("KIND"), -4)
                            .arg(QStringLiteral("ADMITTED"), -10)
                            .arg(QStringLiteral("DISCHARGED"), -10)
                            .arg(QStringLiteral("BALANCE"), 14);
        for (const auto& row : rows) {
            table += QStringLiteral("%1 %2 %3 %4 %5 %6 %7\n")
                         .arg(row.admission, -12)
                         .arg(row.hospitalNumber, -12)
                         .arg(row.patientName, -32)
                         .arg(kindText(row.kind), -4)
                         .arg(row.admitted, -10)
                         .arg(row.discharged, -10)
                         .arg(row.balance, 14, 'f', 2);
        }
        table +=
            QStringLiteral("%1 admission%2.\n").arg(rows.size()).arg(rows.size() == 1 ? "" : "s");
        out = table.toUtf8();
    }
    std::fwrite(out.constData(), 1, static_cast<size_t>(out.size()), stdout);
    return 0;
}

} // namespace tavorin::app
