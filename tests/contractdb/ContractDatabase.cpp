/*
 * Builds a second database that keeps the contract's procedure names and result columns but stores
 * its data in tables and columns named differently, so that code leaning on anything beyond the
 * contract shows up. The constructor creates the tables and then the procedures, either as rows of
 * a catalog table in SQLite files or as functions on a PostgreSQL server. fill() then copies the
 * rows of a reference database on the same backend, column by column, as privateTables() maps
 * them. The table and procedure definitions are shared by both backends; onSession() hides whether
 * a database is a file of its own or a schema on one server. The remaining methods list names, for
 * checks on what exists and what the contract asks for.
 */
#include "contractdb/ContractDatabase.h"

#include "billingdb/ProcedureDefinition.h"
#include "billingdb/SchemaTable.h"
#include "billingdb/SqlDialect.h"

#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <atomic>
#include <functional>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace tavorin::testing {

namespace {

using C = ColumnType;
using P = ParameterType;

// Makes each connection name unique. Qt replaces a connection that is added under a name already
// in use, and the counter is atomic so that two threads cannot draw the same number.
std::atomic<int> sessions{0};

// Collapses line breaks and runs of blanks and keeps the first 300 characters, since the text is
// often a long SQL statement. Both texts go into one arg call, so a percent sign in the SQL is not
// taken for a place marker.
[[noreturn]] void fail(const QString& what, const QSqlError& error) {
    throw std::runtime_error(
        u"contract database: %1: %2"_s.arg(what.simplified().left(300), error.text())
            .toStdString());
}

// One private column and the reference column its rows come from.
struct CopiedColumn {
    QString name;
    QString from; // empty for a column no reference row fills
    // Text unless a column says otherwise, which is why the lists below name a type for numbers
    // and serial keys only.
    ColumnType type = C::Text;
};

// One private table of this hospital and the reference table it takes its rows from (none
// for the line store, which starts empty).
struct PrivateTable {
    QString database;
    QString name;
    QString from; // empty for a table that starts empty
    // Sort columns of the reference table, used when its rows are read, so that they are inserted
    // in a repeatable order.
    QString order;
    QVector<CopiedColumn> columns;
};

// Feeds two places, the columns of zq_person and the result of sp_Pars_SearchTbMaster, so a name
// added here appears in both and must also exist in the reference's tbMaster.
const char* const masterColumns[] = {
    "HospNum",         "LastName",       "FirstName",       "MiddleName",
    "Housestreet",     "Barangay",       "Province",        "Sex",
    "telnum",          "SeniorCitizen",  "Nationality",     "Religion",
    "Spouse",          "Employer",       "EmployerAddress", "EmployerTelNum",
    "ContactName",     "ContactAddress", "ContactTelNum",   "ContactRelation",
    "BarangayCaptain", "SpouseAddress",  "SpouseTelNum",    "Father",
    "FatherAddress",   "FatherTelNum",   "Mother",          "MotherAddress",
    "MotherTelNum",    "SSSGSISNum",     "CivilStatus",     "PatientStatus",
    "BirthDate",       "Occupation"};

// HospNum becomes p_hospnum. Some procedures below spell these names out in their SQL, so a change
// of the rule has to be made there as well.
QString personColumn(const char* name) {
    return u"p_"_s + QString::fromLatin1(name).toLower();
}

// Built on the first call and kept for the life of the program, so the returned reference stays
// valid. Each column entry reads private name, reference name, type.
const QVector<PrivateTable>& privateTables() {
    static const QVector<PrivateTable> tables = [] {
        QVector<PrivateTable> t;
        // The cutoff column is copied like the others, but the room charging procedure also
        // overwrites it, and the day counts read it while a stay has no discharge date.
        t.append({"Billing",
                  "zq_stay",
                  "tbPatient",
                  "IdNum",
                  {{"adm", "IdNum"},
                   {"hosp", "HospNum"},
                   {"akind", "AdmissionKind", C::Integer},
                   {"pname", "PatientName"},
                   {"addr", "Address"},
                   {"comp", "Company"},
                   {"in_d", "AdmDate"},
                   {"in_t", "AdmTime"},
                   {"out_d", "DcrDate"},
                   {"out_t", "DcrTime"},
                   {"room", "RoomID"},
                   {"rate", "RoomRate", C::Real},
                   {"ptype", "PatientType"},
                   {"mtype", "MedicareType"},
                   {"plan", "HospPlan"},
                   {"opd", "OPDIdnum"},
                   {"cutoff", "ChargeCutoff"},
                   {"attending", "AttendingDoctorID"}}});
        // k_row is a serial because the room charging inserts leave it out and rely on the
        // database to number them. The period column ties a posted room day to its room span; the
        // check for days already posted depends on it.
        t.append({"Billing",
                  "zq_ledger",
                  "tbTransactions",
                  "TransID",
                  {{"k_row", "TransID", C::Serial},
                   {"adm", "IdNum"},
                   {"posted_on", "TransDate"},
                   {"posted_at", "TransTime"},
                   {"rev", "RevenueID"},
                   {"item", "ItemID"},
                   {"descr", "ItemDesc"},
                   {"qty", "Quantity", C::Real},
                   {"amt", "Amount", C::Real},
                   {"kind", "DrCr"},
                   {"ref", "RefNum"},
                   {"room", "RoomID"},
                   {"clerk", "UserID"},
                   {"loc", "LocationID"},
                   {"sect", "SectionID"},
                   {"hemo", "hemorequest", C::Integer},
                   {"grp", "Lgrp"},
                   {"doc", "DoctorID"},
                   {"period", "PeriodID", C::Integer}}});
        PrivateTable person{"Billing", "zq_person", "tbMaster", "HospNum", {}};
        for (const char* name : masterColumns) {
            // The name is wrapped in a QByteArray because == on two char pointers would compare
            // addresses, not text.
            person.columns.append({personColumn(name), QString::fromLatin1(name),
                                   QByteArray(name) == "SeniorCitizen" ? C::Integer : C::Text});
        }
        t.append(person);
        // A to_d that is null means the span is still running; the charging procedures then use
        // the stay's cut-off as its end. pkind is 1 for the rooms charged as room and board and 2
        // for those charged as maintained.
        t.append({"Billing",
                  "zq_roomspan",
                  "tbRoomPeriod",
                  "PeriodID",
                  {{"pid", "PeriodID", C::Serial},
                   {"adm", "IdNum"},
                   {"pkind", "PeriodKind", C::Integer},
                   {"room", "RoomID"},
                   {"rate", "Rate", C::Real},
                   {"from_d", "FDate"},
                   {"from_t", "FTime"},
                   {"to_d", "TDate"},
                   {"to_t", "TTime"}}});
        t.append({"Billing",
                  "zq_mss",
                  "tbMSSSpecialArrangement",
                  "IdNum",
                  {{"adm", "IdNum"},
                   {"special", "isspecial", C::Integer},
                   {"covered", "nc", C::Real},
                   {"note", "remarks"}}});
        t.append({"Billing",
                  "zq_signers",
                  "tbBillingOfficials",
                  "OfficialID",
                  {{"seq", "OfficialID", C::Integer}, {"sup", "Supervisor"}, {"chief", "Chief"}}});
        t.append({"Billing",
                  "zq_footer",
                  "tbBillFooter",
                  "FooterKind",
                  {{"fkind", "FooterKind", C::Integer},
                   {"f1", "Footer1"},
                   {"f2", "Footer2"},
                   {"f3", "Footer3"},
                   {"f4", "Footer4"}}});
        t.append(
            {"Billing", "zq_lines", {}, {}, {{"owner", {}}, {"n", {}, C::Integer}, {"txt", {}}}});
        // The three tables the component reads: named as the contract names them, with the
        // columns it reads and none of the reference's others.
        t.append({"Billing",
                  "tbbillsoareference",
                  "tbbillsoareference",
                  "ReferenceID",
                  {{"refno", "ReferenceID", C::Integer}}});
        t.append({"Station",
                  "tbNurseDischargeNotice",
                  "tbNurseDischargeNotice",
                  "NoticeID",
                  {{"IdNum", "IdNum"}, {"NoticeDate", "NoticeDate"}, {"sentby", "NurseName"}}});
        t.append(
            {"Build_file",
             "tbExecPackageCode",
             "tbExecPackageCode",
             "PackageID, ItemID",
             {{"PackageID", "PackageID"}, {"ItemID", "ItemID"}, {"amount", "amount", C::Real}}});
        t.append({"Build_file",
                  "zq_revcode",
                  "tbRevenueCode",
                  "RevenueID",
                  {{"code", "RevenueID"},
                   {"title", "RevenueName"},
                   {"side", "RevenueDrcr"},
                   {"dept", "DepartmentName"}}});
        t.append({"Build_file",
                  "zq_ward",
                  "tbRoom",
                  "RoomID",
                  {{"room", "RoomID"}, {"station", "LocationID"}}});
        return t;
    }();
    return tables;
}

// Only the private names and types go on to the created table; the reference names matter to
// fill() alone.
SchemaTable schemaOf(const PrivateTable& table) {
    SchemaTable s;
    s.database = table.database;
    s.name = table.name;
    for (const CopiedColumn& column : table.columns) {
        s.columns.append({column.name, column.type, false, QString()});
    }
    return s;
}

// ---- the procedures ----------------------------------------------------------------------
//
// Written from the contract: the names, the parameters in their order and the result
// columns the component reads. The columns come in an order of this hospital's own, and a
// few in another letter case, since the contract promises the names and not their order
// or case.

ProcedureParameter param(const char* name, ParameterType type = P::Text) {
    return {QString::fromLatin1(name), type};
}

// Each list repeats the aliases of its procedure's SELECT in the same order and with matching
// types. Change the two together, because a server function declares its result columns separately
// from the query that fills them.
QVector<ResultColumn> result(std::initializer_list<std::pair<const char*, ColumnType>> list) {
    QVector<ResultColumn> out;
    for (const auto& [name, type] : list) {
        out.append({QString::fromLatin1(name), type});
    }
    return out;
}

// The text statement's transaction columns, last first, after a column of this hospital's
// own that the component has no use for.
const char* const statementSelect =
    R"(t.k_row AS PostingNo, t.sect AS SectionID, r.side AS RevenueDrcr, r.title AS RevenueName,
  t.descr AS ItemDesc, t.item AS ItemID, t.clerk AS UserId, t.room AS RoomID, t.ref AS RefNum,
  t.posted_on AS TransDate, t.amt AS Amount, t.rev AS RevenueID, t.kind AS DrCr,
  t.qty AS Quantity)";

