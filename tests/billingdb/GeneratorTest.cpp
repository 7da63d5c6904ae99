// The demo hospital: the same seed gives the same rows, the size follows the options, every
// case the statements tell apart is in it, and its posted room days agree with what the
// charging procedures would post.
#include "SqliteCatalog.h"
#include "support/TestDatabase.h"

#include "support/QtPrinters.h"
#include "values/Values.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using tavorin::createDemoDatabase;
using tavorin::GeneratorOptions;
using tavorin::testing::EmbeddedFolder;

// Generates demo hospitals into folders and checks them with SQL through a catalog opened on the
// same folder. The plain tests make small databases of their own with chosen sizes and seeds,
// while the fixture's tests share one hospital made with the default options. Those tests read its
// rows or run the charging procedures on it, so a row added by one of them would still be there
// for the next. In each test the files are complete before a catalog opens them.
GeneratorOptions options(int patients, int rows, quint32 seed) {
    GeneratorOptions o;
    o.patients = patients;
    o.transactionsPerAdmission = rows;
    o.seed = seed;
    return o;
}

// Every row of every table of the four files, as text.
QString dump(const QString& dir) {
    SqliteCatalog catalog(dir);
    QString out;
    // Every SQLite database has its own sqlite_master, so each schema is listed separately.
    for (const char* schema : {"main", "Billing", "Station", "Build_file"}) {
        const auto tables = catalog.query(
            u"SELECT name FROM %1.sqlite_master WHERE type = 'table' ORDER BY name"_s.arg(
                QLatin1String(schema)));
        // Tables come sorted by name and rows by rowid, so equal databases give equal text.
        // Without a fixed order SQLite would be free to return rows differently, and the seed test
        // could fail by chance.
        for (const QVariantList& t : tables.rows) {
            out += t.at(0).toString() + u'\n';
            const auto rows = catalog.query(u"SELECT * FROM %1.%2 ORDER BY rowid"_s.arg(
                QLatin1String(schema), t.at(0).toString()));
            for (const QVariantList& row : rows.rows) {
                for (const QVariant& v : row) {
                    // A null gets its own mark because toString() gives an empty text for it, and
                    // a null in one database would then equal an empty string in the other. The
                    // bar after each value keeps "1", "23" apart from "12", "3".
                    out += (v.isNull() ? u"<null>"_s : v.toString()) + u'|';
                }
                out += u'\n';
            }
        }
    }
    return out;
}

TEST(BillingDemoGenerator, SameSeedSameHospitalOtherSeedOtherHospital) {
    EmbeddedFolder a, b, c;
    // a and b get the same options and c differs in the seed alone, so nothing but the seed can
    // explain a difference between a and c.
    createDemoDatabase(a.path(), options(15, 80, 3));
    createDemoDatabase(b.path(), options(15, 80, 3));
    createDemoDatabase(c.path(), options(15, 80, 4));
    const QString first = dump(a.path());
    // Guards against an empty or nearly empty dump, since two empty texts would satisfy the
    // equality below.
    EXPECT_GT(first.size(), 10000);
    EXPECT_EQ(first, dump(b.path()));
    EXPECT_NE(first, dump(c.path()));
}

TEST(BillingDemoGenerator, OneAdmissionCanHoldTwentyThousandTransactions) {
    EmbeddedFolder db;
    createDemoDatabase(db.path(), options(1, 20000, 1));
    SqliteCatalog catalog(db.path());
    const auto rows =
        catalog.call(QString(),
                     u"sp_Search_For_Patient_Transactions_In_Billing_Tables_With_Room_And_"
                     u"Doctor_As_Least_Priority"_s,
                     {tavorin::demoSampleAdmission(), u"1"_s});
    // Exact, not "at least": a limit in the search and a join that repeats rows would both show
    // here.
    EXPECT_EQ(rows.rows.size(), 20000);
    // With a single inpatient admission in the database, the 20000 rows cannot be spread over
    // several stays.
    EXPECT_EQ(catalog
                  .query(u"SELECT COUNT(*) FROM Billing.tbPatient WHERE "
                         u"AdmissionKind = 1"_s)
                  .rows.at(0)
                  .at(0)
                  .toInt(),
              1);
}

