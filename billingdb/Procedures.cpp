/*
 * Describes the billing database's stored procedures as data: parameters, result columns and steps
 * in a neutral SQL. Parameters go by position, so ?1 is the first one listed, and the result
 * columns must agree with the aliases in the last step; the helpers keep shared lists and SQL in
 * one place for this. Some procedures depend on each other through stored rows: room charging
 * reads the cut-off that another procedure fixed, and an archive entry is added unsealed and then
 * sealed. The list is built on the first call of billingProcedures and shared from then on.
 */
#include "Procedures.h"

#include <span>

using namespace Qt::StringLiterals;

namespace tavorin {

namespace {

using P = ParameterType;
using C = ColumnType;

// Text is the default type, so the entries below name a type just for numbers and timestamps.
ProcedureParameter param(const char* name, ParameterType type = P::Text) {
    return {QString::fromLatin1(name), type};
}

// Keeps the order and the exact case of the names, because both belong to the result the caller
// sees. It is used where the column types differ; textColumns serves the results that are text
// throughout.
QVector<ResultColumn> columns(std::initializer_list<std::pair<const char*, ColumnType>> list) {
    QVector<ResultColumn> out;
    for (const auto& [name, type] : list) {
        out.append({QString::fromLatin1(name), type});
    }
    return out;
}

// The short form of columns() for results in which every column is text.
QVector<ResultColumn> textColumns(std::initializer_list<const char*> names) {
    QVector<ResultColumn> out;
    for (const char* name : names) {
        out.append({QString::fromLatin1(name), C::Text});
    }
    return out;
}

// The columns the text statement reads, in one order for its three procedures.
const char* const statementColumns = R"(t.Quantity AS Quantity, t.DrCr AS DrCr,
  t.RevenueID AS RevenueID, t.Amount AS Amount, t.TransDate AS TransDate, t.RefNum AS RefNum,
  t.RoomID AS RoomID, t.UserID AS UserId, t.ItemID AS ItemID, t.ItemDesc AS ItemDesc,
  r.RevenueName AS RevenueName, r.RevenueDrcr AS RevenueDrcr, t.SectionID AS SectionID)";

// Names the columns in the same order and case as statementColumns selects them, so a change to
// one needs the same change in the other. UserId is the case to watch: the table's column is
// UserID, but the result returns it as UserId. RevenueName and RevenueDrcr come from the revenue
// code table and are NULL where a left join finds no code.
QVector<ResultColumn> statementResult() {
    return columns({{"Quantity", C::Real},
                    {"DrCr", C::Text},
                    {"RevenueID", C::Text},
                    {"Amount", C::Real},
                    {"TransDate", C::Text},
                    {"RefNum", C::Text},
                    {"RoomID", C::Text},
                    {"UserId", C::Text},
                    {"ItemID", C::Text},
                    {"ItemDesc", C::Text},
                    {"RevenueName", C::Text},
                    {"RevenueDrcr", C::Text},
                    {"SectionID", C::Text}});
}

// Within a day, ordinary rows come first, then room and board, then the doctors.
const char* const leastPriorityOrder =
    R"(ORDER BY t.TransDate,
  CASE WHEN r.RevenueDrcr = 'P' THEN 2 WHEN t.RevenueID = 'RA' THEN 1 ELSE 0 END,
  COALESCE(t.TransTime, ''), t.TransID)";

// The counterpart of corvaneColumns, in the same order and case. The four procedures that select
// those columns share this list, so a column added to one of the two must be added to the other at
// the same position.
QVector<ResultColumn> corvaneResult() {
    return columns({{"RevenueID", C::Text},
                    {"ItemID", C::Text},
                    {"Amount", C::Real},
                    {"LocationID", C::Text},
                    {"hemorequest", C::Integer},
                    {"DrCr", C::Text},
                    {"Lgrp", C::Text}});
}

// The columns are taken from the alias t, which each statement using this text must give to
// tbTransactions. No other table is needed, so a transaction with an unknown revenue code is still
// returned.
const char* const corvaneColumns =
    "t.RevenueID AS RevenueID, t.ItemID AS ItemID, t.Amount AS Amount, t.LocationID AS "
    "LocationID, t.hemorequest AS hemorequest, t.DrCr AS DrCr, t.Lgrp AS Lgrp";

// No stay is charged for longer than this many days: a date further out is a mistyped
// year, and the day loop would post a charge for every day up to it.
const int longestChargedStay = 3660;

// The refusal of a room period of one kind whose dates are no real dates or span more than
// the longest charged stay: the first such period, named with its dates. ?1 is the
// admission number.
QString refuseBadPeriods(int kind) {
    // The subquery yields a message for the first bad period and NULL when there is none, which
    // lets the posting go on. The order of the CASE matters: both dates are tested before @DAYS
    // counts between them. A period of exactly 3660 days passes and one of 3661 is refused. An
    // open period without a cut-off passes, because postDueRoomDays leaves it out as well. A
    // period that ends before it starts also passes, and posts nothing. This must be the step
    // before the posting.
    return uR"(@REFUSE((SELECT 'Room charging of admission ' || ?1
  || ' refused: room period ' || CAST(p.PeriodID AS TEXT) || ' (' || p.RoomID || ') from "'
  || p.FDate || '" to "' || COALESCE(p.TDate, 'the cut-off ' || COALESCE(pt.ChargeCutoff, 'NULL'))
  || '" is not a stay of real dates of at most %2 days; no room charge was posted'
  FROM Billing.tbRoomPeriod p JOIN Billing.tbPatient pt ON pt.IdNum = p.IdNum
  WHERE p.IdNum = ?1 AND p.PeriodKind = %1
    AND CASE WHEN NOT @ISDATE(p.FDate) THEN 1
             WHEN p.TDate IS NOT NULL AND NOT @ISDATE(p.TDate) THEN 1
             WHEN p.TDate IS NULL AND pt.ChargeCutoff IS NULL THEN 0
             WHEN p.TDate IS NULL AND NOT @ISDATE(substr(pt.ChargeCutoff, 1, 10)) THEN 1
             WHEN @DAYS(COALESCE(p.TDate, substr(pt.ChargeCutoff, 1, 10)), p.FDate) > %2 THEN 1
             ELSE 0 END = 1
  ORDER BY p.PeriodID LIMIT 1)))"_s.arg(kind)
        .arg(longestChargedStay);
}