// Goes with statementSelect, column for column; PostingNo is declared a plain integer although
// k_row is a serial in its table.
QVector<ResultColumn> statementResult() {
    return result({{"PostingNo", C::Integer},
                   {"SectionID", C::Text},
                   {"RevenueDrcr", C::Text},
                   {"RevenueName", C::Text},
                   {"ItemDesc", C::Text},
                   {"ItemID", C::Text},
                   {"UserId", C::Text},
                   {"RoomID", C::Text},
                   {"RefNum", C::Text},
                   {"TransDate", C::Text},
                   {"Amount", C::Real},
                   {"RevenueID", C::Text},
                   {"DrCr", C::Text},
                   {"Quantity", C::Real}});
}

// Within a day: the ordinary rows, then room and board, then the doctors' rows.
const char* const roomAndDoctorLast =
    R"(ORDER BY t.posted_on,
  CASE WHEN r.side = 'P' THEN 2 WHEN t.rev = 'RA' THEN 1 ELSE 0 END,
  COALESCE(t.posted_at, ''), t.k_row)";

// A null time is turned into an empty text because the backends disagree on nulls: SQLite sorts
// them first and PostgreSQL last. k_row settles ties, so rows posted at the same moment come back
// in a fixed order.
const char* const ledgerOrder = "ORDER BY t.posted_on, COALESCE(t.posted_at, ''), t.k_row";

