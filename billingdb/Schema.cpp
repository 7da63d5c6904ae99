/*
 * Describes the reference database as plain data: each table is one entry holding its database,
 * its name, a sentence on its purpose, its columns, its key columns and further column groups. The
 * col helper builds the columns, makeTables gathers the entries, and billingTables hands out the
 * one list built from them. namedDatabases gives the database names that the entries use as their
 * first field. Nothing here opens a connection or runs SQL, so an edit changes only what readers
 * of the list are told. Links between tables appear only in the descriptive texts and in matching
 * column names, so a renamed column has to be followed through by hand.
 */
#include "Schema.h"

using namespace Qt::StringLiterals;

namespace tavorin {

namespace {

using T = ColumnType;

// Keeps the rows below short by taking plain literals and turning them into the strings a
// ColumnDefinition holds. The flag is true for a column that must have a value; for a column
// passed false, the meaning text usually says what null stands for, as "null while admitted" does.
ColumnDefinition col(const char* name, ColumnType type, bool notNull, const char* meaning) {
    // The two conversions differ: a column name is read as Latin-1, one byte per character, while
    // the meaning is read as UTF-8. An accented letter in a UTF-8 source would therefore survive
    // in a meaning but turn into two wrong characters in a name, so names need to stay ASCII.
    return ColumnDefinition{QString::fromLatin1(name), type, notNull, QString::fromUtf8(meaning)};
}

// Every table of the reference database with its columns, database by database: a
// schema reads best whole, beside SCHEMA.md, so it stays one piece however long it grows.
// NOLINTNEXTLINE(readability-function-size)
QVector<SchemaTable> makeTables() {
    // Fields are matched by position, so an empty list must still be written where a later one
    // follows. The fifth field lists the key columns and the sixth holds column groups, each in
    // its own braces: {{"A", "B"}} is one group of two columns, {{"A"}, {"B"}} is two groups of
    // one. Tables with a Serial column leave the key list empty.
    QVector<SchemaTable> t;

    // ---- Build_file: the hospital's catalogs -------------------------------------------
    t.append({"Build_file",
              "tbRevenueCode",
              "Revenue codes: what a transaction is for, and on which side of the bill it goes.",
              {col("RevenueID", T::Text, true, "revenue code (RA, PH, LB, XR, MD, PP, PY, ...)"),
               col("RevenueName", T::Text, true, "name printed on the summary (\"ROOM & BOARD\")"),
               col("RevenueDrcr", T::Text, true,
                   "revenue side: 'D' hospital charge, 'C' credit, 'P' professional fee"),
               col("DepartmentName", T::Text, false,
                   "department that posts the code (\"LABORATORY\", \"RADIOLOGY\"); the "
                   "department statement selects on it")},
              {"RevenueID"},
              {}});
    // A section code is unique only within its revenue code, so the key needs both columns.
    // Section F under LB and section F under XR would be two different rows, and a lookup by
    // SectionID alone could return either of them.
    t.append({"Build_file",
              "tbSection",
              "Sections of a revenue department (laboratory sections F, D, J, ...).",
              {col("RevenueID", T::Text, true, "revenue code the section belongs to"),
               col("SectionID", T::Text, true, "section code"),
               col("SectionName", T::Text, true, "section name")},
              {"RevenueID", "SectionID"},
              {}});
    // LocationID is Text although codes such as "114" look like numbers. As text, "22" sorts after
    // "114" and a leading zero would be kept, so compare these codes as strings.
    t.append({"Build_file",
              "tbLocation",
              "Stations and service locations that post transactions.",
              {col("LocationID", T::Text, true, "location code (\"114\", \"22\", ...)"),
               col("LocationName", T::Text, true, "location name")},
              {"LocationID"},
              {}});
    // The key pairs RevenueID with ItemID, so the same item code may appear under two revenue
    // codes with different prices. A price lookup needs both values. The item's RevenueID also
    // completes its SectionID when looking up tbSection, whose key is the same kind of pair.
    t.append(
        {"Build_file",
         "tbItem",
         "Chargeable items (drugs, tests, procedures, supplies) with their list price.",
         {col("RevenueID", T::Text, true, "revenue code the item is charged under"),
          col("ItemID", T::Text, true, "item code"), col("ItemDesc", T::Text, true, "description"),
          col("Price", T::Real, true, "list price in pesos"),
          col("SectionID", T::Text, false, "section that performs it (laboratory)"),
          col("LocationID", T::Text, false, "location that usually posts it")},
         {"RevenueID", "ItemID"},
         {}});
    // DoctorID is what tbPatient.AttendingDoctorID and tbTransactions.DoctorID refer to. Both of
    // those columns may be null, so an inner join to this table drops the rows that name no
    // doctor.
    t.append({"Build_file",
              "tbDoctor",
              "Doctors who bill professional fees.",
              {col("DoctorID", T::Text, true, "doctor code"),
               col("DoctorName", T::Text, true, "name as printed (\"DR. JOSE P. RIZAL\")"),
               col("Specialty", T::Text, false, "specialty")},
              {"DoctorID"},
              {}});
    // This is the catalog rate. tbPatient.RoomRate and tbRoomPeriod.Rate are columns of their own,
    // so a rate changed here does not by itself alter what an admission or an earlier stay has
    // recorded.
    t.append({"Build_file",
              "tbRoom",
              "Rooms and beds with their daily rate.",
              {col("RoomID", T::Text, true, "room code (\"301\", \"ICU-2\")"),
               col("RoomClass", T::Text, true, "WARD, SEMI-PRIVATE, PRIVATE, SUITE, ICU"),
               col("RoomRate", T::Real, true, "daily rate in pesos"),
               col("LocationID", T::Text, false, "nursing station of the room")},
              {"RoomID"},
              {}});
    // A package spans several rows and ItemID may be null, so no column can serve as a key and the
    // list stays empty. The group on PackageID matches how the rows are read: two rows of 500 and
    // 300 pesos under one code make a package of 800, and a row entered twice would count twice.
    t.append({"Build_file",
              "tbExecPackageCode",
              "Items of the executive check-up packages and their package price share.",
              {col("PackageID", T::Text, true, "package code; the statement sums the rows of one"),
               col("ItemID", T::Text, false, "item covered by the package"),
               col("Description", T::Text, false, "description"),
               col("amount", T::Real, true, "amount in pesos")},
              {},
              {{"PackageID"}}});

    // ---- Billing: patients, admissions and the ledger ----------------------------------
    t.append({"Billing",
              "tbMaster",
              "Patient master records, one per hospital number. Every column but HospNum may "
              "be null.",
              {col("HospNum", T::Text, true, "hospital number (\"H000001\")"),
               col("LastName", T::Text, false, "last name"),
               col("FirstName", T::Text, false, "first name"),
               col("MiddleName", T::Text, false, "middle name"),
               col("Housestreet", T::Text, false, "house number and street"),
               col("Barangay", T::Text, false, "barangay"),
               col("Province", T::Text, false, "town and province"),
               col("Sex", T::Text, false, "'M' or 'F'"),
               col("telnum", T::Text, false, "telephone"),
               col("SeniorCitizen", T::Integer, false, "1 senior citizen, 0 not"),
               col("Nationality", T::Text, false, "nationality"),
               col("Religion", T::Text, false, "religion"),
               col("Spouse", T::Text, false, "spouse's name"),
               col("Employer", T::Text, false, "employer's name"),
               col("EmployerAddress", T::Text, false, "employer's address"),
               col("EmployerTelNum", T::Text, false, "employer's telephone"),
               col("ContactName", T::Text, false,
                   "person to contact; also the nearest kin of the statement"),
               col("ContactAddress", T::Text, false, "contact's address"),
               col("ContactTelNum", T::Text, false, "contact's telephone"),
               col("ContactRelation", T::Text, false, "contact's relation to the patient"),
               col("BarangayCaptain", T::Text, false, "barangay captain"),
               col("SpouseAddress", T::Text, false, "spouse's address"),
               col("SpouseTelNum", T::Text, false, "spouse's telephone"),
               col("Father", T::Text, false, "father's name"),
               col("FatherAddress", T::Text, false, "father's address"),
               col("FatherTelNum", T::Text, false, "father's telephone"),
               col("Mother", T::Text, false, "mother's name"),
               col("MotherAddress", T::Text, false, "mother's address"),
               col("MotherTelNum", T::Text, false, "mother's telephone"),
               col("SSSGSISNum", T::Text, false, "SSS or GSIS number"),
               col("CivilStatus", T::Text, false, "SINGLE, MARRIED, WIDOW, ..."),
               col("PatientStatus", T::Text, false,
                   "'E' when the discharge time is recorded exactly, else 'A' (active) or "
                   "other codes"),
               col("BirthDate", T::Text, false,
                   "birth date as the registration screen wrote it (\"03/15/1958\"); "
                   "\"01/01/1900\" means unknown"),
               col("Occupation", T::Text, false, "occupation")},
              {"HospNum"},
              {}});
    // HospNum is not the key because one patient can have many admissions; IdNum identifies the
    // single visit, and the ledger and room stays refer to it. OPDIdnum holds the IdNum of another
    // row in this same table: if A000001 carries 000123B there, the bill takes ledger rows of both
    // numbers. Admission date and time are separate columns while ChargeCutoff is one string, so
    // comparing them means joining date, a space and time first.
    t.append({"Billing",
              "tbPatient",
              "Admissions and outpatient visits, one row per admission number.",
              {col("IdNum", T::Text, true,
                   "admission number: inpatients \"A000001\", outpatients \"000123B\" or "
                   "\"T000456\""),
               col("HospNum", T::Text, true, "hospital number of the patient"),
               col("AdmissionKind", T::Integer, true, "1 inpatient, 2 outpatient"),
               col("PatientName", T::Text, true, "name at admission (\"DELA CRUZ, JUAN S.\")"),
               col("Address", T::Text, false, "address at admission"),
               col("Company", T::Text, false, "company or insurer that guarantees the bill"),
               col("AdmDate", T::Text, true, "admission date 'YYYY-MM-DD'"),
               col("AdmTime", T::Text, true, "admission time 'HH:MM:SS'"),
               col("DcrDate", T::Text, false, "discharge date; null while admitted"),
               col("DcrTime", T::Text, false, "discharge time; null while admitted"),
               col("RoomID", T::Text, false, "current room; null for outpatients"),
               col("RoomRate", T::Real, false, "daily rate of the current room"),
               col("PatientType", T::Text, false, "'S' service (charity) patient, 'P' pay"),
               col("MedicareType", T::Text, false,
                   "insurer membership: SM, SS, GM, GD, OM, OD; null when none"),
               col("HospPlan", T::Text, false,
                   "hospitalization plan: 'S' standard (doctors' fees billed), 'N' "
                   "package; null unknown"),
               col("OPDIdnum", T::Text, false,
                   "outpatient visit that led to this admission; its charges join the bill"),
               col("ChargeCutoff", T::Text, false,
                   "'YYYY-MM-DD HH:MM:SS': room charges are posted up to here; set by the "
                   "automatic room charging"),
               col("AttendingDoctorID", T::Text, false, "attending doctor")},
              {"IdNum"},
              {{"HospNum"}, {"OPDIdnum"}}});
    // Amount carries its own sign, so a balance is a plain sum: a charge of 1500 and a return of
    // -200 leave 1300, and negating by DrCr as well would count the sign twice. The letters depend
    // on the column: 'C' is a credit in DrCr but a company in Lgrp, and 'D' is a debit in one and
    // a discount in the other. Dates written 'YYYY-MM-DD' sort correctly as text, which the two
    // groups ending in TransDate rely on.
    t.append({"Billing",
              "tbTransactions",
              "The patient ledger: charges, credits, professional fees, deposits, payments, "
              "insurer deductions, one row each.",
              {col("TransID", T::Serial, true, "row number, assigned by the database"),
               col("IdNum", T::Text, true, "admission number"),
               col("TransDate", T::Text, true, "'YYYY-MM-DD'"),
               col("TransTime", T::Text, false, "'HH:MM:SS'"),
               col("RevenueID", T::Text, true, "revenue code (Build_file.tbRevenueCode)"),
               col("ItemID", T::Text, false,
                   "item code; Medicare items 4784 room, 4785 drugs, 4786 x-ray/lab, SS1..SS4"),
               col("ItemDesc", T::Text, false,
                   "description; for professional fees the doctor's name (\"DR. ...\")"),
               col("Quantity", T::Real, false, "quantity; null for payments and fees"),
               col("Amount", T::Real, false,
                   "signed amount in pesos: charges positive, credits and returns negative"),
               col("DrCr", T::Text, false, "entry kind: 'D' debit, 'C' credit, 'P' doctor's fee"),
               col("RefNum", T::Text, false, "charge slip, official receipt or request number"),
               col("RoomID", T::Text, false, "room of the patient when posted"),
               col("UserID", T::Text, false, "user who posted it"),
               col("LocationID", T::Text, false, "posting location (Build_file.tbLocation)"),
               col("SectionID", T::Text, false, "laboratory section (F, D, J, ...)"),
               col("hemorequest", T::Integer, false, "1 for a hemodialysis request, else 0"),
               col("Lgrp", T::Text, false, "ledger group: '' plain, 'D' discount, 'C' company"),
               col("DoctorID", T::Text, false, "doctor of a professional fee"),
               col("PeriodID", T::Integer, false, "room period of a room charge (RA)")},
              {},
              {{"IdNum", "TransDate"}, {"PeriodID", "TransDate"}}});
    // PeriodID is the number that a room charge stores in tbTransactions.PeriodID, tying the
    // charge to the stay it bills. A running period has null in TDate and TTime, and a SQL
    // comparison with null is never true, so a date range test must handle open periods
    // separately. Stays of kind 1 and kind 2 can cover the same days, since a room may be kept
    // while the patient occupies another; filter on PeriodKind before adding up days.
    t.append({"Billing",
              "tbRoomPeriod",
              "Room stays of an admission: kind 1 the rooms the patient occupied, kind 2 "
              "rooms kept (maintained) for the patient while away from them.",
              {col("PeriodID", T::Serial, true, "row number, assigned by the database"),
               col("IdNum", T::Text, true, "admission number"),
               col("PeriodKind", T::Integer, true, "1 regular, 2 maintained"),
               col("RoomID", T::Text, true, "room"),
               col("Rate", T::Real, true, "daily rate of the period"),
               col("FDate", T::Text, true, "from date 'YYYY-MM-DD'"),
               col("FTime", T::Text, true, "from time 'HH:MM:SS'"),
               col("TDate", T::Text, false, "to date; null while the period runs"),
               col("TTime", T::Text, false, "to time; null while the period runs")},
              {},
              {{"IdNum", "PeriodKind"}}});
    // With IdNum as the key, an admission has at most one arrangement. A row alone does not mean
    // that one applies: isspecial must be 1, and nc may still be null, so check both before using
    // the amount.
    t.append({"Billing",
              "tbMSSSpecialArrangement",
              "Special arrangements of the medical social service for an admission.",
              {col("IdNum", T::Text, true, "admission number"),
               col("isspecial", T::Integer, true, "1 when a special arrangement applies"),
               col("nc", T::Real, false, "amount the arrangement covers, in pesos"),
               col("remarks", T::Text, false, "social worker's remarks")},
              {"IdNum"},
              {}});
    // SQL promises no row order without ORDER BY, so "first" has a meaning only in a query that
    // sorts. OfficialID, numbered by the database, is the column that can supply that order.
    t.append({"Billing",
              "tbBillingOfficials",
              "The billing supervisor and chief who sign statements; the first row counts.",
              {col("OfficialID", T::Serial, true, "row number"),
               col("Supervisor", T::Text, false, "billing supervisor"),
               col("Chief", T::Text, false, "chief of billing")},
              {},
              {}});
    // FooterKind uses the same numbers as tbPatient.AdmissionKind, 1 for inpatients and 2 for
    // outpatients, so the admission's kind selects the footer directly. As the key it allows one
    // row for each kind.
    t.append({"Billing",
              "tbBillFooter",
              "Footer texts of the statement, by admission kind.",
              {col("FooterKind", T::Integer, true, "1 inpatient bills, 2 outpatient bills"),
               col("Footer1", T::Text, false, "first footer line"),
               col("Footer2", T::Text, false, "second footer line"),
               col("Footer3", T::Text, false, "third footer line"),
               col("Footer4", T::Text, false, "fourth footer line")},
              {"FooterKind"},
              {}});
    // The row count matters more than the contents. A SELECT of the server's date from this table
    // yields the date once per row: no rows give no date at all, and three rows give it three
    // times.
    t.append({"Billing",
              "tbbillsoareference",
              "Reference rows of the statement office; the consolidated statement reads the "
              "server's date through it, so it must hold at least one row.",
              {col("ReferenceID", T::Serial, true, "row number"),
               col("Description", T::Text, false, "description")},
              {},
              {}});
    t.append({"Billing",
              "tbBillSOALines",
              "The statement lines of each user, written by the text statement and printed by "
              "the report templates (SELECT LineText ... WHERE UserID = ? ORDER BY LineNo).",
              {col("UserID", T::Text, true, "user the lines belong to"),
               col("LineNo", T::Integer, true, "line number (16-bit)"),
               col("LineText", T::Text, false, "the finished line")},
              {},
              {{"UserID", "LineNo"}}});
    // Entries form a chain: each newer one stores the Digest of its predecessor in PrevDigest and
    // includes it in its own. Changing an old Content therefore no longer fits that entry's
    // Digest, and a recomputed Digest no longer fits the next PrevDigest. Changing how a digested
    // field is stored has the same effect on existing entries, while Certificate stays outside the
    // digest. Readers must accept all three Digest forms. This is the one entry with a seventh
    // list, which names PrevDigest.
    t.append({"Billing",
              "tbSoaArchive",
              "Every statement report shown, printed or exported while the setting Archive is "
              "on, exactly as it was read, with its number, who issued it and when.",
              {col("StatementNo", T::Serial, true,
                   "statement number, assigned by the database: unique and increasing"),
               col("IssuedAt", T::Text, true, "when it was issued (the component's clock)"),
               col("AdmissionNo", T::Text, true, "admission number of the request"),
               col("HospitalNo", T::Text, true, "hospital number of the request"),
               col("PatientName", T::Text, false, "the patient's name as printed"),
               col("ReportKind", T::Text, true, "text statement or consolidated statement"),
               col("Template", T::Text, true, "the report template that printed it"),
               col("Caption", T::Text, false, "the report's caption"),
               col("UserID", T::Text, true, "user id of the clerk who issued it"),
               col("UserName", T::Text, false, "that clerk's name"),
               col("AmountDue", T::Real, false,
                   "amount to pay (positive) or to claim (negative); null where the report "
                   "has none"),
               col("Content", T::Text, true,
                   "the stored lines joined by line feeds, or the consolidated statement's "
                   "parameter arrays as JSON"),
               col("Digest", T::Text, true,
                   "the entry's digest over every field and PrevDigest: v2: SHA-256, v2h: "
                   "HMAC-SHA-256 with the archive key; 64 hex digits alone on entries of the "
                   "first archives (SHA-256 of Content)"),
               col("PrevDigest", T::Text, false,
                   "the Digest of the entry before it when it was added, empty for the first; "
                   "null on entries of the first archives"),
               col("Certificate", T::Text, false,
                   "lower-case hex SHA-256 fingerprint of the certificate that signs its "
                   "PDFs; null when they are not signed (beside the digested fields)")},
              {},
              {{"AdmissionNo"}, {"HospitalNo"}, {"UserID"}},
              {{"PrevDigest"}}});
    // One statement can have many rows here, since each print, export or mail adds its own;
    // StatementNo is a plain Integer that repeats the Serial of tbSoaArchive. Pages counts a
    // single copy, so 4 pages in 2 copies means 8 printed pages. The columns mark absence
    // differently: JobID is empty where there is none, while Reply is null for anything but a
    // mail.
    t.append({"Billing",
              "tbSoaTrail",
              "Every print and export of a kept statement, reprints included, while the "
              "setting Archive is on: who, when, where to and how many pages.",
              {col("TrailNo", T::Serial, true, "row number, in the order the copies went out"),
               col("StatementNo", T::Integer, true, "the statement's number in tbSoaArchive"),
               col("OutputAt", T::Text, true, "when the copy went out (the component's clock)"),
               col("UserID", T::Text, true, "user id of the clerk who printed or exported it"),
               col("Medium", T::Text, true, "print, pdf, text or mail"),
               col("Destination", T::Text, true,
                   "the printer queue, the file's full path (standard output for the "
                   "lines a run printed there), or the mail's recipient"),
               col("JobID", T::Text, false,
                   "the print job, QUEUE-ID, or the mail's Message-ID; empty where none"),
               col("Pages", T::Integer, true, "pages of one copy"),
               col("Copies", T::Integer, true, "copies"),
               col("Reprint", T::Integer, true, "1 for a copy of a reprint, else 0"),
               col("Reply", T::Text, false,
                   "for a mail, the server's reply to the message; null for the others")},
              {},
              {{"StatementNo"}}});

    // ---- Station: the nursing stations --------------------------------------------------
    t.append({"Station",
              "tbNurseDischargeNotice",
              "Discharge notices the nurses send to billing.",
              {col("NoticeID", T::Serial, true, "row number"),
               col("IdNum", T::Text, true, "admission number"),
               col("NoticeDate", T::Text, true,
                   "'YYYY-MM-DD HH:MM:SS': when the patient is expected to leave"),
               col("NurseName", T::Text, false, "nurse who sent it"),
               col("StationID", T::Text, false, "nursing station")},
              {},
              {{"IdNum"}}});
    return t;
}

} // namespace

// These strings must match the first field of the entries in makeTables letter for letter, since
// that text is all that ties a table to its database. A table added under a fourth database needs
// its name added here too. The order differs from that of the tables, which begin with Build_file,
// so do not pair the two lists by position.
QStringList namedDatabases() {
    return {u"Billing"_s, u"Station"_s, u"Build_file"_s};
}

// The list is built on the first call and kept until the program ends, so later calls cost nothing
// and the returned reference stays valid between them. C++ guarantees that a local static is
// initialized once even if several threads make the first call together. The list is const, so
// callers share it without copying.
const QVector<SchemaTable>& billingTables() {
    static const QVector<SchemaTable> tables = makeTables();
    return tables;
}

} // namespace tavorin