// The days of the room periods of one kind that are due and not posted yet, as an INSERT.
// A posted day's reference is "RB<period>-<MMDD>": the listing shows ten characters of it,
// and a stay never spans a year, so the shown part still tells the days apart.
// ?1 is the admission number; the kind and the item text are spliced from constants here.
// The day loop stops at the longest charged stay whatever the dates say.
QString postDueRoomDays(int kind, const char* itemText) {
    // An open period ends at the cut-off date. The first day is due even when the period ends that
    // day; after it a day is due while it lies before the end date. From 2026-12-01 to 2026-12-04
    // that posts the 1st, 2nd and 3rd, and a room taken on the 4th posts the 4th itself, so a move
    // charges no day twice. NOT EXISTS skips days already posted for the period, so running it
    // again adds just the missing ones. The left join keeps the charge, without a location, when
    // the room is not in tbRoom.
    return uR"(WITH RECURSIVE
periods AS (
  SELECT p.PeriodID AS PeriodID, p.FDate AS FDate,
    CASE WHEN p.TDate IS NOT NULL THEN p.TDate ELSE substr(pt.ChargeCutoff, 1, 10) END AS EDate
  FROM Billing.tbRoomPeriod p
  JOIN Billing.tbPatient pt ON pt.IdNum = p.IdNum
  WHERE p.IdNum = ?1 AND p.PeriodKind = %1
    AND (p.TDate IS NOT NULL OR pt.ChargeCutoff IS NOT NULL)
),
due(PeriodID, d, EDate, n) AS (
  SELECT PeriodID, FDate, EDate, 1 FROM periods WHERE FDate <= EDate
  UNION ALL
  SELECT PeriodID, @ADDDAYS(d, 1), EDate, n + 1 FROM due
  WHERE @ADDDAYS(d, 1) < EDate AND n < %3
)
INSERT INTO Billing.tbTransactions (IdNum, TransDate, TransTime, RevenueID, ItemID, ItemDesc,
  Quantity, Amount, DrCr, RefNum, RoomID, UserID, LocationID, SectionID, hemorequest, Lgrp,
  DoctorID, PeriodID)
SELECT p.IdNum, due.d, '00:00:00', 'RA', p.RoomID, '%2' || p.RoomID, 1, p.Rate, 'D',
  'RB' || CAST(p.PeriodID AS TEXT) || '-' || replace(substr(due.d, 6, 5), '-', ''), p.RoomID,
  'ROOMCHG',
  rm.LocationID, NULL, 0, '', NULL, p.PeriodID
FROM due
JOIN Billing.tbRoomPeriod p ON p.PeriodID = due.PeriodID
LEFT JOIN Build_file.tbRoom rm ON rm.RoomID = p.RoomID
WHERE NOT EXISTS (SELECT 1 FROM Billing.tbTransactions x
                  WHERE x.PeriodID = p.PeriodID AND x.RevenueID = 'RA' AND x.TransDate = due.d)
ORDER BY due.d, p.PeriodID)"_s.arg(kind)
        .arg(QString::fromLatin1(itemText))
        .arg(longestChargedStay);
}

// The statement archive's columns, with or without what a listing leaves out (the template,
// caption, content and the chain's digests).
const std::pair<const char*, ColumnType> archiveColumns[] = {
    {"StatementNo", C::Integer}, {"IssuedAt", C::Text},    {"AdmissionNo", C::Text},
    {"HospitalNo", C::Text},     {"PatientName", C::Text}, {"ReportKind", C::Text},
    {"UserID", C::Text},         {"UserName", C::Text},    {"AmountDue", C::Real},
    {"Template", C::Text},       {"Caption", C::Text},     {"Content", C::Text},
    {"Digest", C::Text},         {"PrevDigest", C::Text},  {"Certificate", C::Text}};
// Counts the columns from StatementNo to AmountDue. A column a listing should show must stand
// before Template, and this number must grow with it; one added after AmountDue without that
// change appears in the whole entry alone.
constexpr std::size_t listedArchiveColumns = 9;

// Returns a view of the constant array without copying it: all 15 columns for a whole entry, or
// the first 9 for a listing. The view stays valid because the array lives as long as the program.
std::span<const std::pair<const char*, ColumnType>> archiveColumnsOf(bool whole) {
    return std::span(archiveColumns)
        .first(whole ? std::size(archiveColumns) : listedArchiveColumns);
}

// Takes its columns from archiveColumnsOf, as archiveSelect does. When both are called with the
// same flag, the declared result and the selected columns cannot drift apart.
QVector<ResultColumn> archiveResult(bool whole) {
    QVector<ResultColumn> out;
    for (const auto& [name, type] : archiveColumnsOf(whole)) {
        out.append({QString::fromLatin1(name), type});
    }
    return out;
}

// Builds the SELECT that belongs to archiveResult(whole). It ends with a blank and has no
// condition, so that each procedure can append its own WHERE and ORDER BY.
QString archiveSelect(bool whole) {
    QStringList names;
    for (const auto& column : archiveColumnsOf(whole)) {
        // One argument fills both places of %1, giving for example StatementNo AS StatementNo. The
        // alias fixes the exact case of the returned name, which a database may otherwise fold.
        names << u"%1 AS %1"_s.arg(QLatin1String(column.first));
    }
    return u"SELECT %1 FROM Billing.tbSoaArchive "_s.arg(names.join(u", "));
}