// The aliases are in capitals, while the reader of these rows asks for names such as RevenueID and
// hemorequest, so its lookup has to ignore case.
const char* const corvaneSelect =
    "t.grp AS LGRP, t.kind AS DRCR, t.hemo AS HEMOREQUEST, t.loc AS LOCATIONID, t.amt AS AMOUNT, "
    "t.item AS ITEMID, t.rev AS REVENUEID";

QVector<ResultColumn> corvaneResult() {
    return result({{"LGRP", C::Text},
                   {"DRCR", C::Text},
                   {"HEMOREQUEST", C::Integer},
                   {"LOCATIONID", C::Text},
                   {"AMOUNT", C::Real},
                   {"ITEMID", C::Text},
                   {"REVENUEID", C::Text}});
}

// Rows without an item are kept, since they cannot belong to a package. The inner IS NOT NULL is
// needed because NOT IN over a list that holds a null is never true, and every row with an item
// would vanish. It reads ?3, so it fits only procedures whose third parameter is the package.
const char* const outsidePackage =
    "(t.item IS NULL OR t.item NOT IN (SELECT e.ItemID FROM Build_file.tbExecPackageCode e "
    "WHERE e.PackageID = ?3 AND e.ItemID IS NOT NULL))";

// A stay is charged for no more days than this, whatever its dates say.
const int longestStay = 3660;

// Posts the room days of one kind of room span that are due and not yet posted: the days
// from the span's first up to (not including) its end, or the cut-off's day while it runs.
QString postDueDays(int kind, const char* description) {
    // A span from 2026-12-01 to 2026-12-03 posts the 1st and the 2nd. A span that ends on its
    // first day still posts that day, because the first row of the recursion tests <= and the
    // later ones test <. NOT EXISTS looks for the same span and day, so a second run adds nothing.
    // The reference number joins span and day: span 7 on 2026-12-01 gives RB7-1201. The counter n
    // stops the recursion when an end date lies absurdly far ahead.
    return uR"(WITH RECURSIVE
spans AS (
  SELECT r.pid AS pid, r.from_d AS first_day,
    COALESCE(r.to_d, substr(s.cutoff, 1, 10)) AS end_day
  FROM Billing.zq_roomspan r JOIN Billing.zq_stay s ON s.adm = r.adm
  WHERE r.adm = ?1 AND r.pkind = %1 AND (r.to_d IS NOT NULL OR s.cutoff IS NOT NULL)
),
dueday(pid, d, end_day, n) AS (
  SELECT pid, first_day, end_day, 1 FROM spans WHERE first_day <= end_day
  UNION ALL
  SELECT pid, @ADDDAYS(d, 1), end_day, n + 1 FROM dueday
  WHERE @ADDDAYS(d, 1) < end_day AND n < %3
)
INSERT INTO Billing.zq_ledger (adm, posted_on, posted_at, rev, item, descr, qty, amt, kind, ref,
  room, clerk, loc, sect, hemo, grp, doc, period)
SELECT r.adm, dueday.d, '00:00:00', 'RA', r.room, '%2' || r.room, 1, r.rate, 'D',
  'RB' || CAST(r.pid AS TEXT) || '-' || replace(substr(dueday.d, 6, 5), '-', ''), r.room,
  'ROOMCHG', w.station, NULL, 0, '', NULL, r.pid
FROM dueday
JOIN Billing.zq_roomspan r ON r.pid = dueday.pid
LEFT JOIN Build_file.zq_ward w ON w.room = r.room
WHERE NOT EXISTS (SELECT 1 FROM Billing.zq_ledger x
                  WHERE x.period = r.pid AND x.rev = 'RA' AND x.posted_on = dueday.d)
ORDER BY dueday.d, r.pid)"_s.arg(kind)
        .arg(QString::fromLatin1(description))
        .arg(longestStay);
}

