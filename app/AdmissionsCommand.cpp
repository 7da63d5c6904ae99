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

using namespace Qt::StringLiterals;

namespace tavorin {

namespace {

// Returns the text as it came in instead of a reformatted date, so the filter holds what was
// typed. The callers trim it first.
QString isoDate(const QString& option, const QString& text) {
    const QDate date = QDate::fromString(text, Qt::ISODate);
    // The length test is needed beside the date test because Qt's ISO parsing also accepts a date
    // followed by a time: "2024-03-01T08:00" gives a valid date but has 16 characters, so it is
    // refused here.
    if (!date.isValid() || text.size() != 10) {
        throw UsageError(
            u"%1 takes a date YYYY-MM-DD or a range DATE..DATE, not \"%2\""_s.arg(option, text));
    }
    return text;
}

} // namespace

// An open end leaves its output empty: "2024-03-01..2024-03-31" fills both, "..2024-03-31" leaves
// `from` empty, and "2024-03-01" alone sets both to that one day. `option` only words the errors.
void parseDischargeRange(const QString& option, const QString& value, QString& from, QString& to) {
    const QString range = value.trimmed();
    const qsizetype dots = range.indexOf(QLatin1String(".."));
    if (dots < 0) {
        from = to = isoDate(option, range);
        return;
    }
    const QString first = range.left(dots).trimmed();
    const QString last = range.mid(dots + 2).trimmed();
    // One empty end means open, but two would be a range without any limit, so a bare ".." is
    // refused instead of passing as a condition.
    if (first.isEmpty() && last.isEmpty()) {
        throw UsageError(u"%1 \"..\" names no date"_s.arg(option));
    }
    from = first.isEmpty() ? QString() : isoDate(option, first);
    to = last.isEmpty() ? QString() : isoDate(option, last);
    // In the form YYYY-MM-DD text order is date order, so the strings are compared directly. Equal
    // ends pass and mean one day.
    if (!from.isEmpty() && !to.isEmpty() && to < from) {
        throw UsageError(
            u"%1 %2 runs backwards: its first date is after its last"_s.arg(option, value));
    }
}

// Leaves the name and the hospital number unset; runAdmissions fills those in itself from its own
// options.
AdmissionFilter searchConditions(const CommandLine& line) {
    AdmissionFilter filter;
    if (line.isSet(u"discharged"_s)) {
        parseDischargeRange(u"--discharged"_s, line.value(u"discharged"_s), filter.dischargedFrom,
                            filter.dischargedTo);
    }
    filter.openBalance = line.isSet(u"open-balance"_s);
    return filter;
}

QVector<AdmissionRow> findAdmissions(const CommandLine& line, const AdmissionFilter& filter) {
    const DatabaseAddress where = databaseAddress(line);
    return fromReferenceDatabase({"cannot list the admissions of"}, where.server,
                                 [&] { return searchAdmissions(where, filter); });
}

int runAdmissions(const QStringList& arguments) {
    CommandLine line(connectionOptions() +
                         QStringList{u"name"_s, u"hospital-number"_s, u"discharged"_s},
                     {u"open-balance"_s, u"json"_s}, 0);
    line.parse(arguments);
    // Help is answered before the conditions are read, so a bad date beside it raises no error and
    // no database is needed.
    if (handledHelp(line, usage::admissions)) {
        return 0;
    }
    AdmissionFilter filter = searchConditions(line);
    filter.name = line.value(u"name"_s).trimmed();
    filter.hospitalNumber = line.value(u"hospital-number"_s).trimmed();
    // An absent option also leaves the field empty, so isSet tells the two apart: a blank --name
    // is refused here instead of being searched as if no name had been given.
    if (line.isSet(u"name"_s) && filter.name.isEmpty()) {
        throw UsageError(u"--name needs a part of a name"_s);
    }
    if (line.isSet(u"hospital-number"_s) && filter.hospitalNumber.isEmpty()) {
        throw UsageError(u"--hospital-number needs a number"_s);
    }
    const QVector<AdmissionRow> rows = findAdmissions(line, filter);
    QByteArray out;
    const auto kindText = [](int kind) {
        return kind == 1 ? u"I"_s : kind == 2 ? u"O"_s : QString();
    };
    // Tested before the empty result, so a search without matches still prints a JSON array, an
    // empty one, and not the sentence meant for people.
    if (line.isSet(u"json"_s)) {
        QJsonArray list;
        for (const auto& row : rows) {
            // The balance is rounded to whole hundredths first, so that binary noise does not
            // reach the JSON: 0.30000000000000004 becomes 30 and then 0.3.
            list.append(QJsonObject{{u"admission"_s, row.admission},
                                    {u"hospitalNumber"_s, row.hospitalNumber},
                                    {u"patient"_s, row.patientName},
                                    {u"kind"_s, kindText(row.kind)},
                                    {u"admitted"_s, row.admitted},
                                    {u"discharged"_s, row.discharged},
                                    {u"balance"_s, qRound64(row.balance * 100) / 100.0}});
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
