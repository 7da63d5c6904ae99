#include "consolidated/RoomCharging.h"
#include "component/Settings.h"
#include "component/StatementContext.h"
#include "component/clsSOA.h"
#include "consolidated/RecordingReportOutput.h"
#include "data/Connection.h"
#include "patient/FixtureDatabase.h"
#include "values/ComponentError.h"

#include <gtest/gtest.h>
#include <memory>

using namespace tavorin;
using tavorin::testing::FixtureBackend;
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
class RoomCharging : public ::testing::TestWithParam<FixtureBackend> {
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
        data::failNthDatabaseCall(0);
        setConsolidatedReportOutput(nullptr);
        db.reset();
        qunsetenv("TAVORIN_CLOCK");
        Settings::reload();
    }
    void admit(const QString& admissionNumber) {
        db->run(QStringLiteral("Billing"), QString::fromLatin1(admitted).arg(admissionNumber));
    }
    QString cutoff(const QString& admissionNumber) const {
        return db
            ->scalar(QStringLiteral("Billing"),
                     QStringLiteral("SELECT ChargeCutoff FROM tbPatient WHERE IdNum = '%1'")
                         .arg(admissionNumber))
            .toString();
    }
    QString roomDays(const QString& admissionNumber) const {
        const QVariantList days =
            db->row(QStringLiteral("Billing"),
                    QStringLiteral("SELECT COUNT(*), COALESCE(SUM(Amount), 0) FROM tbTransactions "
                                   "WHERE IdNum = '%1' AND RevenueID = 'RA'")
                        .arg(admissionNumber));
        return QStringLiteral("%1 days, %2")
            .arg(days.value(0).toInt())
            .arg(days.value(1).toDouble());
    }
    std::unique_ptr<FixtureDatabase> db;
};

TEST_P(RoomCharging, WithoutANoticeChargesUpToNow) {
    admit(QStringLiteral("A2"));
    RunAutomaticRoomCharging(QStringLiteral("A2"));
    EXPECT_EQ(cutoff(QStringLiteral("A2")), QStringLiteral("2026-12-10 14:20:00"));
    // 7, 8 and 9 December, and the day of a cut-off after noon.
    EXPECT_EQ(roomDays(QStringLiteral("A2")), QStringLiteral("4 days, 3200"));
}

TEST_P(RoomCharging, TheFirstOfSeveralNoticesIsTheCutoff) {
    admit(QStringLiteral("A2"));
    db->run(
        QStringLiteral("Station"),
        QStringLiteral("INSERT INTO tbNurseDischargeNotice(IdNum, NoticeDate, NurseName) VALUES "
                       "('A2', '2026-12-09 11:00:00', 'N1'), ('A2', '2026-12-10 16:00:00', 'N2'),"
                       "('A3', '2026-12-08 09:00:00', 'N3')"));
    RunAutomaticRoomCharging(QStringLiteral("A2"));
    EXPECT_EQ(cutoff(QStringLiteral("A2")), QStringLiteral("2026-12-09 11:00:00"));
    EXPECT_EQ(roomDays(QStringLiteral("A2")), QStringLiteral("2 days, 1600"));
}

TEST_P(RoomCharging, EveryRequestRunsAllThreeProceduresAgain) {
    admit(QStringLiteral("A2"));
    for (int request = 1; request <= 2; ++request) {
        const int before = data::databaseCallCount();
        RunAutomaticRoomCharging(QStringLiteral("A2"));
        // The notice read and the three procedures.
        EXPECT_EQ(data::databaseCallCount() - before, 4) << "request " << request;
        EXPECT_EQ(roomDays(QStringLiteral("A2")), QStringLiteral("4 days, 3200"))
            << "request " << request;
    }
}

TEST_P(RoomCharging, AFailingProcedureEndsTheRunAndKeepsWhatWasPosted) {
    admit(QStringLiteral("A2"));
    // The notice read, the discharge procedure, then the regular charges fail.
    data::failNthDatabaseCall(3);
    EXPECT_THROW(RunAutomaticRoomCharging(QStringLiteral("A2")), ComponentError);
    data::failNthDatabaseCall(0);
    EXPECT_EQ(cutoff(QStringLiteral("A2")), QStringLiteral("2026-12-10 14:20:00"));
    EXPECT_EQ(roomDays(QStringLiteral("A2")), QStringLiteral("1 days, 800"));
}

TEST_P(RoomCharging, AnOutpatientNumberSkipsItAndABlankInFrontDoesNot) {
    tavorin::testing::RecordingReportOutput recorder;
    setConsolidatedReportOutput(&recorder);
    admit(QStringLiteral("123B"));
    clsSOA soa;
    soa.setHospitalNumber(QStringLiteral("H2"));
    soa.ShowSOA(QStringLiteral("123B"));
    EXPECT_TRUE(context().IsOutpatient);
    EXPECT_EQ(cutoff(QStringLiteral("123B")), QString());
    EXPECT_EQ(roomDays(QStringLiteral("123B")), QStringLiteral("0 days, 0"));

    soa.ShowSOA(QStringLiteral(" 123B"));
    EXPECT_FALSE(context().IsOutpatient);
    EXPECT_EQ(cutoff(QStringLiteral("123B")), QStringLiteral("2026-12-10 14:20:00"));
    EXPECT_EQ(roomDays(QStringLiteral("123B")), QStringLiteral("4 days, 3200"));
}

INSTANTIATE_TEST_SUITE_P(Backends, RoomCharging,
                         ::testing::Values(FixtureBackend::Sqlite, FixtureBackend::Postgres,
                                           FixtureBackend::OdbcPostgres));

} // namespace