// Each entry gives the database, the name, the parameters, the result columns and the SQL steps.
// ?1, ?2 and so on refer to the parameter's position, whatever order the SQL uses them in. An
// empty database name stands for the default database, which the constructor takes into account.
// The list is built anew on each call.
QVector<ProcedureDefinition> contractProcedureDefinitions() {
    const QString billing = u"Billing"_s;
    QVector<ProcedureDefinition> list;

    // The statement lines, and what the line templates print from.
    list.append({billing,
                 "sp_billing_soa_add_line",
                 {param("linetext"), param("lineno", P::Integer), param("userid")},
                 {},
                 {"INSERT INTO Billing.zq_lines (owner, n, txt) VALUES (?3, ?2, ?1)"},
                 {}});
    // The lines are kept per user, so clearing one user's statement leaves the lines of the others
    // alone.
    list.append({billing,
                 "sp_billing_soa_delete_lines",
                 {param("userid")},
                 {},
                 {"DELETE FROM Billing.zq_lines WHERE owner = ?1"},
                 {}});
    // The order comes from the line number passed in, not from the order of the inserts.
    list.append({billing,
                 "sp_billing_soa_get_lines",
                 {param("userid")},
                 result({{"LineText", C::Text}, {"LineNo", C::Integer}}),
                 {"SELECT txt AS LineText, n AS LineNo FROM Billing.zq_lines WHERE owner = ?1 "
                  "ORDER BY n"},
                 {}});

    // The footer follows the admission kind of the stay. An unknown stay, or a kind without a
    // footer, gives no row instead of empty texts.
    list.append({billing,
                 "sp_billing_search_inpatient_bill_footer",
                 {param("adm")},
                 result({{"Footer4", C::Text},
                         {"Footer3", C::Text},
                         {"Footer2", C::Text},
                         {"Footer1", C::Text}}),
                 {R"(SELECT f.f4 AS Footer4, f.f3 AS Footer3, f.f2 AS Footer2, f.f1 AS Footer1
FROM Billing.zq_stay s JOIN Billing.zq_footer f ON f.fkind = s.akind WHERE s.adm = ?1)"},
                 {}});
    // Nulls become empty texts for a known patient, while an unknown hospital number still gives
    // no row, so the two remain distinguishable.
    list.append({billing,
                 "sp_Billing_Get_Patient_MasterData",
                 {param("hospnum")},
                 result({{"KINRELATION", C::Text},
                         {"KINTELNUM", C::Text},
                         {"KINADDRESS", C::Text},
                         {"NEARESTKIN", C::Text},
                         {"TELNUM", C::Text}}),
                 {R"(SELECT COALESCE(p_contactrelation, '') AS KINRELATION,
  COALESCE(p_contacttelnum, '') AS KINTELNUM, COALESCE(p_contactaddress, '') AS KINADDRESS,
  COALESCE(p_contactname, '') AS NEARESTKIN, COALESCE(p_telnum, '') AS TELNUM
FROM Billing.zq_person WHERE p_hospnum = ?1)"},
                 {}});
    // Both the number and the kind must match, so a stay asked for under the wrong kind is not
    // found. Company and patient name are passed on as they are stored and may be null, unlike the
    // address, the room and the discharge fields.
    list.append({billing,
                 "sp_Billing_Get_PatientInformation",
                 {param("adm"), param("kind", P::Integer)},
                 result({{"roomrate", C::Real},
                         {"roomid", C::Text},
                         {"dcrtime", C::Text},
                         {"dcrdate", C::Text},
                         {"admtime", C::Text},
                         {"admdate", C::Text},
                         {"address", C::Text},
                         {"company", C::Text},
                         {"patientname", C::Text}}),
                 {R"(SELECT COALESCE(rate, 0) AS roomrate, COALESCE(room, '') AS roomid,
  COALESCE(out_t, '') AS dcrtime, COALESCE(out_d, '') AS dcrdate, in_t AS admtime,
  in_d AS admdate, COALESCE(addr, '') AS address, comp AS company, pname AS patientname
FROM Billing.zq_stay WHERE adm = ?1 AND akind = CAST(?2 AS INTEGER))"},
                 {}});
    list.append({billing,
                 "sp_Billing_Get_Patient_Classification",
                 {param("adm")},
                 result({{"PatientType", C::Text}}),
                 {"SELECT ptype AS PatientType FROM Billing.zq_stay WHERE adm = ?1"},
                 {}});
    list.append({billing,
                 "sp_Billing_Search_Patient_Medicare_Type",
                 {param("adm")},
                 result({{"MedicareType", C::Text}}),
                 {"SELECT mtype AS MedicareType FROM Billing.zq_stay WHERE adm = ?1"},
                 {}});
    // A stay with a null or blank outpatient number gives no row at all, so a caller can take any
    // row as a usable number.
    list.append({billing,
                 "sp_Billing_Search_Matching_OPDNumber_At_TbPatient",
                 {param("adm")},
                 result({{"opdidnum", C::Text}}),
                 {"SELECT opd AS opdidnum FROM Billing.zq_stay WHERE adm = ?1 AND opd IS NOT NULL "
                  "AND TRIM(opd) <> ''"},
                 {}});
    list.append({billing,
                 "sp_Billing_Get_Hospitalization_Plan",
                 {param("adm")},
                 result({{"HospPlan", C::Text}}),
                 {"SELECT plan AS HospPlan FROM Billing.zq_stay WHERE adm = ?1"},
                 {}});
    list.append({billing,
                 "sp_Billing_Get_MSS_SpecialArrangementRemarks",
                 {param("adm")},
                 result({{"Remarks", C::Text}, {"NC", C::Real}, {"IsSpecial", C::Integer}}),
                 {"SELECT note AS Remarks, covered AS NC, special AS IsSpecial "
                  "FROM Billing.zq_mss WHERE adm = ?1"},
                 {}});
    list.append({billing,
                 "sp_billing_search_billing_officials",
                 {},
                 result({{"CHIEF", C::Text}, {"SUPERVISOR", C::Text}}),
                 {"SELECT chief AS CHIEF, sup AS SUPERVISOR FROM Billing.zq_signers ORDER BY seq"},
                 {}});

    // Room charging: the cut-off of an admitted inpatient, the late check-out day, and
    // the due days of the occupied and of the kept rooms.
    list.append(
        {billing,
         "sp_Billing_Automatic_RoomCharging_PatientForDischarge",
         {param("cutoff", P::Timestamp), param("adm")},
         {},
         {R"(UPDATE Billing.zq_stay SET cutoff = @TS(?1)
WHERE adm = ?2 AND akind = 1 AND COALESCE(out_d, '') = '')",
          R"(INSERT INTO Billing.zq_ledger (adm, posted_on, posted_at, rev, item, descr, qty, amt,
  kind, ref, room, clerk, loc, sect, hemo, grp, doc, period)
SELECT r.adm, substr(s.cutoff, 1, 10), '00:00:00', 'RA', r.room, 'ROOM & BOARD - ' || r.room,
  1, r.rate, 'D',
  'RB' || CAST(r.pid AS TEXT) || '-' || replace(substr(s.cutoff, 6, 5), '-', ''), r.room,
  'ROOMCHG', w.station, NULL, 0, '', NULL, r.pid
FROM Billing.zq_roomspan r
JOIN Billing.zq_stay s ON s.adm = r.adm
LEFT JOIN Build_file.zq_ward w ON w.room = r.room
WHERE r.adm = ?2 AND r.pkind = 1 AND r.to_d IS NULL AND COALESCE(s.out_d, '') = ''
  AND s.cutoff IS NOT NULL AND substr(s.cutoff, 12, 8) > '12:00:59'
  AND substr(s.cutoff, 1, 10) > r.from_d
  AND NOT EXISTS (SELECT 1 FROM Billing.zq_ledger x WHERE x.period = r.pid AND x.rev = 'RA'
                    AND x.posted_on = substr(s.cutoff, 1, 10)))"},
         {}});
    // Charges the spans of kind 1. An open span is left out until the stay has a cut-off, so the
    // procedure above, which sets it, has to run first. With a span from 2026-12-01 and a cut-off
    // of 2026-12-03 14:30:00, this one posts the 1st and the 2nd, and the one above posts the 3rd
    // because the time is past 12:00:59. Both look for an existing row of the same span and day,
    // so neither repeats the other's work.
    list.append({billing,
                 "sp_Billing_RoomCharges_Regular",
                 {param("adm")},
                 {},
                 {postDueDays(1, "ROOM & BOARD - ")},
                 {}});
    // The same posting for the spans of kind 2. There is no late check-out day for these, since
    // the procedure that adds it reads kind 1 only.
    list.append({billing,
                 "sp_Billing_RoomCharges_Maintained",
                 {param("adm")},
                 {},
                 {postDueDays(2, "ROOM MAINTAINED - ")},
                 {}});

    // The consolidated statement.
    list.append({billing,
                 "sp_billing_search_for_patient_transactions_Corvane",
                 {param("adm"), param("unused")},
                 corvaneResult(),
                 {u"SELECT %1 FROM Billing.zq_ledger t WHERE t.adm = ?1 %2"_s.arg(
                     QLatin1String(corvaneSelect), QLatin1String(ledgerOrder))},
                 {}});
    // Takes the rows of both numbers in one query, so inpatient and outpatient postings are mixed
    // by date and time instead of following one another.
    list.append({billing,
                 "sp_billing_search_for_patient_transactions_Corvane_Consolidated",
                 {param("adm"), param("opd")},
                 corvaneResult(),
                 {u"SELECT %1 FROM Billing.zq_ledger t WHERE t.adm IN (?1, ?2) %2"_s.arg(
                     QLatin1String(corvaneSelect), QLatin1String(ledgerOrder))},
                 {}});
    // The second parameter is accepted but not used. It keeps the package in third place, where
    // outsidePackage expects it, and the parameter positions equal to those of the consolidated
    // variant.
    list.append({billing,
                 "sp_Billing_Search_ExecutivePatient_Transactions",
                 {param("adm"), param("unused"), param("packageid")},
                 corvaneResult(),
                 {u"SELECT %1 FROM Billing.zq_ledger t WHERE t.adm = ?1 AND %2 %3"_s.arg(
                     QLatin1String(corvaneSelect), QLatin1String(outsidePackage),
                     QLatin1String(ledgerOrder))},
                 {}});
    list.append({billing,
                 "sp_Billing_Search_ExecutivePatient_Transactions_Consolidated",
                 {param("adm"), param("opd"), param("packageid")},
                 corvaneResult(),
                 {u"SELECT %1 FROM Billing.zq_ledger t WHERE t.adm IN (?1, ?2) AND %2 %3"_s.arg(
                     QLatin1String(corvaneSelect), QLatin1String(outsidePackage),
                     QLatin1String(ledgerOrder))},
                 {}});
    // The end of the stay is the discharge date, else the day of the cut-off, else the admission
    // date. NULLIF is there because a missing discharge date may be stored as an empty text, which
    // COALESCE alone would accept. A result below 1 is raised to 1, so leaving on the day of
    // admission counts as one day, while kind 2 is reported as 0.
    list.append({billing,
                 "sp_Billing_Get_TotalNumber_of_DaysConfined",
                 {param("adm")},
                 result({{"DaysConfined", C::Real}}),
                 {R"(SELECT CAST(CASE WHEN q.akind = 2 THEN 0 WHEN q.n < 1 THEN 1 ELSE q.n END
  AS @REAL) AS DaysConfined
FROM (SELECT akind AS akind,
        @DAYS(COALESCE(NULLIF(out_d, ''), substr(cutoff, 1, 10), in_d), in_d) AS n
      FROM Billing.zq_stay WHERE adm = ?1) q)"},
                 {}});
    // A ledger row with a negative amount takes its quantity off again: three posted days and one
    // reversal, each with quantity 1, give 2 days. A null quantity counts as 1. A span with
    // nothing posted gives 0 days but a null amount, because that sum has no COALESCE. The kind
    // comes first among the parameters and the admission second.
    list.append({billing,
                 "sp_billing_search_room_charges",
                 {param("kind", P::Integer), param("adm")},
                 result({{"days", C::Integer},
                         {"Amount", C::Real},
                         {"Rate", C::Real},
                         {"Room", C::Text},
                         {"TTime", C::Text},
                         {"FTime", C::Text},
                         {"TDate", C::Text},
                         {"FDate", C::Text}}),
                 {R"(SELECT
  (SELECT CAST(COALESCE(SUM(CASE WHEN x.amt < 0 THEN -COALESCE(x.qty, 1)
                                 ELSE COALESCE(x.qty, 1) END), 0) AS INTEGER)
   FROM Billing.zq_ledger x WHERE x.period = r.pid AND x.rev = 'RA') AS days,
  (SELECT SUM(x.amt) FROM Billing.zq_ledger x WHERE x.period = r.pid AND x.rev = 'RA')
    AS Amount,
  r.rate AS Rate, r.room AS Room, r.to_t AS TTime, r.from_t AS FTime, r.to_d AS TDate,
  r.from_d AS FDate
FROM Billing.zq_roomspan r
WHERE r.adm = ?2 AND r.pkind = CAST(?1 AS INTEGER)
ORDER BY r.from_d, r.from_t, r.pid)"},
                 {}});

    // The master record: by hospital number (mode 1), else by the start of the name.
    {
        QVector<ResultColumn> columns;
        QStringList select;
        // Walks the names backwards to give the result an order of its own. Columns and select
        // entries are appended in the same pass, so their positions agree.
        for (auto it = std::rbegin(masterColumns); it != std::rend(masterColumns); ++it) {
            const QString name = QString::fromLatin1(*it);
            columns.append({name, name == u"SeniorCitizen" ? C::Integer : C::Text});
            select.append(u"%1 AS %2"_s.arg(personColumn(*it), name));
        }
        // Mode 1 wants the exact hospital number. In the other modes the text is compared,
        // ignoring case, with the start of "last name, first name", so "ab" finds "ABC, D". The
        // test for an empty name is needed because the pattern would then be a bare percent sign
        // and match the whole table.
        list.append({billing,
                     "sp_Pars_SearchTbMaster",
                     {param("hospnum"), param("name"), param("mode", P::Integer)},
                     columns,
                     {uR"(SELECT %1 FROM Billing.zq_person
WHERE (CAST(?3 AS INTEGER) = 1 AND p_hospnum = ?1)
   OR (CAST(?3 AS INTEGER) <> 1 AND ?2 <> ''
       AND UPPER(p_lastname || ', ' || p_firstname) LIKE UPPER(?2) || '%')
ORDER BY p_hospnum)"_s.arg(select.join(u", "_s))},
                     {}});
    }

    // The text statement's transactions, in the default database.
    list.append({QString(),
                 "sp_Search_For_Patient_Transactions_In_Billing_Tables_With_Room_And_Doctor_As_"
                 "Least_Priority",
                 {param("adm"), param("kind")},
                 statementResult(),
                 {uR"(SELECT %1
FROM Billing.zq_ledger t
JOIN Billing.zq_stay s ON s.adm = t.adm
LEFT JOIN Build_file.zq_revcode r ON r.code = t.rev
WHERE t.adm = ?1 AND CAST(s.akind AS TEXT) = CAST(?2 AS TEXT)
%2)"_s.arg(QLatin1String(statementSelect), QLatin1String(roomAndDoctorLast))},
                 {}});
    // Rows with a revenue code that the code table lacks are kept by the LEFT JOIN, with null
    // revenue name and side. There is no filter on the admission kind, since the two numbers may
    // belong to stays of different kinds.
    list.append({QString(),
                 "sp_Search_For_Patient_Transactions_In_Billing_Tables_Detailed_Consolidated",
                 {param("adm"), param("opd")},
                 statementResult(),
                 {uR"(SELECT %1
FROM Billing.zq_ledger t
LEFT JOIN Build_file.zq_revcode r ON r.code = t.rev
WHERE t.adm IN (?1, ?2)
%2)"_s.arg(QLatin1String(statementSelect), QLatin1String(roomAndDoctorLast))},
                 {}});
    // An inner join serves here because the department comes from the revenue code, so a row
    // without a known code cannot match. Department names are compared without regard to case and
    // outer blanks. The order is plain posting order, with doctors' rows left in their place.
    list.append({QString(),
                 "sp_Search_For_Patient_Transactions_Specific_Department",
                 {param("adm"), param("department"), param("kind")},
                 statementResult(),
                 {uR"(SELECT %1
FROM Billing.zq_ledger t
JOIN Billing.zq_stay s ON s.adm = t.adm
JOIN Build_file.zq_revcode r ON r.code = t.rev
WHERE t.adm = ?1 AND CAST(s.akind AS TEXT) = CAST(?3 AS TEXT)
  AND UPPER(TRIM(r.dept)) = UPPER(TRIM(?2))
%2)"_s.arg(QLatin1String(statementSelect), QLatin1String(ledgerOrder))},
                 {}});
    return list;
}