// The journal mode is chosen once, when the files are made; connections keep it.
TEST(BillingDemoGenerator, EveryFileIsMadeWithTheWriteAheadLog) {
    EmbeddedFolder db;
    createDemoDatabase(db.path(), options(1, 5, 3));
    SqliteCatalog catalog(db.path());
    for (const char* schema : {"main", "Billing", "Station", "Build_file"}) {
        SCOPED_TRACE(schema);
        const auto mode = catalog.query(u"PRAGMA %1.journal_mode"_s.arg(QLatin1String(schema)));
        EXPECT_EQ(mode.rows.at(0).at(0).toString(), u"wal"_s);
    }
}

TEST(BillingDemoGenerator, SizeFollowsTheOptions) {
    struct Case {
        int patients;
        int rows;
    };
    // No patients at all is a valid size: the counts below still return one row holding 0, so
    // rows.at(0) exists. The other two cases vary both numbers.
    const Case cases[] = {{0, 60}, {3, 5}, {25, 30}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.patients);
        EmbeddedFolder db;
        createDemoDatabase(db.path(), options(c.patients, c.rows, 9));
        SqliteCatalog catalog(db.path());
        const auto people =
            catalog.query(u"SELECT COUNT(DISTINCT HospNum), COUNT(*) FROM Billing.tbPatient"_s);
        EXPECT_EQ(people.rows.at(0).at(0).toInt(), c.patients);
        // A patient can have more than one admission, such as an inpatient stay and a matching
        // outpatient visit, so the table may hold more rows than there are hospital numbers.
        EXPECT_GE(people.rows.at(0).at(1).toInt(), c.patients);
        // Every admission has a ledger; inpatient ones at least the rows asked for.
        EXPECT_EQ(catalog
                      .query(u"SELECT COUNT(*) FROM Billing.tbPatient p WHERE NOT EXISTS "
                             u"(SELECT 1 FROM Billing.tbTransactions t WHERE t.IdNum = "
                             u"p.IdNum)"_s)
                      .rows.at(0)
                      .at(0)
                      .toInt(),
                  0);
        // Counts the inpatients whose ledger is too short and expects none. With 5 rows asked for,
        // an inpatient with 4 transactions would be counted, one with 5 or 6 would not.
        EXPECT_EQ(catalog
                      .query(u"SELECT COUNT(*) FROM Billing.tbPatient p WHERE "
                             u"AdmissionKind = 1 AND (SELECT COUNT(*) FROM "
                             u"Billing.tbTransactions t WHERE t.IdNum = p.IdNum) "
                             u"< ?"_s,
                             {c.rows})
                      .rows.at(0)
                      .at(0)
                      .toInt(),
                  0);
    }
}

// googletest calls SetUpTestSuite once before the fixture's first test and TearDownTestSuite once
// after its last, so the default hospital is generated a single time. s_db owns the folder in
// between and is null otherwise. A new test that writes must leave the data as the others expect
// it, whatever order they run in.
class BillingDemoHospital : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_db = new EmbeddedFolder;
        createDemoDatabase(s_db->path(), GeneratorOptions{});
    }
    static void TearDownTestSuite() {
        delete s_db;
        s_db = nullptr;
    }
    static EmbeddedFolder* s_db;
};

// A static member that is not inline needs this one definition outside the class, or the program
// does not link.
EmbeddedFolder* BillingDemoHospital::s_db = nullptr;