// Every procedure of the reference database in one list, section by section: it is read
// as a catalogue beside SCHEMA.md, so it stays one piece however long it grows.
// NOLINTNEXTLINE(readability-function-size)
QVector<ProcedureDefinition> makeProcedures() {
    // Each entry is filled by position: database, name, parameters, result, steps and meaning. An
    // empty fourth part marks an action that returns no rows, so it must be written out even when
    // there is nothing in it.
    QVector<ProcedureDefinition> list;
    const QString billing = u"Billing"_s;

    // ---- statement line store ------------------------------------------------------------
    list.append({billing,
                 "sp_billing_soa_add_line",
                 {param("linetext"), param("lineno", P::Integer), param("userid")},
                 {},
                 {"INSERT INTO Billing.tbBillSOALines (UserID, LineNo, LineText) "
                  "VALUES (?3, ?2, ?1)"},
                 "Stores one statement line of a user."});
    // Adding a line does not remove the lines stored before it, so a user's old lines have to be
    // deleted before a new statement is stored; otherwise sp_billing_soa_get_lines returns both
    // mixed together. A user without lines is no error: nothing is deleted.
    list.append({billing,
                 "sp_billing_soa_delete_lines",
                 {param("userid")},
                 {},
                 {"DELETE FROM Billing.tbBillSOALines WHERE UserID = ?1"},
                 "Deletes every statement line of a user."});
    // The explicit order is needed because a table has none of its own. Two lines stored under the
    // same number would come back in no fixed order, so the numbers should differ within a user's
    // statement.
    list.append({billing,
                 "sp_billing_soa_get_lines",
                 {param("userid")},
                 columns({{"LineNo", C::Integer}, {"LineText", C::Text}}),
                 {"SELECT LineNo AS LineNo, LineText AS LineText FROM Billing.tbBillSOALines "
                  "WHERE UserID = ?1 ORDER BY LineNo"},
                 "The statement lines of a user in line-number order, for the report templates."});

    // ---- statement archive ------------------------------------------------------------------
    // The entry is added with an empty digest and the digest of the entry before it; the
    // component digests both and seals the entry in the same transaction. The chain lock is
    // held from before the last digest is read until that transaction ends, so two clerks
    // never chain to the same entry (the unique PrevDigest index refuses it if they did).
    list.append({billing,
                 "sp_billing_soa_archive_add",
                 {param("issuedat"), param("adm"), param("hospnum"), param("patientname"),
                  param("reportkind"), param("template"), param("caption"), param("userid"),
                  param("username"), param("amountdue"), param("content"), param("certificate")},
                 columns({{"StatementNo", C::Integer}, {"PrevDigest", C::Text}}),
                 {"@ARCHIVE_CHAIN_LOCK()",
                  "INSERT INTO Billing.tbSoaArchive (IssuedAt, AdmissionNo, HospitalNo, "
                  "PatientName, ReportKind, Template, Caption, UserID, UserName, AmountDue, "
                  "Content, Digest, PrevDigest, Certificate) VALUES (?1, ?2, ?3, ?4, ?5, ?6, "
                  "?7, ?8, ?9, CAST(NULLIF(?10, '') AS DOUBLE PRECISION), ?11, '', "
                  "COALESCE((SELECT Digest FROM Billing.tbSoaArchive "
                  "ORDER BY StatementNo DESC LIMIT 1), ''), NULLIF(?12, '')) "
                  "RETURNING StatementNo AS StatementNo, PrevDigest AS PrevDigest"},
                 "Keeps one issued statement report, unsealed, and returns the number it was "
                 "given and the digest of the entry before it; the amount is text, empty when "
                 "unknown; the certificate is the fingerprint of the one that signs its PDFs, "
                 "empty when they are not signed."});
    // An empty Digest is what marks an entry as unsealed. The first step refuses a number that
    // does not exist as well as one already sealed, and the update repeats the test, so a digest
    // once given is not overwritten. Sealing belongs in the transaction that added the entry: the
    // next add copies the digest of the highest number into its PrevDigest, and from an unsealed
    // entry it would copy an empty one, which is what the very first entry has.
    list.append({billing,
                 "sp_billing_soa_archive_seal",
                 {param("statementno", P::Integer), param("digest")},
                 {},
                 {"@REFUSE((SELECT 'Statement ' || CAST(?1 AS TEXT) || ' is no unsealed archive "
                  "entry' WHERE NOT EXISTS (SELECT 1 FROM Billing.tbSoaArchive "
                  "WHERE StatementNo = ?1 AND Digest = '')))",
                  "UPDATE Billing.tbSoaArchive SET Digest = ?2 WHERE StatementNo = ?1 "
                  "AND Digest = ''"},
                 "Gives the entry just added its digest; an entry that has one keeps it."});
    // Reads the archive in portions. The caller passes the last number it received as after: with
    // after 200 and count 100 it gets the next 100 entries above 200, even if the numbers have
    // gaps. Fewer rows than count mean the end was reached. The entries are whole, so the content
    // and both digests are there to follow the chain from one entry to the next.
    list.append({billing,
                 "sp_billing_soa_archive_entries",
                 {param("after", P::Integer), param("count", P::Integer)},
                 archiveResult(true),
                 {archiveSelect(true) + "WHERE StatementNo > ?1 ORDER BY StatementNo LIMIT ?2"},
                 "Up to count kept statements numbered above after, in number order, whole."});
    // Returns the whole entry, sealed or not, and no row when the number is unknown.
    list.append({billing,
                 "sp_billing_soa_archive_get",
                 {param("statementno", P::Integer)},
                 archiveResult(true),
                 {archiveSelect(true) + "WHERE StatementNo = ?1"},
                 "One kept statement by its number."});
    // Each test is switched off by an empty string, not by NULL: a comparison with NULL is not
    // true in SQL, so a NULL condition would return nothing. The dates are compared as text on the
    // first ten characters of IssuedAt, which needs the yyyy-mm-dd form and makes the last day
    // count in full: an entry of 2026-12-31 17:45 is found with to set to 2026-12-31. The listing
    // leaves out the template, caption, content, digests and certificate.
    list.append({billing,
                 "sp_billing_soa_archive_search",
                 {param("adm"), param("hospnum"), param("userid"), param("from"), param("to")},
                 archiveResult(false),
                 {archiveSelect(false) +
                  "WHERE (?1 = '' OR AdmissionNo = ?1) AND (?2 = '' OR HospitalNo = ?2) "
                  "AND (?3 = '' OR UserID = ?3) AND (?4 = '' OR substr(IssuedAt, 1, 10) >= ?4) "
                  "AND (?5 = '' OR substr(IssuedAt, 1, 10) <= ?5) ORDER BY StatementNo"},
                 "The kept statements that meet every condition given; an empty one is none."});

    // ---- statement trail -------------------------------------------------------------------
    list.append(
        {billing,
         "sp_billing_soa_trail_add",
         {param("statementno", P::Integer), param("outputat"), param("userid"), param("medium"),
          param("destination"), param("jobid"), param("pages", P::Integer),
          param("copies", P::Integer), param("reprint", P::Integer), param("reply")},
         {},
         {"INSERT INTO Billing.tbSoaTrail (StatementNo, OutputAt, UserID, Medium, Destination, "
          "JobID, Pages, Copies, Reprint, Reply) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, "
          "NULLIF(?10, ''))"},
         "Records one print, export or mail of a kept statement; the reply is the mail "
         "server's, empty for the others."});
    // The conditions are tested on the archive entry, not on the trail row. The user is therefore
    // the one who issued the statement, and the dates are those of issue, though the UserID and
    // OutputAt returned belong to the output itself. This keeps the selection equal to that of
    // sp_billing_soa_archive_search, so its conditions must change together with these. A
    // statement that was never output has no row here, and one output three times has three, in
    // the order of TrailNo.
    list.append(
        {billing,
         "sp_billing_soa_trail_search",
         {param("adm"), param("hospnum"), param("userid"), param("from"), param("to")},
         columns({{"StatementNo", C::Integer},
                  {"OutputAt", C::Text},
                  {"UserID", C::Text},
                  {"Medium", C::Text},
                  {"Destination", C::Text},
                  {"JobID", C::Text},
                  {"Pages", C::Integer},
                  {"Copies", C::Integer},
                  {"Reprint", C::Integer}}),
         {"SELECT t.StatementNo AS StatementNo, t.OutputAt AS OutputAt, t.UserID AS UserID, "
          "t.Medium AS Medium, t.Destination AS Destination, t.JobID AS JobID, "
          "t.Pages AS Pages, t.Copies AS Copies, t.Reprint AS Reprint "
          "FROM Billing.tbSoaTrail t JOIN Billing.tbSoaArchive a "
          "ON a.StatementNo = t.StatementNo "
          "WHERE (?1 = '' OR a.AdmissionNo = ?1) AND (?2 = '' OR a.HospitalNo = ?2) "
          "AND (?3 = '' OR a.UserID = ?3) AND (?4 = '' OR substr(a.IssuedAt, 1, 10) >= ?4) "
          "AND (?5 = '' OR substr(a.IssuedAt, 1, 10) <= ?5) "
          "ORDER BY t.StatementNo, t.TrailNo"},
         "The prints and exports of the kept statements that "
         "sp_billing_soa_archive_search lists for the same conditions, by statement."});

    // ---- footer and one-value lookups ------------------------------------------------------
    list.append({billing,
                 "sp_billing_search_inpatient_bill_footer",
                 {param("adm")},
                 textColumns({"Footer1", "Footer2", "Footer3", "Footer4"}),
                 {R"(SELECT f.Footer1 AS Footer1, f.Footer2 AS Footer2, f.Footer3 AS Footer3,
  f.Footer4 AS Footer4
FROM Billing.tbPatient p JOIN Billing.tbBillFooter f ON f.FooterKind = p.AdmissionKind
WHERE p.IdNum = ?1)"},
                 "The footer texts of the admission's kind of bill."});
    // Missing values come back as empty text instead of NULL. A patient without a master record
    // gives no row at all, so the caller has to expect an empty result as well as empty fields.
    list.append({billing,
                 "sp_Billing_Get_Patient_MasterData",
                 {param("hospnum")},
                 textColumns({"telnum", "NearestKin", "KinAddress", "KinTelNum", "KinRelation"}),
                 {R"(SELECT COALESCE(telnum, '') AS telnum, COALESCE(ContactName, '') AS NearestKin,
  COALESCE(ContactAddress, '') AS KinAddress, COALESCE(ContactTelNum, '') AS KinTelNum,
  COALESCE(ContactRelation, '') AS KinRelation
FROM Billing.tbMaster WHERE HospNum = ?1)"},
                 "The patient's telephone and nearest relative."});
    // The admission number alone is not enough: the kind must match too, so an outpatient number
    // (kind 2) asked for as an inpatient (kind 1) gives no row. Missing discharge and room values
    // become empty text and a missing rate becomes 0, as for a patient not yet discharged or an
    // outpatient without a room. Company is passed as stored and may be NULL.
    list.append({billing,
                 "sp_Billing_Get_PatientInformation",
                 {param("adm"), param("kind", P::Integer)},
                 columns({{"PatientName", C::Text},
                          {"Company", C::Text},
                          {"Address", C::Text},
                          {"AdmDate", C::Text},
                          {"AdmTime", C::Text},
                          {"DcrDate", C::Text},
                          {"DcrTime", C::Text},
                          {"RoomID", C::Text},
                          {"RoomRate", C::Real}}),
                 {R"(SELECT PatientName AS PatientName, Company AS Company,
  COALESCE(Address, '') AS Address, AdmDate AS AdmDate, AdmTime AS AdmTime,
  COALESCE(DcrDate, '') AS DcrDate, COALESCE(DcrTime, '') AS DcrTime,
  COALESCE(RoomID, '') AS RoomID, COALESCE(RoomRate, 0) AS RoomRate
FROM Billing.tbPatient WHERE IdNum = ?1 AND AdmissionKind = CAST(?2 AS INTEGER))"},
                 "The admission's patient, room and dates."});
    // Returns the stored code unchanged; an unknown admission gives no row.
    list.append({billing,
                 "sp_Billing_Get_Patient_Classification",
                 {param("adm")},
                 textColumns({"PatientType"}),
                 {"SELECT PatientType AS PatientType FROM Billing.tbPatient WHERE IdNum = ?1"},
                 "Service ('S') or pay patient."});
    // An extension of ours, not of the call contract: the admission-owner check.
    list.append({billing,
                 "sp_billing_admission_owner",
                 {param("adm")},
                 textColumns({"IdNum", "HospNum"}),
                 {R"(SELECT IdNum AS IdNum, HospNum AS HospNum FROM Billing.tbPatient
WHERE UPPER(REPLACE(IdNum, ' ', '')) = UPPER(REPLACE(?1, ' ', '')) ORDER BY IdNum)"},
                 "The admissions whose number equals the asked one but for case and blanks, "
                 "with their hospital numbers."});
    // The alias is in lower case because the result promises medicaretype, while the table's
    // column is MedicareType. A patient without a membership gives a row with NULL, unlike an
    // unknown admission, which gives none.
    list.append({billing,
                 "sp_Billing_Search_Patient_Medicare_Type",
                 {param("adm")},
                 textColumns({"medicaretype"}),
                 {"SELECT MedicareType AS medicaretype FROM Billing.tbPatient WHERE IdNum = ?1"},
                 "The insurer membership code."});
    // A missing or blank visit number gives no row, not a row with an empty value, so the presence
    // of a row already says that a visit led to the admission. The number found is what the
    // consolidated procedures take as their second parameter.
    list.append({billing,
                 "sp_Billing_Search_Matching_OPDNumber_At_TbPatient",
                 {param("adm")},
                 textColumns({"OPDIdnum"}),
                 {R"(SELECT OPDIdnum AS OPDIdnum FROM Billing.tbPatient
WHERE IdNum = ?1 AND OPDIdnum IS NOT NULL AND TRIM(OPDIdnum) <> '')"},
                 "The outpatient visit that led to the admission."});
    // The code is returned as stored, so a patient without a plan gives a row with NULL.
    list.append({billing,
                 "sp_Billing_Get_Hospitalization_Plan",
                 {param("adm")},
                 textColumns({"hospplan"}),
                 {"SELECT HospPlan AS hospplan FROM Billing.tbPatient WHERE IdNum = ?1"},
                 "The hospitalization plan code."});
    // An admission without an arrangement gives no row. One with a row need not be special:
    // isspecial may be 0, and then nc can be NULL. The remarks are not trimmed, so a single blank
    // comes back as it is.
    list.append({billing,
                 "sp_Billing_Get_MSS_SpecialArrangementRemarks",
                 {param("adm")},
                 columns({{"isspecial", C::Integer}, {"nc", C::Real}, {"remarks", C::Text}}),
                 {R"(SELECT isspecial AS isspecial, nc AS nc, remarks AS remarks
FROM Billing.tbMSSSpecialArrangement WHERE IdNum = ?1)"},
                 "The social service's special arrangement."});
    // Takes no parameter and returns every row of the table. OfficialID fixes the order, so a
    // caller that reads just the first row gets the one with the lowest number.
    list.append({billing,
                 "sp_billing_search_billing_officials",
                 {},
                 textColumns({"Supervisor", "Chief"}),
                 {"SELECT Supervisor AS Supervisor, Chief AS Chief FROM Billing.tbBillingOfficials "
                  "ORDER BY OfficialID"},
                 "The officials who sign statements."});

    // ---- room charging ---------------------------------------------------------------------
    list.append(
        {billing,
         "sp_Billing_Automatic_RoomCharging_PatientForDischarge",
         {param("cutoff", P::Timestamp), param("adm")},
         {},
         {// A cut-off that is no real date and time, or lies before the admission or
          // beyond the longest charged stay, would post charges for days nobody stayed.
          uR"(@REFUSE(CASE
  WHEN NOT @ISTS(?1) THEN 'Room charging of admission ' || ?2 || ' refused: the cut-off "'
    || COALESCE(CAST(?1 AS TEXT), 'NULL') || '" is not a date and time; no room charge was posted'
  ELSE (SELECT 'Room charging of admission ' || ?2 || ' refused: the cut-off "' || @TS(?1)
    || '" lies before the admission (' || AdmDate || ' ' || AdmTime || ') or more than %1 days '
    || 'after it; no room charge was posted'
    FROM Billing.tbPatient WHERE IdNum = ?2
      AND (@TS(?1) < (AdmDate || ' ' || AdmTime)
        OR CASE WHEN @ISDATE(AdmDate) THEN @DAYS(@TS(?1), AdmDate) > %1 ELSE false END))
  END))"_s.arg(longestChargedStay),
          R"(UPDATE Billing.tbPatient SET ChargeCutoff = @TS(?1)
WHERE IdNum = ?2 AND AdmissionKind = 1 AND COALESCE(DcrDate, '') = '')",
          // A patient who stays past noon of the cut-off day pays that day too.
          R"(INSERT INTO Billing.tbTransactions (IdNum, TransDate, TransTime, RevenueID, ItemID,
  ItemDesc, Quantity, Amount, DrCr, RefNum, RoomID, UserID, LocationID, SectionID, hemorequest,
  Lgrp, DoctorID, PeriodID)