// The constructor creates only what belongs to a database in this list, so a table or procedure
// added under another name would be passed over without an error. A database without private
// tables is simply visited for nothing.
const QStringList embeddedFiles = {u"Billing"_s, u"Station"_s, u"Build_file"_s, u"PatientData"_s};

QString fileOf(const TestDatabase& db, const QString& database) {
    return QDir(db.folder()).filePath(database + u".sqlite"_s);
}

// Runs `use` on a session of one embedded file, or on the server database's own session.
void onSession(const TestDatabase& db, const QString& database,
               const std::function<void(QSqlDatabase&)>& use) {
    // On the server a single session reaches all the schemas and the database argument is ignored,
    // so callers have to qualify the table names themselves.
    if (db.kind() != BackendKind::Sqlite) {
        QSqlDatabase admin = db.adminDatabase();
        use(admin);
        return;
    }
    const QString name = u"contract-db-%1"_s.arg(++sessions);
    {
        // The inner block ends the life of this handle before removeDatabase runs; Qt warns about
        // a connection still in use when a handle or a query on it is left. For the same reason
        // the callback must not keep a query beyond its return.
        QSqlDatabase session = QSqlDatabase::addDatabase(u"QSQLITE"_s, name);
        session.setDatabaseName(fileOf(db, database));
        if (!session.open()) {
            fail(u"opening "_s + fileOf(db, database), session.lastError());
        }
        use(session);
        session.close();
    }
    QSqlDatabase::removeDatabase(name);
}