TEST_F(BillingDemoHospital, CoversEveryCaseTheStatementsTellApart) {
    // The first text names the case in a failure message. The query must return a single number,
    // which has to be above 0.
    struct Case {
        const char* what;
        const char* sql;
    };
    // A case that needs several values subtracts one less than their number: with 13 revenue codes
    // listed, COUNT(DISTINCT RevenueID) - 12 gives 1 when each occurs and 0 when one is missing. A
    // comparison counts as 1 or 0 in SQLite, so SUM(PeriodKind = 1) = 0 picks admissions without a
    // period of that kind, and COUNT(DISTINCT MedicareType IS NULL) reaches 2 only if null and
    // filled values both occur.
    const Case cases[] = {
        {"outpatient number like 123B",
         "SELECT COUNT(*) FROM Billing.tbPatient WHERE AdmissionKind = 2 AND IdNum GLOB '[0-9]*B'"},
        {"outpatient number like T456",
         "SELECT COUNT(*) FROM Billing.tbPatient WHERE AdmissionKind = 2 AND IdNum GLOB 'T[0-9]*'"},
        {"inpatient with a matching outpatient visit that has charges",
         "SELECT COUNT(*) FROM Billing.tbPatient p JOIN Billing.tbPatient v ON v.IdNum = "
         "p.OPDIdnum WHERE p.AdmissionKind = 1 AND EXISTS (SELECT 1 FROM Billing.tbTransactions t "
         "WHERE t.IdNum = v.IdNum)"},
        {"doctor's entries (DrCr P) that are fees and payments",
         "SELECT COUNT(DISTINCT RevenueID) - 1 FROM Billing.tbTransactions WHERE DrCr = 'P'"},
        {"room and board", "SELECT COUNT(*) FROM Billing.tbTransactions WHERE RevenueID = 'RA'"},
        {"pharmacy at the special locations",
         "SELECT COUNT(*) FROM Billing.tbTransactions WHERE RevenueID = 'PH' AND LocationID IN "
         "('114', '93', '109', '110', '113', '103')"},
        {"laboratory sections F, D and J",
         "SELECT COUNT(DISTINCT SectionID) - 2 FROM Billing.tbTransactions WHERE RevenueID = 'LB' "
         "AND SectionID IN ('F', 'D', 'J')"},
        {"every special revenue code",
         "SELECT COUNT(DISTINCT RevenueID) - 12 FROM Billing.tbTransactions WHERE RevenueID IN "
         "('MD', 'PP', 'PY', 'CA', 'SS', 'MP', 'MN', 'CP', 'CD', 'QF', 'SP', 'MT', 'DX')"},
        {"Medicare items by kind",
         "SELECT COUNT(DISTINCT ItemID) - 7 FROM Billing.tbTransactions WHERE ItemID IN ('4784', "
         "'4785', '4786', '4787', 'SS1', 'SS2', 'SS3', 'SS4')"},
        {"credits of charge codes",
         "SELECT COUNT(DISTINCT t.RevenueID) - 1 FROM Billing.tbTransactions t JOIN "
         "Build_file.tbRevenueCode r ON r.RevenueID = t.RevenueID WHERE r.RevenueDrcr = 'D' AND "
         "t.Amount < 0"},
        {"credits of ordinary credit codes",
         "SELECT COUNT(*) FROM Billing.tbTransactions WHERE RevenueID IN ('DS', 'CD') AND Lgrp = "
         "'D'"},
        {"company payments plain and grouped",
         "SELECT COUNT(DISTINCT Lgrp) - 1 FROM Billing.tbTransactions WHERE RevenueID = 'CP'"},
        {"hemodialysis requests outside dialysis",
         "SELECT COUNT(*) FROM Billing.tbTransactions WHERE hemorequest = 1 AND RevenueID = 'NS'"},
        {"payments without quantity",
         "SELECT COUNT(*) FROM Billing.tbTransactions WHERE Quantity IS NULL"},
        {"discharged inpatients",
         "SELECT COUNT(*) FROM Billing.tbPatient WHERE AdmissionKind = 1 AND DcrDate IS NOT NULL"},
        {"admitted inpatients",
         "SELECT COUNT(*) FROM Billing.tbPatient WHERE AdmissionKind = 1 AND DcrDate IS NULL"},
        {"an admitted patient with several discharge notices",
         "SELECT COUNT(*) FROM (SELECT n.IdNum FROM Station.tbNurseDischargeNotice n JOIN "
         "Billing.tbPatient p ON p.IdNum = n.IdNum WHERE p.DcrDate IS NULL GROUP BY n.IdNum "
         "HAVING COUNT(*) > 1)"},
        {"an admitted patient without notice",
         "SELECT COUNT(*) FROM Billing.tbPatient p WHERE AdmissionKind = 1 AND DcrDate IS NULL "
         "AND NOT EXISTS (SELECT 1 FROM Station.tbNurseDischargeNotice n WHERE n.IdNum = p.IdNum)"},
        {"room periods of both kinds",
         "SELECT COUNT(DISTINCT PeriodKind) - 1 FROM Billing.tbRoomPeriod"},
        {"an admission with maintained rooms only",
         "SELECT COUNT(*) FROM (SELECT IdNum FROM Billing.tbRoomPeriod GROUP BY IdNum HAVING "
         "SUM(PeriodKind = 1) = 0)"},
        {"an admission with more than five periods",
         "SELECT COUNT(*) FROM (SELECT IdNum FROM Billing.tbRoomPeriod GROUP BY IdNum HAVING "
         "COUNT(*) > 5 AND SUM(PeriodKind = 1) > 0)"},
        {"a special arrangement",
         "SELECT COUNT(*) FROM Billing.tbMSSSpecialArrangement WHERE isspecial = 1 AND nc > 0"},
        {"remarks without arrangement",
         "SELECT COUNT(*) FROM Billing.tbMSSSpecialArrangement WHERE isspecial = 0"},
        {"officials", "SELECT COUNT(*) FROM Billing.tbBillingOfficials"},
        {"a footer with a null line",
         "SELECT COUNT(*) FROM Billing.tbBillFooter WHERE Footer3 IS NULL"},
        {"a missing master record",
         "SELECT COUNT(*) FROM Billing.tbPatient p WHERE NOT EXISTS (SELECT 1 FROM "
         "Billing.tbMaster m WHERE m.HospNum = p.HospNum)"},
        {"master names as typed, in mixed case",
         "SELECT COUNT(*) FROM Billing.tbMaster WHERE LastName <> UPPER(TRIM(LastName))"},
        {"unknown and missing birth dates",
         "SELECT COUNT(*) - 1 FROM (SELECT DISTINCT COALESCE(BirthDate, '<null>') FROM "
         "Billing.tbMaster WHERE BirthDate IS NULL OR BirthDate = '01/01/1900')"},
        {"patient status E", "SELECT COUNT(*) FROM Billing.tbMaster WHERE PatientStatus = 'E'"},
        {"service and pay patients",
         "SELECT COUNT(DISTINCT PatientType) - 1 FROM Billing.tbPatient WHERE AdmissionKind = 1"},
        {"an admission whose plan zeroes the doctors' fees",
         "SELECT COUNT(*) FROM Billing.tbPatient WHERE AdmissionKind = 1 AND COALESCE(HospPlan, "
         "'') <> 'S'"},
        {"insurer members and patients without insurer",
         "SELECT COUNT(DISTINCT MedicareType IS NULL) - 1 FROM Billing.tbPatient"},
        {"a company account", "SELECT COUNT(*) FROM Billing.tbPatient WHERE Company IS NOT NULL"},
        {"Filipino letters", "SELECT COUNT(*) FROM Billing.tbPatient WHERE PatientName LIKE '%Ñ%'"},
        {"executive packages",
         "SELECT COUNT(DISTINCT PackageID) - 1 FROM Build_file.tbExecPackageCode"},
        {"doctors named DR.",
         "SELECT COUNT(*) FROM Build_file.tbDoctor WHERE DoctorName LIKE 'DR. %'"},
    };
    SqliteCatalog catalog(s_db->path());
    for (const Case& c : cases) {
        // The query is read as UTF-8 because one pattern holds Ñ, which read as Latin-1 would turn
        // into two other characters. EXPECT lets the remaining cases run after a failure.
        EXPECT_GT(catalog.query(QString::fromUtf8(c.sql)).rows.at(0).at(0).toInt(), 0) << c.what;
    }
}

