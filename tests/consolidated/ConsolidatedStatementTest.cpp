/*
 * Checks the two parameter arrays a consolidated statement hands to its report, and how a request
 * ends when its data is absent, odd or failing. A test loads a fixture into a database under a
 * fixed clock, may then alter rows or stored procedures, and usually sends a request through
 * clsSOA into a RecordingOutput, whose recorded calls it inspects. Values are addressed by their
 * position in the arrays, so a shifted position shows up here as a wrong element. The context, its
 * shared recordset and the last arrays outlive a request, which is why the order of setup,
 * requests and cleanup matters.
 */
#include "consolidated/ConsolidatedStatement.h"
#include "component/clsSOA.h"
#include "context/Settings.h"
#include "context/StatementContext.h"
#include "data/Connection.h"
#include "data/Recordset.h"
#include "patient/PatientLookups.h"
#include "support/DatabaseFaults.h"
#include "support/FixtureDatabase.h"
#include "support/RecordingOutput.h"
#include "support/StatementRequest.h"
#include "values/ComponentError.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>

using namespace Qt::StringLiterals;

using namespace tavorin;
using tavorin::testing::BackendKind;
using tavorin::testing::failNthDatabaseCall;
using tavorin::testing::FixtureDatabase;
using tavorin::testing::RecordingOutput;
using tavorin::testing::sourcePath;