void execDirect(QSqlDatabase& session, const QString& sql) {
    QSqlQuery q(session);
    if (!q.exec(sql)) {
        fail(sql, q.lastError());
    }
}

// An SQLite session is opened on the one file that holds the table, so the bare name is enough. On
// the server the database name becomes a schema in front of the table.
QString qualified(BackendKind backend, const QString& database, const QString& table) {
    return backend == BackendKind::Sqlite ? table
                                          : SqlDialect::postgresSchema(database) + u'.' + table;
}

} // namespace

ContractDatabase::ContractDatabase(BackendKind backend)
    : TestDatabase(backend, Contents::Catalogs) {
    // With a reason to skip there may be no database to work on, so nothing is created, and a test
    // has to ask skipReason() before it uses the object.
    if (!skipReason().isEmpty()) {
        return;
    }
    const SqlDialect dialect(backend == BackendKind::Sqlite ? SqlDialect::Kind::Sqlite
                                                            : SqlDialect::Kind::Postgres);
    // The tables of every database first: a server function is checked against the
    // tables it reads when it is made.
    for (const QString& database : embeddedFiles) {
        onSession(*this, database, [&](QSqlDatabase& session) {
            for (const PrivateTable& table : privateTables()) {
                if (table.database != database) {
                    continue;
                }
                // One table may need more than one statement, and they are run in the order in
                // which the dialect gives them.
                for (const QString& statement : dialect.createTable(schemaOf(table))) {
                    execDirect(session, statement);
                }
            }
        });
    }
    for (const QString& database : embeddedFiles) {
        // Definitions for the default database carry an empty name, so its own name is turned into
        // an empty one here before the comparison. Without this the three text statement
        // procedures would be made nowhere.
        const QString own = database == defaultDatabaseName() ? QString() : database;
        onSession(*this, database, [&](QSqlDatabase& session) {
            if (backend != BackendKind::Sqlite) {
                // The server cuts the long names to 63 characters, and says so.
                execDirect(session, u"SET client_min_messages = warning"_s);
            }
            for (const ProcedureDefinition& procedure : contractProcedureDefinitions()) {
                if (procedure.database != own) {
                    continue;
                }
                if (backend != BackendKind::Sqlite) {
                    // The server takes a procedure as one function holding its steps, so the step
                    // by step insert below is for SQLite alone.
                    execDirect(session, dialect.createFunction(procedure));
                    continue;
                }
                // The catalog finds a procedure whatever the case of its name, as the
                // server does: this hospital writes its names in lower case.
                for (qsizetype i = 0; i < procedure.steps.size(); ++i) {
                    QSqlQuery q(session);
                    q.prepare(u"INSERT INTO _procedures (name, step, sql) VALUES (?, ?, ?)"_s);
                    q.addBindValue(procedure.name.toLower());
                    // The steps are numbered from 1 in the order they must run. The automatic room
                    // charging needs this: its second step reads the cut-off that its first step
                    // has just written.
                    q.addBindValue(int(i + 1));
                    q.addBindValue(dialect.translate(procedure.steps.at(i)));
                    if (!q.exec()) {
                        fail(procedure.name, q.lastError());
                    }
                }
            }
        });
    }
}