TEST_F(BillingDemoHospital, AdmissionNumbersMatchTheirKind) {
    SqliteCatalog catalog(s_db->path());
    const auto rows = catalog.query(u"SELECT IdNum, AdmissionKind FROM Billing.tbPatient"_s);
    for (const QVariantList& row : rows.rows) {
        // Comparing two truth values makes this fail both ways: for an outpatient number on an
        // inpatient row, and for an outpatient row whose number is not recognised as one.
        EXPECT_EQ(tavorin::IsOutpatientNumber(row.at(0).toString()), row.at(1).toInt() == 2)
            << row.at(0).toString().toStdString();
    }
}

TEST_F(BillingDemoHospital, PostedRoomDaysAreWhatTheChargingProceduresPost) {
    SqliteCatalog catalog(s_db->path());
    const QString countSql = u"SELECT COUNT(*) FROM Billing.tbTransactions"_s;
    // The total before charging is compared with the total after every inpatient has been charged
    // again, so a single extra posting for any of them fails the test.
    const int before = catalog.query(countSql).rows.at(0).at(0).toInt();
    // The cut-offs are read up front, so the calls in the loop get the values stored before any of
    // them ran.
    const auto admissions = catalog.query(
        u"SELECT IdNum, COALESCE(ChargeCutoff, '') FROM Billing.tbPatient WHERE AdmissionKind = 1"_s);
    // With too few inpatients the loop would prove little, so the test stops here.
    ASSERT_GT(admissions.rows.size(), 5);
    for (const QVariantList& a : admissions.rows) {
        const QString adm = a.at(0).toString();
        // COALESCE turned a missing cut-off into an empty text. Such an admission has no time to
        // charge up to and skips the automatic charging.
        if (!a.at(1).toString().isEmpty()) {
            // Admitted: charging again up to the last night audit posts nothing new.
            catalog.call(u"Billing"_s, u"sp_Billing_Automatic_RoomCharging_PatientForDischarge"_s,
                         {a.at(1), adm});
        }
        // These two take no date and run for each inpatient, discharged ones included.
        catalog.call(u"Billing"_s, u"sp_Billing_RoomCharges_Regular"_s, {adm});
        catalog.call(u"Billing"_s, u"sp_Billing_RoomCharges_Maintained"_s, {adm});
    }
    EXPECT_EQ(catalog.query(countSql).rows.at(0).at(0).toInt(), before);
}