SELECT p.IdNum, substr(pt.ChargeCutoff, 1, 10), '00:00:00', 'RA', p.RoomID,
  'ROOM & BOARD - ' || p.RoomID, 1, p.Rate, 'D',
  'RB' || CAST(p.PeriodID AS TEXT) || '-' || replace(substr(pt.ChargeCutoff, 6, 5), '-', ''),
  p.RoomID, 'ROOMCHG', rm.LocationID, NULL, 0, '', NULL, p.PeriodID
FROM Billing.tbRoomPeriod p
JOIN Billing.tbPatient pt ON pt.IdNum = p.IdNum
LEFT JOIN Build_file.tbRoom rm ON rm.RoomID = p.RoomID
WHERE p.IdNum = ?2 AND p.PeriodKind = 1 AND p.TDate IS NULL AND COALESCE(pt.DcrDate, '') = ''
  AND pt.ChargeCutoff IS NOT NULL AND substr(pt.ChargeCutoff, 12, 8) > '12:00:59'
  AND substr(pt.ChargeCutoff, 1, 10) > p.FDate
  AND NOT EXISTS (SELECT 1 FROM Billing.tbTransactions x
                  WHERE x.PeriodID = p.PeriodID AND x.RevenueID = 'RA'
                    AND x.TransDate = substr(pt.ChargeCutoff, 1, 10)))"},
         "Fixes the room-charging cut-off of an admitted patient."});
    // Runs after sp_Billing_Automatic_RoomCharging_PatientForDischarge, which sets the cut-off
    // that ends an open period here. Together they split the stay: with a room taken on 2026-12-08
    // and a cut-off of 2026-12-10 15:00:00, this procedure posts the 8th and 9th, and the other
    // has already posted the 10th because the time is past 12:00:59. With a cut-off at 11:00:00
    // the 10th stays uncharged. Without any cut-off, an open period posts nothing. The refusal
    // comes first, so that a bad period stops the posting before any day is written.
    list.append({billing,
                 "sp_Billing_RoomCharges_Regular",
                 {param("adm")},
                 {},
                 {refuseBadPeriods(1), postDueRoomDays(1, "ROOM & BOARD - ")},
                 "Posts the due days of the rooms the patient occupied."});
    // The same two steps for periods of kind 2. The afternoon rule of the cut-off day applies to
    // kind 1 alone, so a room still being kept is charged up to the day before the cut-off,
    // whatever its time. Each kind is checked separately: a bad period here does not stop the
    // regular charges.
    list.append({billing,
                 "sp_Billing_RoomCharges_Maintained",
                 {param("adm")},
                 {},
                 {refuseBadPeriods(2), postDueRoomDays(2, "ROOM MAINTAINED - ")},
                 "Posts the due days of the rooms kept for the patient."});

    // ---- consolidated statement ------------------------------------------------------------
    list.append({billing,
                 "sp_billing_search_for_patient_transactions_Corvane",
                 {param("adm"), param("unused")},
                 corvaneResult(),
                 {u"SELECT %1 FROM Billing.tbTransactions t WHERE t.IdNum = ?1 "
                  u"ORDER BY t.TransDate, COALESCE(t.TransTime, ''), t.TransID"_s.arg(
                      QLatin1String(corvaneColumns))},
                 "The admission's transactions for the consolidated statement."});
    // The rows of both numbers are merged by date and time, with TransID deciding between equal
    // ones. The result has no admission number, so the caller cannot tell which of the two a row
    // came from. When there is no visit, an empty second number simply matches no transaction.
    list.append({billing,
                 "sp_billing_search_for_patient_transactions_Corvane_Consolidated",
                 {param("adm"), param("opd")},
                 corvaneResult(),
                 {u"SELECT %1 FROM Billing.tbTransactions t WHERE t.IdNum IN (?1, ?2) "
                  u"ORDER BY t.TransDate, COALESCE(t.TransTime, ''), t.TransID"_s.arg(
                      QLatin1String(corvaneColumns))},
                 "The transactions of the admission and of its outpatient visit."});
    // NULL needs care on both sides of NOT IN. A transaction without an item belongs to no package
    // and is kept by the first test, since NULL NOT IN a list is not true. One NULL among the
    // package's items would make the test fail for every item not in it, so those are left out.
    // The outer brackets keep the OR from spilling into the conditions joined to it, and ?3
    // requires the package to be the third parameter of each procedure that uses this text.
    const char* const outsidePackage =
        "(t.ItemID IS NULL OR t.ItemID NOT IN (SELECT e.ItemID FROM Build_file.tbExecPackageCode "
        "e WHERE e.PackageID = ?3 AND e.ItemID IS NOT NULL))";
    // The second parameter is not read; it holds its place so that the package is ?3 here as in
    // the consolidated form. With an unknown package the list is empty and all the admission's
    // transactions are returned.
    list.append({billing,
                 "sp_Billing_Search_ExecutivePatient_Transactions",
                 {param("adm"), param("unused"), param("packageid")},
                 corvaneResult(),
                 {u"SELECT %1 FROM Billing.tbTransactions t WHERE t.IdNum = ?1 AND %2 "
                  u"ORDER BY t.TransDate, COALESCE(t.TransTime, ''), t.TransID"_s.arg(
                      QLatin1String(corvaneColumns), QLatin1String(outsidePackage))},
                 "The admission's transactions outside an executive package."});
    // The package test applies to the rows of both numbers, so an item of the package is left out
    // whether it was charged during the visit or during the admission.
    list.append({billing,
                 "sp_Billing_Search_ExecutivePatient_Transactions_Consolidated",
                 {param("adm"), param("opd"), param("packageid")},
                 corvaneResult(),
                 {u"SELECT %1 FROM Billing.tbTransactions t WHERE t.IdNum IN (?1, ?2) AND "
                  u"%2 ORDER BY t.TransDate, COALESCE(t.TransTime, ''), t.TransID"_s.arg(
                      QLatin1String(corvaneColumns), QLatin1String(outsidePackage))},
                 "The transactions of the admission and its visit outside an executive package."});
    // Counts from the admission to the discharge, or to the cut-off when there is no discharge, or
    // to the admission date itself when there is neither. Admitted on 2026-12-01 and discharged on
    // 2026-12-04 gives 3. A stay within one day counts 0 and is raised to 1, as is an admission
    // with no end yet, while an outpatient (kind 2) always gets 0. NULLIF makes an empty discharge
    // date count as missing.
    list.append({billing,
                 "sp_Billing_Get_TotalNumber_of_DaysConfined",
                 {param("adm")},
                 columns({{"daysconfined", C::Real}}),
                 {R"(SELECT CAST(CASE WHEN k = 2 THEN 0 WHEN d < 1 THEN 1 ELSE d END AS @REAL)
  AS daysconfined
FROM (SELECT AdmissionKind AS k,
        @DAYS(COALESCE(NULLIF(DcrDate, ''), substr(ChargeCutoff, 1, 10), AdmDate), AdmDate) AS d
      FROM Billing.tbPatient WHERE IdNum = ?1) q)"},
                 "The admission's days of confinement."});
    // The kind comes first and the admission second, the reverse of most procedures here. Amount
    // and days are summed from the posted room charges that carry the period's number, not worked
    // out from its dates, so days not yet posted are missing from both. A negative amount takes
    // its quantity off again: three days at 1500 and one reversal of -1500 give 3000 and 2 days.
    // With nothing posted, Amount is NULL but days is 0.
    list.append({billing,
                 "sp_billing_search_room_charges",
                 {param("kind", P::Integer), param("adm")},
                 columns({{"FDate", C::Text},
                          {"TDate", C::Text},
                          {"FTime", C::Text},
                          {"TTime", C::Text},
                          {"Room", C::Text},
                          {"Rate", C::Real},
                          {"Amount", C::Real},
                          {"days", C::Integer}}),
                 {R"(SELECT p.FDate AS FDate, p.TDate AS TDate, p.FTime AS FTime, p.TTime AS TTime,
  p.RoomID AS Room, p.Rate AS Rate,
  (SELECT SUM(t.Amount) FROM Billing.tbTransactions t
   WHERE t.PeriodID = p.PeriodID AND t.RevenueID = 'RA') AS Amount,
  (SELECT CAST(COALESCE(SUM(CASE WHEN t.Amount < 0 THEN -COALESCE(t.Quantity, 1)
                                 ELSE COALESCE(t.Quantity, 1) END), 0) AS INTEGER)
   FROM Billing.tbTransactions t
   WHERE t.PeriodID = p.PeriodID AND t.RevenueID = 'RA') AS days
FROM Billing.tbRoomPeriod p
WHERE p.IdNum = ?2 AND p.PeriodKind = CAST(?1 AS INTEGER)
ORDER BY p.FDate, p.FTime, p.PeriodID)"},
                 "The room periods of one kind with their posted charges."});

    // ---- master record ---------------------------------------------------------------------
    list.append({billing,
                 "sp_Pars_SearchTbMaster",
                 {param("hospnum"), param("name"), param("mode", P::Integer)},
                 columns({{"HospNum", C::Text},         {"LastName", C::Text},
                          {"FirstName", C::Text},       {"MiddleName", C::Text},
                          {"Housestreet", C::Text},     {"Barangay", C::Text},
                          {"Province", C::Text},        {"Sex", C::Text},
                          {"telnum", C::Text},          {"SeniorCitizen", C::Integer},
                          {"Nationality", C::Text},     {"Religion", C::Text},
                          {"Spouse", C::Text},          {"Employer", C::Text},
                          {"EmployerAddress", C::Text}, {"EmployerTelNum", C::Text},
                          {"ContactName", C::Text},     {"ContactAddress", C::Text},
                          {"ContactTelNum", C::Text},   {"ContactRelation", C::Text},
                          {"BarangayCaptain", C::Text}, {"SpouseAddress", C::Text},
                          {"SpouseTelNum", C::Text},    {"Father", C::Text},
                          {"FatherAddress", C::Text},   {"FatherTelNum", C::Text},
                          {"Mother", C::Text},          {"MotherAddress", C::Text},
                          {"MotherTelNum", C::Text},    {"SSSGSISNum", C::Text},
                          {"CivilStatus", C::Text},     {"PatientStatus", C::Text},
                          {"BirthDate", C::Text},       {"Occupation", C::Text}}),
                 {R"(SELECT HospNum AS HospNum, LastName AS LastName, FirstName AS FirstName,
  MiddleName AS MiddleName, Housestreet AS Housestreet, Barangay AS Barangay,
  Province AS Province, Sex AS Sex, telnum AS telnum, SeniorCitizen AS SeniorCitizen,
  Nationality AS Nationality, Religion AS Religion, Spouse AS Spouse, Employer AS Employer,
  EmployerAddress AS EmployerAddress, EmployerTelNum AS EmployerTelNum,
  ContactName AS ContactName, ContactAddress AS ContactAddress, ContactTelNum AS ContactTelNum,
  ContactRelation AS ContactRelation, BarangayCaptain AS BarangayCaptain,
  SpouseAddress AS SpouseAddress, SpouseTelNum AS SpouseTelNum, Father AS Father,
  FatherAddress AS FatherAddress, FatherTelNum AS FatherTelNum, Mother AS Mother,
  MotherAddress AS MotherAddress, MotherTelNum AS MotherTelNum, SSSGSISNum AS SSSGSISNum,
  CivilStatus AS CivilStatus, PatientStatus AS PatientStatus, BirthDate AS BirthDate,
  Occupation AS Occupation
FROM Billing.tbMaster
WHERE (CAST(?3 AS INTEGER) = 1 AND HospNum = ?1)
   OR (CAST(?3 AS INTEGER) <> 1 AND ?2 <> ''
       AND UPPER(LastName || ', ' || FirstName) LIKE UPPER(?2) || '%')
ORDER BY HospNum)"},
                 "The patient's master record, by hospital number or by name."});

    // ---- finding admissions ----------------------------------------------------------------
    // The billing office's search for the admissions of a batch of statements. An empty
    // filter leaves its test out; the balance is the ledger's signed sum.
    list.append({billing,
                 "sp_Billing_Search_Admissions",
                 {param("name"), param("hospnum"), param("dcrfrom"), param("dcrto"),
                  param("openbalance", P::Integer)},
                 columns({{"IdNum", C::Text},
                          {"HospNum", C::Text},
                          {"PatientName", C::Text},
                          {"AdmissionKind", C::Integer},
                          {"AdmDate", C::Text},
                          {"DcrDate", C::Text},
                          {"Balance", C::Real}}),
                 {R"(SELECT q.IdNum AS IdNum, q.HospNum AS HospNum, q.PatientName AS PatientName,
  q.AdmissionKind AS AdmissionKind, q.AdmDate AS AdmDate, q.DcrDate AS DcrDate,
  q.Balance AS Balance
FROM (SELECT p.IdNum AS IdNum, p.HospNum AS HospNum, p.PatientName AS PatientName,
        p.AdmissionKind AS AdmissionKind, p.AdmDate AS AdmDate,
        COALESCE(p.DcrDate, '') AS DcrDate,
        CAST(COALESCE((SELECT SUM(t.Amount) FROM Billing.tbTransactions t
                       WHERE t.IdNum = p.IdNum), 0) AS @REAL) AS Balance
      FROM Billing.tbPatient p
      WHERE (?1 = '' OR @CONTAINS(@FOLD(p.PatientName), @FOLD(?1)))
        AND (?2 = '' OR p.HospNum = ?2)
        AND (?3 = '' OR COALESCE(p.DcrDate, '') >= ?3)
        AND (?4 = '' OR (p.DcrDate IS NOT NULL AND p.DcrDate <> '' AND p.DcrDate <= ?4))) q
WHERE CAST(?5 AS INTEGER) = 0 OR q.Balance >= 0.005 OR q.Balance <= -0.005
ORDER BY q.IdNum)"},
                 "The admissions by part of the patient's name, hospital number, discharge "
                 "dates and open balance."});

    // ---- default database: the text statement's transactions --------------------------------
    list.append(
        {QString(),
         "sp_Search_For_Patient_Transactions_In_Billing_Tables_With_Room_And_Doctor_As_Least_"
         "Priority",
         {param("adm"), param("kind")},
         statementResult(),
         {uR"(SELECT %1
FROM Billing.tbTransactions t
JOIN Billing.tbPatient p ON p.IdNum = t.IdNum
LEFT JOIN Build_file.tbRevenueCode r ON r.RevenueID = t.RevenueID
WHERE t.IdNum = ?1 AND CAST(p.AdmissionKind AS TEXT) = CAST(?2 AS TEXT)
%2)"_s.arg(QLatin1String(statementColumns), QLatin1String(leastPriorityOrder))},
         "The admission's transactions by date, room and doctors last within a day."});
    // Has no kind parameter and does not read tbPatient, because its two numbers belong to
    // different kinds of admission. The left join keeps transactions whose revenue code is
    // unknown; these have no RevenueDrcr and rank as ordinary rows unless the code is RA. On a day
    // with a laboratory charge, a room charge and a doctor's fee the ranks are 0, 1 and 2, so the
    // fee comes last even if it was posted first. The ranking runs across both numbers.
    list.append({QString(),
                 "sp_Search_For_Patient_Transactions_In_Billing_Tables_Detailed_Consolidated",
                 {param("adm"), param("opd")},
                 statementResult(),
                 {uR"(SELECT %1
FROM Billing.tbTransactions t
LEFT JOIN Build_file.tbRevenueCode r ON r.RevenueID = t.RevenueID
WHERE t.IdNum IN (?1, ?2)
%2)"_s.arg(QLatin1String(statementColumns), QLatin1String(leastPriorityOrder))},
                 "The transactions of the admission and of its outpatient visit."});
    // The department is known through the revenue code, so this join is an inner one and a
    // transaction with an unknown code is left out. Names are compared without case and outer
    // blanks: " laboratory " finds LABORATORY. The kind is the third parameter here but the second
    // in the statement for all departments; it is compared as text on both sides. Rows come in
    // plain time order, without putting rooms and doctors last.
    list.append({QString(),
                 "sp_Search_For_Patient_Transactions_Specific_Department",
                 {param("adm"), param("department"), param("kind")},
                 statementResult(),
                 {uR"(SELECT %1
FROM Billing.tbTransactions t
JOIN Billing.tbPatient p ON p.IdNum = t.IdNum
JOIN Build_file.tbRevenueCode r ON r.RevenueID = t.RevenueID
WHERE t.IdNum = ?1 AND CAST(p.AdmissionKind AS TEXT) = CAST(?3 AS TEXT)
  AND UPPER(TRIM(r.DepartmentName)) = UPPER(TRIM(?2))
ORDER BY t.TransDate, COALESCE(t.TransTime, ''), t.TransID)"_s.arg(
                     QLatin1String(statementColumns))},
                 "The admission's transactions of one department."});
    return list;
}

} // namespace

// The one way into the list from outside. The reference stays valid until the program ends, so
// callers need not copy it.
const QVector<ProcedureDefinition>& billingProcedures() {
    // A static local is built once, on the first call, and C++ makes other threads wait until it
    // is ready.
    static const QVector<ProcedureDefinition> procedures = makeProcedures();
    return procedures;
}

} // namespace tavorin