// Copies table by table, reading through a session on the reference and writing through one on
// this database. Nothing is deleted beforehand, so it is meant for a database that has not been
// filled: a second call would add the rows again or fail on their keys.
void ContractDatabase::fill(const TestDatabase& reference) {
    if (reference.kind() != kind()) {
        throw std::logic_error("the reference database is on another backend");
    }
    for (const PrivateTable& table : privateTables()) {
        // zq_lines has no source and stays empty until a statement is written.
        if (table.from.isEmpty()) {
            continue;
        }
        const QString& database = table.database;
        QStringList from;
        QStringList to;
        QStringList marks;
        // The three lists grow together, so position i means the same column in the SELECT, in the
        // INSERT and among the bound values.
        for (const CopiedColumn& column : table.columns) {
            from << column.from;
            to << column.name;
            marks << u"?"_s;
        }
        // The rows are held in memory between the two sessions, so the reading session is finished
        // before the writing one starts.
        QVector<QVariantList> rows;
        onSession(reference, database, [&](QSqlDatabase& session) {
            QSqlQuery q(session);
            const QString sql = u"SELECT %1 FROM %2 ORDER BY %3"_s.arg(
                from.join(u", "), qualified(kind(), database, table.from), table.order);
            if (!q.exec(sql)) {
                fail(sql, q.lastError());
            }
            while (q.next()) {
                QVariantList row;
                for (int i = 0; i < from.size(); ++i) {
                    row << q.value(i);
                }
                rows << row;
            }
        });
        onSession(*this, database, [&](QSqlDatabase& session) {
            // One transaction for the whole table makes its rows appear together, and spares
            // SQLite a commit for each row, which would be far slower.
            if (!session.transaction()) {
                fail(u"BEGIN"_s, session.lastError());
            }
            const QString target = qualified(kind(), database, table.name);
            QSqlQuery q(session);
            const QString sql =
                u"INSERT INTO %1 (%2) VALUES (%3)"_s.arg(target, to.join(u", "), marks.join(u", "));
            // Prepared once and run for each row; every position is bound again in each pass,
            // nulls included, so no value carries over from the row before.
            if (!q.prepare(sql)) {
                fail(sql, q.lastError());
            }
            for (const QVariantList& row : rows) {
                for (int i = 0; i < row.size(); ++i) {
                    q.bindValue(i, row.at(i));
                }
                if (!q.exec()) {
                    fail(sql, q.lastError());
                }
            }
            if (kind() != BackendKind::Sqlite) {
                // Rows copied with their own keys leave the identity counters behind.
                for (const CopiedColumn& column : table.columns) {
                    if (column.type == C::Serial) {
                        // With false as its last argument, setval makes the given number the next
                        // one handed out: if the highest copied key is 41, the next insert gets
                        // 42. An empty table has no maximum, so COALESCE makes it start at 1. Room
                        // charging inserts without a key and would otherwise draw numbers that the
                        // copied rows already hold.
                        execDirect(session, u"SELECT setval(pg_get_serial_sequence('%1', "
                                            u"'%2'), COALESCE(MAX(%2), 0) + 1, false) "
                                            u"FROM %1"_s.arg(target, column.name));
                    }
                }
            }
            if (!session.commit()) {
                fail(u"COMMIT"_s, session.lastError());
            }
        });
    }
}