TEST_F(BillingDemoHospital, EveryAdmissionLoadsWithoutNulls) {
    // The patient information and master data the component loads may hold no null.
    SqliteCatalog catalog(s_db->path());
    const auto admissions =
        catalog.query(u"SELECT IdNum, AdmissionKind, HospNum FROM Billing.tbPatient"_s);
    for (const QVariantList& a : admissions.rows) {
        SCOPED_TRACE(a.at(0).toString().toStdString());
        const auto info = catalog.call(u"Billing"_s, u"sp_Billing_Get_PatientInformation"_s,
                                       {a.at(0), a.at(1).toInt()});
        // Fatal, because the loop below reads rows.at(0). Two rows for one admission are as wrong
        // as none.
        ASSERT_EQ(info.rows.size(), 1);
        for (int i = 0; i < info.columns.size(); ++i) {
            // Company is the one column that may be null, as not every patient has a company
            // account.
            if (info.columns.at(i) != u"Company") {
                EXPECT_FALSE(info.rows.at(0).at(i).isNull()) << info.columns.at(i).toStdString();
            }
        }
        // An admission may lack a master record, and then this loop has no rows and checks
        // nothing. The loop reads a member of a temporary, which C++ keeps alive until the loop
        // ends.
        for (const QVariantList& row :
             catalog.call(u"Billing"_s, u"sp_Billing_Get_Patient_MasterData"_s, {a.at(2)}).rows) {
            for (const QVariant& v : row) {
                EXPECT_FALSE(v.isNull());
            }
        }
        const auto days =
            catalog.call(u"Billing"_s, u"sp_Billing_Get_TotalNumber_of_DaysConfined"_s, {a.at(0)});
        // Outpatient visits and patients not yet discharged are asked too, so the number of days
        // must have a value even without a discharge date.
        EXPECT_FALSE(days.rows.at(0).at(0).isNull());
    }
}

} // namespace

TEST_F(BillingDemoHospital, PostingsFallWithinTheStay) {
    // Day charges of the room are posted at midnight; every other posting of an admission or
    // a visit lies between its admission and its discharge (or the last night audit).
    SqliteCatalog catalog(s_db->path());
    // Date and time are joined and compared as text, which follows the calendar because the larger
    // units come first, as in 2026-12-04 08:00:00. For an admission at that moment a posting at
    // 07:59:00 the same day is listed, one at 08:00:00 is not. The upper limit is tested only
    // where there is a discharge date.
    const auto outside = catalog.query(uR"(
SELECT t.IdNum, t.TransDate, t.TransTime, t.ItemDesc
FROM Billing.tbTransactions t JOIN Billing.tbPatient p ON p.IdNum = t.IdNum
WHERE t.TransTime <> '00:00:00'
  AND (t.TransDate || ' ' || t.TransTime < p.AdmDate || ' ' || p.AdmTime
       OR (p.DcrDate IS NOT NULL
           AND t.TransDate || ' ' || t.TransTime > p.DcrDate || ' ' || p.DcrTime))
ORDER BY t.IdNum, t.TransDate, t.TransTime)"_s);
    for (const QVariantList& row : outside.rows) {
        // ADD_FAILURE does not stop the test, so one run names every posting outside its stay.
        ADD_FAILURE() << row.at(0).toString().toStdString() << " "
                      << row.at(1).toString().toStdString() << " "
                      << row.at(2).toString().toStdString() << " "
                      << row.at(3).toString().toStdString();
    }
}