namespace {

// Set through the environment so that results that depend on the present moment can be compared
// with stored ones.
const char* const clock = "2026-12-10T14:20:00";

// A missing file is reported but does not stop the test: the result is then an empty object, and
// the array comparisons that follow fail on their sizes.
QJsonObject readExpected(const QString& name) {
    QFile file(sourcePath(u"tests/consolidated/expected/%1.json"_s.arg(name)));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << "missing " << file.fileName().toStdString();
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Brings the recorded variants to the same JSON types as the expected file, so both sides can be
// compared by type as well as by value.
QJsonArray asJson(const QVariantList& values) {
    return QJsonArray::fromVariantList(values);
}

// Element by element, so a failure names the element; texts must stay texts and numbers
// numbers.
void expectSameArray(const QJsonArray& actual, const QJsonArray& expected, const char* which) {
    // Ends only this helper, not the calling test, and keeps the loop from indexing past the
    // shorter array.
    ASSERT_EQ(actual.size(), expected.size()) << which;
    for (qsizetype i = 0; i < expected.size(); ++i) {
        // The value checks alone would miss some mix-ups: toString() of a JSON number or null is
        // an empty string, so a null would pass for an expected empty text.
        EXPECT_EQ(actual[i].type(), expected[i].type()) << which << " element " << i;
        if (expected[i].isDouble()) {
            EXPECT_NEAR(actual[i].toDouble(), expected[i].toDouble(), 1e-9)
                << which << " element " << i;
        } else {
            EXPECT_EQ(actual[i].toString(), expected[i].toString()) << which << " element " << i;
        }
    }
}

// What every request that shows something shows: forms consolidated forms, each its main
// template, its one subreport, then the viewer.
::testing::AssertionResult formsShown(const RecordingOutput& recorder, qsizetype forms) {
    // The result is returned, not asserted here, so that a caller's ASSERT_TRUE stops its test
    // before it indexes calls or subreports that are not there.
    if (recorder.calls.size() != forms) {
        return ::testing::AssertionFailure()
               << recorder.calls.size() << " reports opened, " << forms << " expected";
    }
    for (qsizetype i = 0; i < forms; ++i) {
        const RecordingOutput::Call& form = recorder.calls[i];
        if (form.subreports.size() != 1 || !form.output) {
            return ::testing::AssertionFailure()
                   << "form " << i << ": " << form.subreports.size() << " subreports, "
                   << (form.output ? "output" : "never output");
        }
    }
    return ::testing::AssertionSuccess();
}

// Holds one database and one recorder for a test. GoogleTest builds a new fixture object for each
// test, so the recorder starts empty, while the context and the settings are shared by the process
// and have to be put back by hand.
class ConsolidatedBuild : public ::testing::Test {
protected:
    void SetUp() override {
        // The variable must be set before the reload, which is what makes the settings take it up.
        qputenv("TAVORIN_CLOCK", clock);
        Settings::reload();
        // Patient information lives in the process-wide context, so a previous test's patient
        // would otherwise still be there.
        context().patientInformation = PatientInformation();
        // backend() is virtual and is called here, not in a constructor, so the override of a
        // parameterized suite decides which database opens.
        db = std::make_unique<FixtureDatabase>(backend());
        // A backend that gives a reason to skip ends the setup here. GoogleTest then leaves out
        // the test body but still runs TearDown.
        if (!db->skipReason().isEmpty()) {
            GTEST_SKIP() << db->skipReason().toStdString();
        }
    }
    virtual BackendKind backend() const { return BackendKind::Sqlite; }
    void TearDown() override {
        // The database goes first, while the fixed clock is still in force; the second reload then
        // keeps that clock from reaching later tests in the same process.
        db.reset();
        qunsetenv("TAVORIN_CLOCK");
        Settings::reload();
    }
    void load(const char* fixture) {
        db->load(sourcePath(u"tests/consolidated/fixtures/%1.sql"_s.arg(QLatin1String(fixture))));
    }
    // The request as the billing front-end makes it.
    void showSoa(const QString& hospitalNumber, const QString& admissionNumber,
                 bool outputToPrinter = false) {
        // A new component object serves each request, so whatever carries over from one call to
        // the next does so through the context or the database. The recorder is not cleared here:
        // two requests in a row leave two forms in it.
        clsSOA soa;
        soa.setHospitalNumber(hospitalNumber);
        soa.setUserName(u"Clerk Santos"_s);
        soa.setOutputToPrinter(outputToPrinter);
        soa.ShowSOA(admissionNumber, recorder);
    }

    std::unique_ptr<FixtureDatabase> db;
    RecordingOutput recorder;
};

// The fixture name does double duty: it selects the SQL file to load and the JSON file of expected
// arrays, so the two must share it.
struct FixtureCase {
    const char* fixture;
    const char* hospitalNumber;
    const char* admissionNumber;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FixtureCase; without it a failure would print the raw bytes of the struct.
void PrintTo(const FixtureCase& c, std::ostream* os) {
    *os << c.fixture;
}

class ConsolidatedArraysOf
    : public ConsolidatedBuild,
      public ::testing::WithParamInterface<std::tuple<FixtureCase, BackendKind>> {
protected:
    BackendKind backend() const override { return std::get<1>(GetParam()); }
};

// Runs each fixture against each backend and compares with one expected file per fixture, so the
// backends must also agree with one another.
TEST_P(ConsolidatedArraysOf, MatchTheArraysCheckedByHand) {
    const FixtureCase& c = std::get<0>(GetParam());
    // The name is wrapped in std::string because comparing two const char* values would compare
    // addresses, not text.
    if (backend() != BackendKind::Sqlite && std::string(c.fixture) == "inpatient_admitted") {
        GTEST_SKIP() << "a server's own date is not the component's clock";
    }
    load(c.fixture);
    // Asks for the printer on purpose, so that the check on directToPrinter below has something to
    // prove.
    showSoa(QString::fromLatin1(c.hospitalNumber), QString::fromLatin1(c.admissionNumber), true);

    const QJsonObject expected = readExpected(QString::fromLatin1(c.fixture));
    ASSERT_TRUE(formsShown(recorder, 1));
    const auto& report = recorder.calls[0];
    EXPECT_TRUE(report.path.endsWith(u"/CorvaneSOAWithBackbone_New.rpt"_s))
        << report.path.toStdString();
    expectSameArray(asJson(report.parameters), expected[u"main"_s].toArray(), "main");

    const auto& subreport = report.subreports[0];
    EXPECT_EQ(subreport.name, u"CorvaneSOAWithBackbone_WithSubReport.rpt"_s);
    expectSameArray(asJson(subreport.parameters), expected[u"subreport"_s].toArray(), "subreport");

    // Named as the preliminary statement of the admission, for the print queue and the PDF.
    EXPECT_EQ(report.kind, u"Preliminary SOA"_s);
    EXPECT_EQ(report.admission, QString::fromLatin1(c.admissionNumber));
    EXPECT_EQ(report.part, QString());
    // Always the viewer, even when the request asked for the printer.
    EXPECT_EQ(report.caption, u"Preliminary Statement of Account"_s);
    EXPECT_FALSE(report.showGroupTree);
    EXPECT_FALSE(report.directToPrinter);

    // A negated zero total must stay a plain zero: -0 prints as (0.00).
    for (qsizetype i = 0; i < report.parameters.size(); ++i) {
        const QVariant& v = report.parameters[i];
        // The tolerance in expectSameArray cannot tell -0.0 from 0.0, and the two compare equal,
        // so only the sign bit shows the difference.
        EXPECT_FALSE(v.typeId() == QMetaType::Double && v.toDouble() == 0 &&
                     std::signbit(v.toDouble()))
            << "main element " << i << " is a negative zero";
    }

    // The arrays kept for the command line and their JSON are the same values.
    EXPECT_EQ(lastConsolidatedArrays().main, report.parameters);
    EXPECT_EQ(lastConsolidatedArrays().subreport, subreport.parameters);
    const QJsonObject json =
        QJsonDocument::fromJson(consolidatedArraysJson(lastConsolidatedArrays())).object();
    expectSameArray(json[u"main"_s].toArray(), expected[u"main"_s].toArray(), "json main");
    EXPECT_FALSE(context().sharedRecordset().isOpen());
    // The build leaves its rewritten dates in the patient information.
    EXPECT_EQ(context().patientInformation.AdmDate, expected[u"main"_s].toArray()[9].toString());
    EXPECT_EQ(context().patientInformation.DcrDate, expected[u"main"_s].toArray()[10].toString());
}

const FixtureCase fixtureCases[] = {
    {"inpatient_discharged", "H1", "A1"},
    {"inpatient_admitted", "H2", "A2"},
    {"outpatient", "H3", "000123B"},
    {"matching_opd_no_master", "H4", "A4"},
};

INSTANTIATE_TEST_SUITE_P(Fixtures, ConsolidatedArraysOf,
                         ::testing::Combine(::testing::ValuesIn(fixtureCases),
                                            tavorin::testing::everyBackend()));

// Calls the build directly, so the test itself fills in the two numbers and loads the patient
// before it makes the request from the context.
TEST_F(ConsolidatedBuild, AnAdmissionWithoutTransactionsShowsNothing) {
    load("no_transactions");
    StatementContext& ctx = context();
    ctx.HospitalNumber = u"H5"_s;
    ctx.AdmissionNumber = u"A5"_s;
    LoadPatientInformation(ctx.HospitalNumber, ctx.AdmissionNumber);
    BuildConsolidatedStatement(tavorin::testing::requestOf(ctx), recorder);
    EXPECT_TRUE(recorder.calls.empty());
    // These arrays are kept between builds, so a build that shows nothing must not leave those of
    // an earlier statement behind.
    EXPECT_TRUE(lastConsolidatedArrays().main.isEmpty());
    EXPECT_TRUE(lastConsolidatedArrays().subreport.isEmpty());
    // The search's recordset is free again for the next lookup.
    EXPECT_FALSE(ctx.sharedRecordset().isOpen());
    EXPECT_EQ(GetBillingChief(), u"RICARDO T. VILLANUEVA"_s);
}

TEST_F(ConsolidatedBuild, ManyRoomTransfersStillGiveAStatementWithEmptySlots) {
    load("no_transactions");
    QString periods;
    // Writes 25 one-day periods, R1 to R25, each from 08:00 to 20:00. Day 3 gives ",('A5', 1,
    // 'R3', 1000, '2026-11-03', ...": the first argument is the separating comma, empty for day 1,
    // and the last pads the day to two digits in both dates.
    for (int day = 1; day <= 25; ++day) {
        periods += u"%1('A5', 1, 'R%2', 1000, '2026-11-%3', '08:00:00', "
                   u"'2026-11-%3', '20:00:00')"_s.arg(day == 1 ? QString() : u","_s)
                       .arg(day)
                       .arg(day, 2, 10, QLatin1Char('0'));
    }
    // The single 350 charge is needed because an admission without transactions opens no report at
    // all, and there would be no slots to look at.
    db->run(u"Billing"_s, u"DELETE FROM tbRoomPeriod; INSERT INTO tbRoomPeriod(IdNum, PeriodKind, "
                          u"RoomID, Rate, FDate, FTime, TDate, TTime) VALUES "_s +
                              periods +
                              u"; INSERT INTO tbTransactions(IdNum, TransDate, RevenueID, Amount, "
                              u"DrCr, Lgrp) VALUES ('A5', '2026-12-08', 'LB', 350, 'D', '')"_s);
    showSoa(u"H5"_s, u"A5"_s);
    ASSERT_TRUE(formsShown(recorder, 1));
    const QVariantList& main = recorder.calls[0].parameters;
    // An empty text is required here; a numeric zero would read as "0" and fail.
    for (int i : {17, 24, 25, 32, 62, 69, 70, 77, 78, 85}) {
        EXPECT_EQ(main[i].toString(), QString()) << "element " << i;
    }
    EXPECT_EQ(main[42].toDouble(), 350.0);
}

TEST_F(ConsolidatedBuild, DaysConfinedAreRoundedToTwoDecimals) {
    load("matching_opd_no_master");
    // 3.456 tells rounding from truncation: rounded it is 3.46, cut off it would be 3.45. The
    // value is checked in its three places, as a number in both arrays and as text in main element
    // 23.
    db->replaceProcedure(u"Billing"_s, u"sp_Billing_Get_TotalNumber_of_DaysConfined"_s,
                         u"SELECT 3.456 AS daysconfined"_s);
    showSoa(u"H4"_s, u"A4"_s);
    ASSERT_TRUE(formsShown(recorder, 1));
    EXPECT_EQ(recorder.calls[0].parameters[14].toDouble(), 3.46);
    EXPECT_EQ(recorder.calls[0].parameters[23].toString(), u"3.46"_s);
    EXPECT_EQ(recorder.calls[0].subreports[0].parameters[7].toDouble(), 3.46);
}

// Each case loads a good fixture, spoils one thing with its SQL and names the error number
// expected: 3021 where a row is missing, 94 where a null stands in place of a value. The doubled
// quotes are SQL escapes, since the procedure text is itself stored as a string.
TEST_F(ConsolidatedBuild, FailuresEndTheBuildBeforeAnyReport) {
    const struct {
        const char* what;
        const char* fixture;
        const char* hospitalNumber;
        const char* admissionNumber;
        const char* database;
        const char* sql;
        int number;
    } cases[] = {
        {"no reference row for the server date", "inpatient_admitted", "H2", "A2", "Billing",
         "DELETE FROM tbbillsoareference", 3021},
        {"a null days confined", "matching_opd_no_master", "H4", "A4", "Billing",
         "UPDATE _procedures SET sql = 'SELECT NULL AS daysconfined' "
         "WHERE name = 'sp_Billing_Get_TotalNumber_of_DaysConfined'",
         94},
        {"a null amount", "matching_opd_no_master", "H4", "A4", "Billing",
         "UPDATE tbTransactions SET Amount = NULL WHERE RevenueID = 'LB'", 94},
        {"a null period rate", "inpatient_discharged", "H1", "A1", "Billing",
         "UPDATE _procedures SET sql = 'SELECT ''2026-12-01'' AS FDate, NULL AS TDate, "
         "NULL AS FTime, NULL AS TTime, ''301'' AS Room, NULL AS Rate, NULL AS Amount, "
         "1 AS days' WHERE name = 'sp_billing_search_room_charges'",
         94},
    };
    for (const auto& c : cases) {
        // Without this, a report opened by one case would also be counted against the cases after
        // it.
        recorder.calls.clear();
        db.reset(); // its connection is the shared one: release it before the next opens
        db = std::make_unique<FixtureDatabase>();
        load(c.fixture);
        // Runs after the load because the statements change or delete rows that must already
        // exist.
        db->run(QString::fromLatin1(c.database), QString::fromLatin1(c.sql));
        try {
            showSoa(QString::fromLatin1(c.hospitalNumber), QString::fromLatin1(c.admissionNumber));
            // ADD_FAILURE lets the remaining cases run, where FAIL would return from the test.
            ADD_FAILURE() << c.what << ": no error";
        } catch (const ComponentError& e) {
            EXPECT_EQ(e.number(), c.number) << c.what << ": " << e.description().toStdString();
        }
        EXPECT_TRUE(recorder.calls.empty()) << c.what;
    }
}

// A column is read only for the rows whose routing looks at it: a search without one is
// summed while no row needs it, and refused, naming it, at the first row that does.
TEST_F(ConsolidatedBuild, AColumnMissingFromTheSearchFailsOnlyWhenARowReadsIt) {
    load("matching_opd_no_master");
    // Replaces the search with one that selects the other columns but leaves out LocationID. The
    // four quotes inside the string become two once stored, that is, an empty SQL text.
    db->run(u"Billing"_s,
            u"UPDATE _procedures SET sql = 'SELECT t.RevenueID AS RevenueID, t.ItemID AS ItemID, "
            u"t.Amount AS Amount, t.hemorequest AS hemorequest, t.DrCr AS DrCr, t.Lgrp AS Lgrp "
            u"FROM Billing.tbTransactions t WHERE t.IdNum IN (?1, ?2) ORDER BY t.TransDate, "
            u"COALESCE(t.TransTime, ''''), t.TransID' WHERE name = "
            u"'sp_billing_search_for_patient_transactions_Corvane_Consolidated'"_s);
    try {
        showSoa(u"H4"_s, u"A4"_s);
        FAIL() << "the pharmacy row was routed without its location";
    } catch (const ComponentError& e) {
        EXPECT_EQ(e.number(), 3265);
        EXPECT_TRUE(e.description().contains(u"LocationID"_s)) << e.description().toStdString();
    }
    EXPECT_TRUE(recorder.calls.empty());
    // Makes sure the shared recordset is closed before the second request needs it, whatever state
    // the refused one left it in.
    context().sharedRecordset().close();
    // Without the one row whose line tests the location, every row is summed.
    db->run(u"Billing"_s, u"DELETE FROM tbTransactions WHERE RevenueID = 'PH'"_s);
    showSoa(u"H4"_s, u"A4"_s);
    ASSERT_TRUE(formsShown(recorder, 1));
    EXPECT_EQ(recorder.calls[0].parameters[42].toDouble(), 650.0);
}

TEST_F(ConsolidatedBuild, MoreTransactionsThanTheCountHoldsIsAnOverflow) {
    load("matching_opd_no_master");
    // The recursion starts at 1 and adds a row while i is below 32764, so it yields exactly 32,764
    // charges of 1 each.
    db->run(u"Billing"_s, u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                          u"WHERE i < 32764) INSERT INTO tbTransactions(IdNum, TransDate, "
                          u"RevenueID, Amount, DrCr, Lgrp) SELECT 'A4', '2026-12-05', 'LB', 1, "
                          u"'D', '' FROM n"_s);
    // 32,764 rows and the four of the fixture: one more than the count holds.
    try {
        showSoa(u"H4"_s, u"A4"_s);
        FAIL() << "32,768 transactions were summed";
    } catch (const ComponentError& e) {
        EXPECT_EQ(e.number(), 6);
        EXPECT_TRUE(e.description().contains(u"32768 transactions"_s))
            << e.description().toStdString();
    }
    EXPECT_TRUE(recorder.calls.empty());
    // One row fewer is summed in full.
    db->run(u"Billing"_s, u"DELETE FROM tbTransactions WHERE TransID = (SELECT MAX(TransID) "
                          u"FROM tbTransactions)"_s);
    // Closed by hand for the same reason as after the missing column: the next request uses the
    // same recordset.
    context().sharedRecordset().close();
    showSoa(u"H4"_s, u"A4"_s);
    ASSERT_TRUE(formsShown(recorder, 1));
    // The deleted row is one of the added charges of 1, so 32,763 of them remain beside the
    // fixture's 650, which makes 33,413.
    EXPECT_EQ(recorder.calls[0].parameters[42].toDouble(), 650.0 + 32763.0);
}

TEST_F(ConsolidatedBuild, TheMasterRecordOfAnEarlierPatientIsNoRecordOfThisOne) {
    load("outpatient");
    db->run(u"Billing"_s,
            u"INSERT INTO tbPatient(IdNum, HospNum, AdmissionKind, PatientName, Address, "
            u"AdmDate, AdmTime, DcrDate, DcrTime, RoomID, RoomRate, PatientType, HospPlan) "
            u"VALUES ('A8', 'H8', 1, 'TAN, LEO', 'Cebu City', '2026-12-02', '10:00:00', "
            u"'2026-12-03', '18:00:00', '220', 900, 'P', 'S'); "
            u"INSERT INTO tbTransactions(IdNum, TransDate, RevenueID, Amount, DrCr, Lgrp) "
            u"VALUES ('A8', '2026-12-02', 'LB', 100, 'D', '')"_s);
    // The order matters: the outpatient comes first, so that its record is there to be wrongly
    // picked up by the request for A8.
    showSoa(u"H3"_s, u"000123B"_s);
    showSoa(u"H8"_s, u"A8"_s);
    ASSERT_TRUE(formsShown(recorder, 2));
    EXPECT_EQ(recorder.calls[0].parameters[10].toString(), u"2026-12-09 (16:40:00)"_s);
    // The A8 row has a discharge time of 18:00:00, yet its form must show the bare date, while the
    // first form has a time in brackets after its own.
    EXPECT_EQ(recorder.calls[1].parameters[10].toString(), u"2026-12-03"_s);
    EXPECT_EQ(recorder.calls[1].parameters[9].toString(), u"2026-12-02 (10:00:00)"_s);
}

// An admission the database does not know, after a real one in the same process, is an
// error naming it: no form with the earlier patient's name under its number.
TEST_F(ConsolidatedBuild, AnUnknownAdmissionAfterARealOneIsAnErrorAndShowsNothing) {
    load("inpatient_discharged");
    showSoa(u"H1"_s, u"A1"_s);
    ASSERT_TRUE(formsShown(recorder, 1));
    // The three differ in kind: a number that does not exist, one ending in B, which is read as an
    // outpatient's, and "a1", which differs from the real A1 only in case and so must not match
    // it.
    for (const char* unknown : {"A999999", "000999B", "a1"}) {
        recorder.calls.clear();
        try {
            showSoa(u"H1"_s, QString::fromLatin1(unknown));
            ADD_FAILURE() << "admission " << unknown << " was shown";
        } catch (const ComponentError& e) {
            EXPECT_EQ(e.number(), 3021) << unknown;
            EXPECT_TRUE(e.description().contains(QString::fromLatin1(unknown)))
                << e.description().toStdString();
        }
        EXPECT_TRUE(recorder.calls.empty()) << unknown;
        EXPECT_FALSE(context().sharedRecordset().isOpen());
    }
}

// Fails the first database call of a request, then the second, and so on, until the
// request goes through: every failure reaches the caller as the database's error, shows
// no report and leaves the shared recordset free, and the request that finally succeeds
// gives the same statement as an undisturbed one.
TEST_F(ConsolidatedBuild, AFailureAtAnyDatabaseCallEndsTheRequestCleanly) {
    // The fixture is loaded once, before any failure is set up, so loading is not disturbed. It is
    // not reloaded between attempts, so the final comparison also shows that the failed requests
    // left nothing in the data that alters the statement.
    load("inpatient_discharged");
    const QJsonObject expected = readExpected(u"inpatient_discharged"_s);
    bool succeeded = false;
    int failures = 0;
    // If a request makes k database calls, attempts 1 to k fail and attempt k + 1 succeeds,
    // leaving failures equal to k. The limit of 100 ends the loop should the request never go
    // through.
    for (int n = 1; n <= 100 && !succeeded; ++n) {
        recorder.calls.clear();
        failNthDatabaseCall(n);
        try {
            showSoa(u"H1"_s, u"A1"_s);
            succeeded = true;
        } catch (const ComponentError& e) {
            ++failures;
            EXPECT_TRUE(recorder.calls.empty()) << "call " << n << " failed after a report call";
            EXPECT_FALSE(context().sharedRecordset().isOpen()) << "call " << n;
            EXPECT_FALSE(e.description().isEmpty()) << "call " << n;
        }
        // Switches the failure off after each attempt. The successful one never reached its nth
        // call, so the setting would otherwise still be waiting for a later database call.
        failNthDatabaseCall(0);
    }
    ASSERT_TRUE(succeeded) << "the request never went through";
    // Guards against an empty success: if no failure were ever injected, the first attempt would
    // go through with failures at 0.
    EXPECT_GT(failures, 15) << "every database call of the request should have been failed once";
    ASSERT_TRUE(formsShown(recorder, 1));
    expectSameArray(asJson(recorder.calls[0].parameters), expected[u"main"_s].toArray(), "main");
}

} // namespace