// Names come back in lower case so that both backends can be compared with the same list. They are
// not made unique: a table present in several SQLite files is listed once for each.
QStringList ContractDatabase::tableNames() const {
    QStringList names;
    if (kind() == BackendKind::Sqlite) {
        for (const QString& database : embeddedFiles) {
            onSession(*this, database, [&](QSqlDatabase& session) {
                QSqlQuery q(session);
                // Views are included, and SQLite's internal tables are left out by their name
                // prefix. The procedure catalog is an ordinary table and is therefore listed too.
                q.exec(u"SELECT name FROM sqlite_master WHERE type IN "
                       u"('table', 'view') AND name NOT LIKE 'sqlite%'"_s);
                while (q.next()) {
                    names << q.value(0).toString().toLower();
                }
            });
        }
        return names;
    }
    // The database name is left empty because the server's session does not depend on it; the
    // query names the schemas instead.
    onSession(*this, QString(), [&](QSqlDatabase& session) {
        QSqlQuery q(session);
        q.exec(u"SELECT table_name FROM information_schema.tables WHERE "
               u"table_schema IN ('billing', 'station', 'build_file', 'public')"_s);
        while (q.next()) {
            names << q.value(0).toString().toLower();
        }
    });
    return names;
}

// Gives the names as the database holds them, in lower case. On the server a long name is cut to
// 63 characters, so a comparison with contractProcedures() must cut and lower the expected names
// first.
QStringList ContractDatabase::procedureNames() const {
    QStringList names;
    if (kind() == BackendKind::Sqlite) {
        for (const QString& database : embeddedFiles) {
            onSession(*this, database, [&](QSqlDatabase& session) {
                QSqlQuery q(session);
                // The catalog has a row for each step, so DISTINCT keeps a procedure of two steps
                // from being listed twice.
                q.exec(u"SELECT DISTINCT name FROM _procedures"_s);
                while (q.next()) {
                    names << q.value(0).toString().toLower();
                }
            });
        }
        return names;
    }
    onSession(*this, QString(), [&](QSqlDatabase& session) {
        QSqlQuery q(session);
        q.exec(u"SELECT p.proname FROM pg_proc p JOIN pg_namespace n ON "
               u"n.oid = p.pronamespace WHERE n.nspname IN ('billing', 'station', "
               u"'build_file', 'public')"_s);
        while (q.next()) {
            names << q.value(0).toString().toLower();
        }
    });
    return names;
}

// Gives the names in full and in the contract's own letter case, in the order of the definitions
// and without looking at a database, so no instance is needed.
QStringList ContractDatabase::contractProcedures() {
    QStringList names;
    for (const ProcedureDefinition& procedure : contractProcedureDefinitions()) {
        names << procedure.name;
    }
    return names;
}

// Written in lower case to match what tableNames() returns. These tables keep their contract names
// in privateTables(), so a table added here needs an entry there under the same name.
QStringList ContractDatabase::directReadTables() {
    return {u"tbnursedischargenotice"_s, u"tbexecpackagecode"_s, u"tbbillsoareference"_s};
}

} // namespace tavorin::testing
