#include "consolidated/RoomCharging.h"
#include "component/clsSOA.h"
#include "context/Settings.h"
#include "context/StatementContext.h"
#include "data/Connection.h"
#include "data/Statement.h"
#include "support/DatabaseFaults.h"
#include "support/FixtureDatabase.h"
#include "support/RecordingOutput.h"
#include "values/ComponentError.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

using namespace tavorin;
using tavorin::testing::BackendKind;
using tavorin::testing::databaseCallCount;
using tavorin::testing::failNthDatabaseCall;
using tavorin::testing::FixtureDatabase;

namespace {

// An admitted inpatient in one running ward period since 7 December, 800 a day.
const char* const admitted =
    "INSERT INTO tbPatient(IdNum, HospNum, AdmissionKind, PatientName, Address, AdmDate, AdmTime, "
    "DcrDate, DcrTime, RoomID, RoomRate, PatientType, HospPlan) VALUES ('%1', 'H2', 1, "
    "'REYES, ANA M.', 'Pasig City', '2026-12-07', '08:00:00', NULL, NULL, 'W-12', 800, 'P', 'S');"
    "INSERT INTO tbRoomPeriod(IdNum, PeriodKind, RoomID, Rate, FDate, FTime, TDate, TTime) "
    "VALUES ('%1', 1, 'W-12', 800, '2026-12-07', '08:00:00', NULL, NULL)";

// Every case runs on the embedded backend and on PostgreSQL.
class RoomCharging : public ::testing::TestWithParam<BackendKind> {
protected:
    void SetUp() override {
        qputenv("TAVORIN_CLOCK", "2026-12-10T14:20:00");
        Settings::reload();
        db = std::make_unique<FixtureDatabase>(GetParam());
        if (!db->skipReason().isEmpty()) {
            GTEST_SKIP() << db->skipReason().toStdString();
        }
    }
    void TearDown() override {
        failNthDatabaseCall(0);
        db.reset();
        qunsetenv("TAVORIN_CLOCK");
        Settings::reload();
    }
    void admit(const QString& admissionNumber) {
        db->run(u"Billing"_s, QString::fromLatin1(admitted).arg(admissionNumber));
    }
    QString cutoff(const QString& admissionNumber) const {
        return db
            ->scalar(u"Billing"_s, u"SELECT ChargeCutoff FROM tbPatient WHERE IdNum = '%1'"_s.arg(
                                       admissionNumber))
            .toString();
    }
    QString roomDays(const QString& admissionNumber) const {
        const QVariantList days = db->row(
            u"Billing"_s, u"SELECT COUNT(*), COALESCE(SUM(Amount), 0) FROM tbTransactions "
                          u"WHERE IdNum = '%1' AND RevenueID = 'RA'"_s.arg(admissionNumber));
        return u"%1 days, %2"_s.arg(days.value(0).toInt()).arg(days.value(1).toDouble());
    }
    std::unique_ptr<FixtureDatabase> db;
};

TEST_P(RoomCharging, WithoutANoticeChargesUpToNow) {
    admit(u"A2"_s);
    RunAutomaticRoomCharging(u"A2"_s);
    EXPECT_EQ(cutoff(u"A2"_s), u"2026-12-10 14:20:00"_s);
    // 7, 8 and 9 December, and the day of a cut-off after noon.
    EXPECT_EQ(roomDays(u"A2"_s), u"4 days, 3200"_s);
}

TEST_P(RoomCharging, TheFirstOfSeveralNoticesIsTheCutoff) {
    admit(u"A2"_s);
    db->run(u"Station"_s,
            u"INSERT INTO tbNurseDischargeNotice(IdNum, NoticeDate, NurseName) VALUES "
            u"('A2', '2026-12-09 11:00:00', 'N1'), ('A2', '2026-12-10 16:00:00', 'N2'),"
            u"('A3', '2026-12-08 09:00:00', 'N3')"_s);
    RunAutomaticRoomCharging(u"A2"_s);
    EXPECT_EQ(cutoff(u"A2"_s), u"2026-12-09 11:00:00"_s);
    EXPECT_EQ(roomDays(u"A2"_s), u"2 days, 1600"_s);
}

TEST_P(RoomCharging, EveryRequestRunsAllThreeProceduresAgain) {
    admit(u"A2"_s);
    for (int request = 1; request <= 2; ++request) {
        const int before = databaseCallCount();
        RunAutomaticRoomCharging(u"A2"_s);
        // The notice read, the admission's own row and the three procedures.
        EXPECT_EQ(databaseCallCount() - before, 5) << "request " << request;
        EXPECT_EQ(roomDays(u"A2"_s), u"4 days, 3200"_s) << "request " << request;
    }
}

// A Clock setting that is no time is refused by the consolidated statement as by the text
// statement, even when a notice gives the cut-off, and nothing is posted.
TEST_P(RoomCharging, AClockSettingThatIsNoTimeIsRefusedBeforeAnyCharge) {
    admit(u"A2"_s);
    db->run(u"Station"_s, u"INSERT INTO tbNurseDischargeNotice(IdNum, NoticeDate, NurseName) "
                          u"VALUES ('A2', '2026-12-09 16:00:00', 'N1')"_s);
    tavorin::testing::RecordingOutput recorder;
    for (const char* clock : {"yesterday", "2026-12-10 14:20:00", "2026-02-30T10:00:00"}) {
        qputenv("TAVORIN_CLOCK", clock);
        Settings::reload();
        clsSOA soa;
        soa.setHospitalNumber(u"H2"_s);
        try {
            soa.ShowSOA(u"A2"_s, recorder);
            ADD_FAILURE() << "the Clock setting " << clock << " was taken";
        } catch (const ComponentError& e) {
            EXPECT_TRUE(
                e.description().contains(u"The Clock setting \"%1\""_s.arg(QLatin1String(clock))))
                << e.description().toStdString();
        }
        EXPECT_TRUE(recorder.calls.empty());
        EXPECT_EQ(cutoff(u"A2"_s), QString());
        EXPECT_EQ(roomDays(u"A2"_s), u"0 days, 0"_s);
    }
}

// The calls of one request are one unit: whichever of them fails, nothing is posted and
// the cut-off stays where it was; the next request charges as if nothing had happened.
TEST_P(RoomCharging, AFailureAtAnyCallPostsNothingAndMovesNoDate) {
    admit(u"A2"_s);
    for (int n = 1; n <= 5; ++n) {
        failNthDatabaseCall(n);
        EXPECT_THROW(RunAutomaticRoomCharging(u"A2"_s), ComponentError) << "call " << n;
        failNthDatabaseCall(0);
        EXPECT_EQ(cutoff(u"A2"_s), QString()) << "call " << n;
        EXPECT_EQ(roomDays(u"A2"_s), u"0 days, 0"_s) << "call " << n;
    }
    RunAutomaticRoomCharging(u"A2"_s);
    EXPECT_EQ(cutoff(u"A2"_s), u"2026-12-10 14:20:00"_s);
    EXPECT_EQ(roomDays(u"A2"_s), u"4 days, 3200"_s);
}

TEST_P(RoomCharging, AnOutpatientNumberSkipsItAndABlankInFrontDoesNot) {
    tavorin::testing::RecordingOutput recorder;
    admit(u"123B"_s);
    clsSOA soa;
    soa.setHospitalNumber(u"H2"_s);
    // The row is an inpatient's, so the outpatient read of it finds no admission and the
    // request ends there, after the charging step it did or did not run.
    EXPECT_THROW(soa.ShowSOA(u"123B"_s, recorder), ComponentError);
    EXPECT_TRUE(context().IsOutpatient);
    EXPECT_EQ(cutoff(u"123B"_s), QString());
    EXPECT_EQ(roomDays(u"123B"_s), u"0 days, 0"_s);

    EXPECT_THROW(soa.ShowSOA(u" 123B"_s, recorder), ComponentError);
    EXPECT_FALSE(context().IsOutpatient);
    EXPECT_EQ(cutoff(u"123B"_s), u"2026-12-10 14:20:00"_s);
    EXPECT_EQ(roomDays(u"123B"_s), u"4 days, 3200"_s);
}

INSTANTIATE_TEST_SUITE_P(Backends, RoomCharging, tavorin::testing::everyBackend());

// One bad text on one backend. The pair is a single parameter, so a failing combination can be
// picked out by name.
struct BackendAndText {
    BackendKind backend;
    const char* text;
};

// The quotes make the empty text visible in the test's name.
void PrintTo(const BackendAndText& c, std::ostream* os) {
    tavorin::testing::PrintTo(c.backend, os);
    *os << " \"" << c.text << '"';
}

// Builds the product of backends and texts. Only the pointers are copied, so the texts must
// outlive the tests, as string literals do.
std::vector<BackendAndText> onEveryBackend(std::initializer_list<const char*> texts) {
    std::vector<BackendAndText> cases;
    for (BackendKind b : tavorin::testing::allBackends) {
        for (const char* t : texts) {
            cases.push_back({b, t});
        }
    }
    return cases;
}

class BadCutoff : public ::testing::TestWithParam<BackendAndText> {
protected:
    void SetUp() override {
        qputenv("TAVORIN_CLOCK", "2026-12-10T14:20:00");
        Settings::reload();
        db = std::make_unique<FixtureDatabase>(GetParam().backend);
        if (!db->skipReason().isEmpty()) {
            GTEST_SKIP() << db->skipReason().toStdString();
        }
        db->run(u"Billing"_s, QString::fromLatin1(admitted).arg(u"A2"_s));
    }
    void TearDown() override {
        db.reset();
        qunsetenv("TAVORIN_CLOCK");
        Settings::reload();
    }
    // Nothing posted and no cut-off set.
    void expectNothingChanged() {
        EXPECT_EQ(db->scalar(u"Billing"_s, u"SELECT COUNT(*) FROM tbTransactions"_s).toInt(), 0);
        EXPECT_TRUE(db->scalar(u"Billing"_s, u"SELECT ChargeCutoff FROM tbPatient"_s).isNull());
    }
    void notice(const QString& text) {
        db->run(u"Station"_s, u"INSERT INTO tbNurseDischargeNotice(IdNum, NoticeDate, NurseName) "
                              u"VALUES ('A2', '%1', 'N1')"_s.arg(text));
    }
    std::unique_ptr<FixtureDatabase> db;
};

// Cut-offs a nurse's notice can carry that are no moment of this stay (the admission is
// 2026-12-07 08:00:00). The component refuses the notice before any charge, naming the admission,
// the notice and the value.
TEST_P(BadCutoff, InANoticeIsRefusedBeforeAnyCharge) {
    const QString value = QString::fromLatin1(GetParam().text);
    notice(value);
    try {
        RunAutomaticRoomCharging(u"A2"_s);
        ADD_FAILURE() << "the cut-off was taken";
    } catch (const ComponentError& e) {
        const QString d = e.description();
        EXPECT_TRUE(d.contains(u"admission A2"_s)) << d.toStdString();
        EXPECT_TRUE(d.contains(u"discharge notice"_s)) << d.toStdString();
        EXPECT_TRUE(d.contains(QLatin1Char('"') + value + QLatin1Char('"'))) << d.toStdString();
    }
    expectNothingChanged();
}

// The reference procedure refuses such a cut-off from any caller. PostgreSQL's own
// date-time input takes "yesterday", "now" and a bare date as moments, so only the SQLite
// catalog sees those as texts to refuse.
TEST_P(BadCutoff, IsRefusedByTheReferenceProcedureItself) {
    const QString value = QString::fromLatin1(GetParam().text);
    if (GetParam().backend != BackendKind::Sqlite &&
        (value == QLatin1String("yesterday") || value == QLatin1String("now") ||
         value == QLatin1String("2026-12-14"))) {
        GTEST_SKIP() << "a moment to PostgreSQL";
    }
    EXPECT_THROW(context().sharedConnection().execute(Statement::procedure(
                     u"Billing"_s, u"sp_Billing_Automatic_RoomCharging_PatientForDischarge"_s,
                     {value, u"A2"_s})),
                 ComponentError);
    expectNothingChanged();
}

// Besides plain nonsense the list has near misses. "2026-12-07 07:59:59" is one second before the
// admission, "2026-02-30 10:00:00" has the right form but no such day, "2026-12-14" lacks its
// time, and "9999-12-31 00:00:00" is a real date far beyond any stay.
INSTANTIATE_TEST_SUITE_P(
    Values, BadCutoff,
    ::testing::ValuesIn(onEveryBackend({"garbage", "yesterday", "99/99/9999", "2026-13-45", "",
                                        "0000-00-00", "2026-02-30", "2026-12-14T99:99", "infinity",
                                        "2026-12-14", "2026-02-30 10:00:00", "2026-12-07 07:59:59",
                                        "9999-12-31 00:00:00", "now", "2460000"})));

// Room periods whose dates are no real dates, or run for longer than any stay: the
// procedures refuse them, and the request posts nothing.
struct BadPeriod {
    BackendKind backend;
    // Written to PeriodKind. The ward period of the admission has kind 1; the cases try 1 and 2.
    int kind;
    const char* fdate;
    const char* tdate; // nullptr: the period still runs
};

// An open period is shown as "open", since a null char pointer must not be streamed. An empty end
// date shows as "" and so stays distinct from it.
void PrintTo(const BadPeriod& c, std::ostream* os) {
    tavorin::testing::PrintTo(c.backend, os);
    *os << " kind " << c.kind << " \"" << c.fdate << "\" to \"" << (c.tdate ? c.tdate : "open")
        << '"';
}

// Has no SetUp of its own; the test body sets the clock, opens the database and puts the settings
// back.
class BadRoomPeriod : public ::testing::TestWithParam<BadPeriod> {};

TEST_P(BadRoomPeriod, IsRefusedAndNothingIsPosted) {
    qputenv("TAVORIN_CLOCK", "2026-12-10T14:20:00");
    Settings::reload();
    FixtureDatabase db(GetParam().backend);
    if (!db.skipReason().isEmpty()) {
        GTEST_SKIP() << db.skipReason().toStdString();
    }
    db.run(u"Billing"_s, QString::fromLatin1(admitted).arg(u"A2"_s));
    const BadPeriod& c = GetParam();
    db.run(u"Billing"_s,
           u"INSERT INTO tbRoomPeriod(IdNum, PeriodKind, RoomID, Rate, FDate, FTime, "
           u"TDate, TTime) VALUES ('A2', %1, 'W-14', 500, '%2', '08:00:00', %3, "
           u"NULL)"_s.arg(c.kind)
               .arg(QString::fromLatin1(c.fdate))
               .arg(c.tdate ? u"'%1'"_s.arg(QString::fromLatin1(c.tdate)) : u"NULL"_s));
    try {
        RunAutomaticRoomCharging(u"A2"_s);
        ADD_FAILURE() << "the period was charged";
    } catch (const ComponentError& e) {
        const QString d = e.description();
        EXPECT_TRUE(d.contains(u"admission A2"_s)) << d.toStdString();
        EXPECT_TRUE(d.contains(QString::fromLatin1(c.fdate))) << d.toStdString();
    }
    EXPECT_EQ(db.scalar(u"Billing"_s, u"SELECT COUNT(*) FROM tbTransactions"_s).toInt(), 0);
    EXPECT_TRUE(db.scalar(u"Billing"_s, u"SELECT ChargeCutoff FROM tbPatient"_s).isNull());
    qunsetenv("TAVORIN_CLOCK");
    Settings::reload();
}

// Six bad periods for each of two kinds, so twelve cases on each backend.
std::vector<BadPeriod> badPeriods() {
    std::vector<BadPeriod> cases;
    for (BackendKind b : tavorin::testing::allBackends) {
        for (int kind : {1, 2}) {
            cases.push_back({b, kind, "garbage", "2026-12-08"});
            cases.push_back({b, kind, "2026-12-07", "2026-02-30"});
            // Two real dates in the right order; only the length of the period, thousands of
            // years, is wrong.
            cases.push_back({b, kind, "2026-12-07", "9999-12-31"});
            cases.push_back({b, kind, "0000-00-00", nullptr});
            // Also a real date, but the period is still open, so it would run from 1900 up to the
            // cut-off in 2026.
            cases.push_back({b, kind, "1900-01-01", nullptr});
            // An empty end date is not the same as none: it must be refused and not taken for a
            // period that still runs.
            cases.push_back({b, kind, "2026-12-07", ""});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Dates, BadRoomPeriod, ::testing::ValuesIn(badPeriods()));

} // namespace
