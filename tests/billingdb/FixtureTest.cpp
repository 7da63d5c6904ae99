// The procedures' behaviour on small hand-written admissions: nulls kept, orders, kinds,
// the line store, room charging and the days of confinement.
#include "SqliteCatalog.h"
#include "support/TestDatabase.h"

#include "billingdb/Procedures.h"
#include "billingdb/Schema.h"
#include "billingdb/SqlScript.h"
#include "support/QtPrinters.h"
#include "values/ComponentError.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using tavorin::runSqlScript;
using tavorin::testing::EmbeddedFolder;

// Two patients: A1 discharged (with visit 1B), A2 still admitted, plus a visit T9 alone.
const char* const fixtureSql = R"(
INSERT INTO tbMaster (HospNum, LastName, FirstName, MiddleName, telnum, ContactName,
  ContactAddress, ContactTelNum, ContactRelation, SeniorCitizen, BirthDate, PatientStatus)
VALUES ('H1', 'Dela Cruz', 'Juan', 'Santos', '0917-111-2222', 'MARIA DELA CRUZ', 'QUEZON CITY',
  NULL, 'SPOUSE', 1, NULL, 'A');
INSERT INTO tbPatient (IdNum, HospNum, AdmissionKind, PatientName, Address, Company, AdmDate,
  AdmTime, DcrDate, DcrTime, RoomID, RoomRate, PatientType, MedicareType, HospPlan, OPDIdnum)
VALUES ('A1', 'H1', 1, 'DELA CRUZ, JUAN S.', 'QUEZON CITY', NULL, '2026-12-01', '08:30:00',
  '2026-12-04', '10:15:00', '301', 1500, 'P', NULL, 'S', '1B');
INSERT INTO tbPatient (IdNum, HospNum, AdmissionKind, PatientName, AdmDate, AdmTime, DcrDate,
  DcrTime, OPDIdnum)
VALUES ('1B', 'H1', 2, 'DELA CRUZ, JUAN S.', '2026-11-30', '22:00:00', '2026-11-30', '23:30:00',
  ' ');
INSERT INTO tbPatient (IdNum, HospNum, AdmissionKind, PatientName, AdmDate, AdmTime, RoomID,
  RoomRate, PatientType)
VALUES ('A2', 'H2', 1, 'REYES, ANA P.', '2026-12-01', '20:00:00', '205', 1500, 'S');
INSERT INTO tbPatient (IdNum, HospNum, AdmissionKind, PatientName, AdmDate, AdmTime, DcrDate,
  DcrTime)
VALUES ('T9', 'H9', 2, 'PEÑA, NIÑO', '2026-12-02', '09:00:00', '2026-12-02', '11:00:00');
INSERT INTO tbTransactions (IdNum, TransDate, TransTime, RevenueID, ItemID, ItemDesc, Quantity,
  Amount, DrCr, RefNum, UserID, SectionID)
VALUES
  ('A1', '2026-12-01', '08:00:00', 'MD', 'D001', 'PF - DR. JOSE REYES', NULL, 5000, 'P', 'PF-1', 'B1', NULL),
  ('A1', '2026-12-01', '00:00:00', 'RA', '301', 'ROOM & BOARD - 301', 1, 1500, 'D', 'RB-1', 'RC', NULL),
  ('A1', '2026-12-01', '10:00:00', 'PH', 'PH1', 'PARACETAMOL', 10, 55, 'D', 'CS-1', 'P1', NULL),
  ('A1', '2026-12-01', '09:00:00', 'LB', 'LB1', 'HISTOPATHOLOGY', 1, 2500, 'D', 'LB-1', 'M1', 'F'),
  ('A1', '2026-12-02', '07:00:00', 'XR', 'XR1', 'CHEST PA', 1, 450, 'D', 'XR-1', 'X1', NULL),
  ('A1', '2026-12-02', '09:00:00', 'PP', NULL, 'DEPOSIT', NULL, -5000, 'C', 'OR-1', 'C1', NULL),
  ('1B', '2026-11-30', '22:10:00', 'ER', 'ER1', 'ER FEE', 1, 500, 'D', 'ER-1', 'N1', NULL),
  ('T9', '2026-12-02', '09:30:00', 'LB', 'LB2', 'CBC', 1, 350, 'D', 'LB-2', 'M1', 'H');
INSERT INTO tbRoomPeriod (IdNum, PeriodKind, RoomID, Rate, FDate, FTime, TDate, TTime)
VALUES ('A2', 1, '205', 1500, '2026-12-01', '20:00:00', NULL, NULL),
       ('A2', 2, 'ICU-1', 2000, '2026-12-02', '06:00:00', '2026-12-04', '18:00:00'),
       ('A1', 1, '301', 1500, '2026-12-01', '08:30:00', '2026-12-04', '10:15:00');
INSERT INTO tbMSSSpecialArrangement (IdNum, isspecial, nc, remarks) VALUES ('A1', 0, NULL, NULL);
)";

// GoogleTest builds a new object of this class for each test, so the rows one test posts or
// deletes are not seen by the next.
class BillingFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // The order matters: the script needs existing tables, and the catalogue is opened last,
        // on a database that already holds the fixture rows.
        tavorin::createEmptyDatabase(m_db.path());
        runSqlScript(m_db.path(), u"Billing"_s, QString::fromUtf8(fixtureSql));
        m_catalog = std::make_unique<SqliteCatalog>(m_db.path());
    }
    // The database defaults to Billing. Some tests pass an empty name for the transaction
    // procedures, which must be found that way too.
    SqliteCatalog::Result call(const char* name, const QVariantList& params,
                               const char* database = "Billing") {
        return m_catalog->call(QLatin1String(database), QLatin1String(name), params);
    }
    QStringList column(const SqliteCatalog::Result& r, const QString& name) {
        // The name must match the column exactly. A name that is not found gives -1, which is out
        // of range as soon as there is a row to read.
        const int i = int(r.columns.indexOf(name));
        QStringList out;
        for (const QVariantList& row : r.rows) {
            // Null gets its own text so that an expected value can tell it from ''. No rows at all
            // give an empty list, a third outcome the tests rely on.
            out.append(row.at(i).isNull() ? u"<null>"_s : row.at(i).toString());
        }
        return out;
    }
    // For statements that return at least one row, such as SELECT COUNT; the first column of that
    // row is the result.
    int count(const QString& sql, const QVariantList& params = {}) {
        return m_catalog->query(sql, params).rows.at(0).at(0).toInt();
    }

    // Declared before the catalogue, and so destroyed after it: the database is let go before its
    // folder object.
    EmbeddedFolder m_db;
    // A pointer, because the catalogue can be opened only once SetUp has made the database.
    std::unique_ptr<SqliteCatalog> m_catalog;
};

TEST_F(BillingFixture, NullsStayNullWhereTheDataHasThem) {
    // The flag says whether the column must be null; the false case shows that a footer with a
    // text is not reported as null as well.
    struct Case {
        const char* procedure;
        QVariantList params;
        const char* column;
        bool null;
    };
    // The two A2 cases rest on its open period of kind 1: it has no TDate, and nothing has been
    // posted for it yet, so Amount is null and not 0.
    const Case cases[] = {
        {"sp_billing_search_inpatient_bill_footer", {"A1"}, "Footer3", true},
        {"sp_billing_search_inpatient_bill_footer", {"A1"}, "Footer1", false},
        {"sp_Billing_Get_PatientInformation", {"A1", 1}, "Company", true},
        {"sp_Billing_Search_Patient_Medicare_Type", {"A1"}, "medicaretype", true},
        {"sp_Pars_SearchTbMaster", {"H1", "", 1}, "BirthDate", true},
        {"sp_Pars_SearchTbMaster", {"H1", "", 1}, "Occupation", true},
        {"sp_Billing_Get_MSS_SpecialArrangementRemarks", {"A1"}, "nc", true},
        {"sp_billing_search_room_charges", {1, "A2"}, "TDate", true},
        {"sp_billing_search_room_charges", {1, "A2"}, "Amount", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.procedure) + " " + c.column);
        const auto r = call(c.procedure, c.params);
        // An assertion and not an expectation, because the next line reads row 0. It also checks
        // that A2's other period, of kind 2, is not returned.
        ASSERT_EQ(r.rows.size(), 1);
        EXPECT_EQ(r.rows.at(0).at(r.columns.indexOf(QLatin1String(c.column))).isNull(), c.null);
    }
    const auto tx = call("sp_Search_For_Patient_Transactions_In_Billing_Tables_With_Room_And_"
                         "Doctor_As_Least_Priority",
                         {"A1", "1"}, "");
    // Of A1's six lines, the doctor's fee PF-1 and the deposit OR-1 are stored without a quantity,
    // and they must not come back as 0.
    EXPECT_EQ(column(tx, u"Quantity"_s).count(u"<null>"_s), 2);
}

TEST_F(BillingFixture, PatientInformationGivesEmptyTextsWhereTheComponentNeedsValues) {
    // The component fails on a null in these columns, so an admitted patient reads as ''.
    const auto r = call("sp_Billing_Get_PatientInformation", {"A2", 1});
    // Stops here if the admission is missing, since the loop reads row 0.
    ASSERT_EQ(r.rows.size(), 1);
    // The fixture gives A2 no Address, DcrDate or DcrTime, so these three are null in the table
    // and are replaced by the procedure.
    for (const char* name : {"PatientName", "Address", "AdmDate", "AdmTime", "DcrDate", "DcrTime",
                             "RoomID", "RoomRate"}) {
        EXPECT_FALSE(r.rows.at(0).at(r.columns.indexOf(QLatin1String(name))).isNull()) << name;
    }
    // The column helper writes a null as <null>, so this passes only for a real empty text.
    EXPECT_EQ(column(r, u"DcrDate"_s), QStringList{""});
    // H1 is stored with a null ContactTelNum, which reads as '' here, while the contact's name
    // comes through unchanged.
    const auto kin = call("sp_Billing_Get_Patient_MasterData", {"H1"});
    EXPECT_EQ(column(kin, u"KinTelNum"_s), QStringList{""});
    EXPECT_EQ(column(kin, u"NearestKin"_s), QStringList{"MARIA DELA CRUZ"});
    // H2 appears on admission A2 but has no row in tbMaster, so the lookup finds nothing instead
    // of giving a row of blanks.
    EXPECT_TRUE(call("sp_Billing_Get_Patient_MasterData", {"H2"}).rows.isEmpty());
}

TEST_F(BillingFixture, TransactionProceduresChooseRowsAndOrderThem) {
    // The expected reference numbers are compared as a list, so each case checks the choice of
    // rows and their order together.
    struct Case {
        const char* procedure;
        QVariantList params;
        QStringList refs;
    };
    // On 12-01 the times alone would give RB-1 (00:00), PF-1 (08:00), LB-1 (09:00), CS-1 (10:00);
    // the expected order moves the room and then the doctor behind the other two. The date still
    // comes first, so XR-1 and OR-1 of 12-02 follow, and in the consolidated list ER-1 of 11-30
    // leads.
    const Case cases[] = {
        // Within a day: ordinary rows by time, then room, then the doctor.
        {"sp_Search_For_Patient_Transactions_In_Billing_Tables_With_Room_And_Doctor_As_Least_"
         "Priority",
         {"A1", "1"},
         {"LB-1", "CS-1", "RB-1", "PF-1", "XR-1", "OR-1"}},
        // The kind must match the admission.
        {"sp_Search_For_Patient_Transactions_In_Billing_Tables_With_Room_And_Doctor_As_Least_"
         "Priority",
         {"A1", "2"},
         {}},
        {"sp_Search_For_Patient_Transactions_In_Billing_Tables_With_Room_And_Doctor_As_Least_"
         "Priority",
         {"T9", "2"},
         {"LB-2"}},
        {"sp_Search_For_Patient_Transactions_In_Billing_Tables_Detailed_Consolidated",
         {"A1", "1B"},
         {"ER-1", "LB-1", "CS-1", "RB-1", "PF-1", "XR-1", "OR-1"}},
        {"sp_Search_For_Patient_Transactions_Specific_Department",
         {"A1", "LABORATORY", "1"},
         {"LB-1"}},
        {"sp_Search_For_Patient_Transactions_Specific_Department",
         {"A1", "RADIOLOGY", "1"},
         {"XR-1"}},
        {"sp_Search_For_Patient_Transactions_Specific_Department", {"A1", "RADIOLOGY", "2"}, {}},
    };
    for (const Case& c : cases) {
        // The second parameter is added to the trace because several cases call the same procedure
        // and differ only there.
        SCOPED_TRACE(c.procedure + (" " + c.params.at(1).toString().toStdString()));
        EXPECT_EQ(column(call(c.procedure, c.params, ""), u"RefNum"_s), c.refs);
    }
    // The stored line holds only the code LB, so the department's name and its D must come from a
    // lookup, while section F and user M1 are the line's own values.
    const auto lb = call("sp_Search_For_Patient_Transactions_Specific_Department",
                         {"A1", "LABORATORY", "1"}, "");
    EXPECT_EQ(column(lb, u"RevenueName"_s), QStringList{"LABORATORY"});
    EXPECT_EQ(column(lb, u"RevenueDrcr"_s), QStringList{"D"});
    EXPECT_EQ(column(lb, u"SectionID"_s), QStringList{"F"});
    EXPECT_EQ(column(lb, u"UserId"_s), QStringList{"M1"});

    // Only the number of rows is checked for this pair: six lines of A1, and seven once ER-1 of
    // visit 1B is added.
    EXPECT_EQ(call("sp_billing_search_for_patient_transactions_Corvane", {"A1", ""}).rows.size(),
              6);
    EXPECT_EQ(call("sp_billing_search_for_patient_transactions_Corvane_Consolidated", {"A1", "1B"})
                  .rows.size(),
              7);
}

TEST_F(BillingFixture, OneValueLookupsFindTheirAdmission) {
    // An empty list of values means that no row may come back, whereas a list holding <null> means
    // one row with a null in that column.
    struct Case {
        const char* procedure;
        QVariantList params;
        const char* column;
        QStringList values;
    };
    // For A2 a missing plan still gives a row, but a missing or blank visit number gives none.
    // Admission numbers match by case, so a2 finds nothing. In sp_Pars_SearchTbMaster the last
    // parameter picks the key: with 1 the hospital number is used, with 0 the name, where 'dela
    // cruz, j' finds Dela Cruz, Juan whatever the case.
    const Case cases[] = {
        {"sp_Billing_Search_Matching_OPDNumber_At_TbPatient", {"A1"}, "OPDIdnum", {"1B"}},
        {"sp_Billing_Search_Matching_OPDNumber_At_TbPatient", {"1B"}, "OPDIdnum", {}}, // blank
        {"sp_Billing_Search_Matching_OPDNumber_At_TbPatient", {"A2"}, "OPDIdnum", {}}, // null
        {"sp_Billing_Get_Patient_Classification", {"A2"}, "PatientType", {"S"}},
        {"sp_Billing_Get_Patient_Classification", {"a2"}, "PatientType", {}},
        {"sp_Billing_Get_Hospitalization_Plan", {"A1"}, "hospplan", {"S"}},
        {"sp_Billing_Get_Hospitalization_Plan", {"A2"}, "hospplan", {"<null>"}},
        {"sp_Billing_Get_PatientInformation", {"T9", 2}, "PatientName", {"PEÑA, NIÑO"}},
        {"sp_Billing_Get_PatientInformation", {"T9", 1}, "PatientName", {}},
        {"sp_billing_search_inpatient_bill_footer", {"T9"}, "Footer1", {}},
        {"sp_Pars_SearchTbMaster", {"H1", "", 1}, "LastName", {"Dela Cruz"}},
        {"sp_Pars_SearchTbMaster", {"H2", "", 1}, "LastName", {}},
        {"sp_Pars_SearchTbMaster", {"", "dela cruz, j", 0}, "HospNum", {"H1"}},
        {"sp_Pars_SearchTbMaster", {"H1", "", 0}, "HospNum", {}},
        {"sp_billing_search_billing_officials", {}, "Chief", {"Ricardo T. Villanueva"}},
    };
    for (const Case& c : cases) {
        // The officials lookup takes no parameters, so reading the first one without this test
        // would be out of range.
        SCOPED_TRACE(std::string(c.procedure) + " " +
                     (c.params.isEmpty() ? "" : c.params.at(0).toString().toStdString()));
        EXPECT_EQ(column(call(c.procedure, c.params), QLatin1String(c.column)), c.values);
    }
}

TEST_F(BillingFixture, LineStoreAddsInOrderAndDeletesOneUser) {
    // The backquote in the text must come back unchanged. U1 and U2 both pass 2, and neither line
    // may replace the other.
    call("sp_billing_soa_add_line", {"PATIENT`S STATEMENT", 2, "U1"});
    call("sp_billing_soa_add_line", {"second", 3, "U1"});
    call("sp_billing_soa_add_line", {"other user", 2, "U2"});
    // The table is read directly, so the check does not depend on another procedure; the same
    // statement serves both users through its parameter.
    const QString lines =
        u"SELECT LineText FROM Billing.tbBillSOALines WHERE UserID = ? ORDER BY LineNo"_s;
    EXPECT_EQ(column(m_catalog->query(lines, {"U1"}), u"LineText"_s),
              (QStringList{"PATIENT`S STATEMENT", "second"}));
    // The user is the only key of the deletion, so all of U1's lines go at once and U2's must
    // remain.
    call("sp_billing_soa_delete_lines", {"U1"});
    EXPECT_TRUE(m_catalog->query(lines, {"U1"}).rows.isEmpty());
    EXPECT_EQ(column(m_catalog->query(lines, {"U2"}), u"LineText"_s), QStringList{"other user"});
}

TEST_F(BillingFixture, RoomChargingPostsDueDaysOnceUpToTheCutoff) {
    // The cut-off is a variant because the cases pass it as a QDateTime, as text with a space and
    // as text with a T, and each form must be understood.
    struct Case {
        const char* what;
        QVariant cutoff;
        QStringList regularDays;
        QStringList maintainedDays;
    };
    // A2's regular period starts on 12-01 and is open, so the cut-off ends it: 12-04 at 10:00
    // charges three days and at 14:30 four. At 12:00:30 it still charges three, so half a minute
    // after twelve is not yet past noon. The maintained period closes on 12-04 at 18:00 and is
    // charged for 12-02 and 12-03 only, so the noon rule is not applied to its end.
    const Case cases[] = {
        {"morning cut-off",
         QDateTime(QDate(2026, 12, 4), QTime(10, 0)),
         {"2026-12-01", "2026-12-02", "2026-12-03"},
         {"2026-12-02", "2026-12-03"}},
        // Past noon the cut-off day is charged too.
        {"afternoon cut-off",
         u"2026-12-04 14:30:00"_s,
         {"2026-12-01", "2026-12-02", "2026-12-03", "2026-12-04"},
         {"2026-12-02", "2026-12-03"}},
        {"noon exactly",
         u"2026-12-04T12:00:30"_s,
         {"2026-12-01", "2026-12-02", "2026-12-03"},
         {"2026-12-02", "2026-12-03"}},
        // A closed period is charged to its end, whatever the cut-off.
        {"admission day", u"2026-12-01 23:00:00"_s, {"2026-12-01"}, {"2026-12-02", "2026-12-03"}},
    };
    // The join through PeriodID picks out the lines that room charging posted and lets the two
    // kinds be checked apart: 1 is the regular period, 2 the maintained one.
    const QString days =
        u"SELECT TransDate FROM Billing.tbTransactions t JOIN Billing.tbRoomPeriod p "
        u"ON p.PeriodID = t.PeriodID WHERE t.IdNum = 'A2' AND p.PeriodKind = ? ORDER BY TransDate"_s;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Days posted by the case before would otherwise stay and hide a day that this case fails
        // to post. The fixture has no lines of its own for A2, so nothing else is lost.
        m_catalog->query(u"DELETE FROM Billing.tbTransactions WHERE IdNum = 'A2'"_s);
        for (int run = 0; run < 2; ++run) { // a second run posts nothing more
            // The cut-off has to be stored before the two charging calls, since it decides how far
            // the open period is charged.
            call("sp_Billing_Automatic_RoomCharging_PatientForDischarge", {c.cutoff, "A2"});
            call("sp_Billing_RoomCharges_Regular", {"A2"});
            call("sp_Billing_RoomCharges_Maintained", {"A2"});
        }
        // A day posted twice would appear twice in this list, so the comparison also proves that
        // the second run added nothing.
        EXPECT_EQ(column(m_catalog->query(days, {1}), u"TransDate"_s), c.regularDays);
        EXPECT_EQ(column(m_catalog->query(days, {2}), u"TransDate"_s), c.maintainedDays);
    }
    // The listing shows ten characters of a reference: the posted days stay apart in them.
    const QStringList refs =
        column(m_catalog->query(u"SELECT RefNum FROM Billing.tbTransactions WHERE IdNum = "
                                u"'A2' ORDER BY PeriodID, TransDate"_s),
               u"RefNum"_s);
    // These are the lines left by the last case, one regular day and two maintained days. RB1-1201
    // is made of the period's number 1 and the date 12-01, which takes eight characters and stays
    // different for each period and day.
    EXPECT_EQ(refs, QStringList({"RB1-1201", "RB2-1202", "RB2-1203"}));
    // The totals come from the posted lines: one day at 1500 gives 1500, where the same call gives
    // a null Amount before any charging.
    const auto periods = call("sp_billing_search_room_charges", {1, "A2"});
    EXPECT_EQ(column(periods, u"days"_s), QStringList{"1"});
    EXPECT_EQ(column(periods, u"Amount"_s), QStringList{"1500"});
    EXPECT_EQ(column(periods, u"Room"_s), QStringList{"205"});
}

TEST_F(BillingFixture, RoomChargingLeavesDischargedPatientsCutoffAlone) {
    // A1 was discharged on 12-04, so this later cut-off must be ignored and not stored.
    call("sp_Billing_Automatic_RoomCharging_PatientForDischarge", {"2026-12-10 15:00:00", "A1"});
    call("sp_Billing_RoomCharges_Regular", {"A1"});
    // Counts over all patients, so it would also notice a cut-off written to the wrong admission.
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM Billing.tbPatient WHERE ChargeCutoff IS NOT NULL"_s), 0);
    // The closed period is charged to the day before discharge, nothing past it.
    EXPECT_EQ(column(m_catalog->query(
                         u"SELECT TransDate FROM Billing.tbTransactions WHERE PeriodID IS NOT NULL "
                         u"ORDER BY TransDate"_s),
                     u"TransDate"_s),
              (QStringList{"2026-12-01", "2026-12-02", "2026-12-03"}));
    // Three posted days at 1500 make 4500. The hand-written room line RB-1 has no period, so it
    // neither stops 12-01 from being posted nor adds to the amount. TDate is the end of the stay,
    // a day later than the last one charged.
    const auto periods = call("sp_billing_search_room_charges", {1, "A1"});
    EXPECT_EQ(column(periods, u"days"_s), QStringList{"3"});
    EXPECT_EQ(column(periods, u"Amount"_s), QStringList{"4500"});
    EXPECT_EQ(column(periods, u"TDate"_s), QStringList{"2026-12-04"});
    // Parameters go by position: the kind first.
    EXPECT_TRUE(call("sp_billing_search_room_charges", {"A1", 1}).rows.isEmpty());
}

TEST_F(BillingFixture, DaysConfinedCountsWholeDays) {
    // These rows are added while the fixture's catalogue is already open, and the calls below must
    // see them.
    runSqlScript(m_db.path(), u"Billing"_s,
                 u"INSERT INTO tbPatient (IdNum, HospNum, AdmissionKind, PatientName, "
                 u"AdmDate, AdmTime, DcrDate, DcrTime) VALUES ('A3', 'H3', 1, 'X', "
                 u"'2026-12-05', '23:00:00', '2026-12-05', '23:50:00'), "
                 u"('A4', 'H4', 1, 'Y', '2026-11-28', '10:00:00', '', '')"_s);
    struct Case {
        const char* adm;
        QStringList days;
    };
    // An outpatient visit gives a row with 0, while the unknown number ZZ gives no row, so a
    // caller can tell the two apart.
    const Case cases[] = {
        {"A1", {"3"}}, // 12-01 to 12-04
        {"A3", {"1"}}, // in and out the same day still counts one
        {"T9", {"0"}}, // an outpatient visit
        {"A2", {"1"}}, // admitted and never charged: the admission day
        {"A4", {"1"}}, // discharge date written as '' reads as not discharged
        {"ZZ", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.adm);
        EXPECT_EQ(
            column(call("sp_Billing_Get_TotalNumber_of_DaysConfined", {c.adm}), u"daysconfined"_s),
            c.days);
    }
    // With a cut-off stored, the stay of a patient not yet discharged is counted up to it: 12-01
    // to 12-06 is five days. No room day has been posted in this test, so the result is not a
    // count of charges.
    call("sp_Billing_Automatic_RoomCharging_PatientForDischarge", {"2026-12-06 08:00:00", "A2"});
    EXPECT_EQ(column(call("sp_Billing_Get_TotalNumber_of_DaysConfined", {"A2"}), u"daysconfined"_s),
              QStringList{"5"});
}

TEST(BillingDatabaseErrors, RefuseToOverwriteAndNameTheFailingStatement) {
    EmbeddedFolder db;
    tavorin::createEmptyDatabase(db.path());
    // FAIL returns from the test, so the code below runs only if the second creation threw. An
    // exception of another type is not caught here and fails the test as well.
    try {
        tavorin::createEmptyDatabase(db.path());
        FAIL() << "an existing database was overwritten";
    } catch (const tavorin::ComponentError& e) {
        EXPECT_TRUE(e.description().contains(u"already exists"_s)) << e.what();
    }
    try {
        // The first INSERT is valid and has a semicolon inside its text, so the script gets past
        // it and fails at the second, whose table does not exist. The error must name both the
        // database file and that table.
        runSqlScript(db.path(), u"Billing"_s,
                     u"INSERT INTO tbBillSOALines (UserID, LineNo, LineText) "
                     u"VALUES ('U', 2, 'a;b'); INSERT INTO tbNoSuchTable VALUES (1)"_s);
        FAIL() << "a bad script ran";
    } catch (const tavorin::ComponentError& e) {
        EXPECT_TRUE(e.description().contains(u"Billing.sqlite"_s)) << e.what();
        EXPECT_TRUE(e.description().contains(u"tbNoSuchTable"_s)) << e.what();
    }
    // The whole script is undone.
    SqliteCatalog catalog(db.path());
    // The first INSERT had already succeeded when the second failed, so a count of 0 shows that it
    // was rolled back with it.
    EXPECT_EQ(
        catalog.query(u"SELECT COUNT(*) FROM Billing.tbBillSOALines"_s).rows.at(0).at(0).toInt(),
        0);
    // An unknown database name must be refused, even though the statement itself would run
    // anywhere.
    EXPECT_THROW(runSqlScript(db.path(), u"Nowhere"_s, u"SELECT 1"_s), tavorin::ComponentError);
    EmbeddedFolder other;
    // SQLite creates a missing file when it opens one by default, so running a script in a folder
    // without databases has to be refused explicitly.
    EXPECT_THROW(runSqlScript(other.path(), u"Billing"_s, u"SELECT 1"_s), tavorin::ComponentError);
    tavorin::GeneratorOptions bad;
    bad.transactionsPerAdmission = 0;
    EXPECT_THROW(tavorin::createDemoDatabase(other.path(), bad), tavorin::ComponentError);
    // Neither the refused script nor the refused options may leave a file behind, so both must be
    // rejected before anything is written.
    EXPECT_TRUE(QDir(other.path()).isEmpty());
}

TEST(BillingSqlScript, SplitsAtTheSemicolonsThatEndStatements) {
    struct Case {
        const char* script;
        QStringList statements;
    };
    // The cases cover what can hide a semicolon: a quoted text with a doubled quote, a line
    // comment and a body between $body$ marks. A parameter such as $1 must not be taken for the
    // start of such a body, or the rest of the script would become one statement. Pieces holding
    // nothing but blanks are dropped.
    const Case cases[] = {
        {"SELECT 1; SELECT 2;", {"SELECT 1", "SELECT 2"}},
        {"INSERT INTO t VALUES ('a;b', 'it''s;');", {"INSERT INTO t VALUES ('a;b', 'it''s;')"}},
        {"-- a comment; still a comment\nSELECT 1", {"-- a comment; still a comment\nSELECT 1"}},
        {"CREATE FUNCTION f() RETURNS void LANGUAGE sql AS $body$ DELETE FROM a; DELETE FROM b; "
         "$body$; SELECT 3",
         {"CREATE FUNCTION f() RETURNS void LANGUAGE sql AS $body$ DELETE FROM a; DELETE FROM b; "
          "$body$",
          "SELECT 3"}},
        {"SELECT $1; SELECT 2", {"SELECT $1", "SELECT 2"}},
        {" ;; \n", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tavorin::splitSqlStatements(QString::fromUtf8(c.script)), c.statements)
            << c.script;
    }
}

TEST(BillingSchemaDocument, ItsFixtureExampleRuns) {
    // Other modules' tests copy this example, so it must stay true.
    QFile doc(QStringLiteral(BILLINGDB_SCHEMA_DOCUMENT));
    ASSERT_TRUE(doc.open(QIODevice::ReadOnly)) << doc.fileName().toStdString();
    const QString text = QString::fromUtf8(doc.readAll());
    // Takes the first SQL block of the document, so the example has to stay ahead of any other.
    const qsizetype start = text.indexOf(u"```sql\n"_s);
    ASSERT_GE(start, 0);
    // The opening mark with its line end is 7 characters long. The search starts behind it, since
    // it would otherwise find the opening mark itself and give an empty example.
    const qsizetype end = text.indexOf(u"```"_s, start + 7);
    const QString example = text.mid(start + 7, end - start - 7);
    EmbeddedFolder db;
    // The database has no fixture rows, so the example must insert everything it needs by itself.
    tavorin::createEmptyDatabase(db.path());
    runSqlScript(db.path(), u"Billing"_s, example);
    SqliteCatalog catalog(db.path());
    // This ties the example to its content: an admission A1 of kind 1 with exactly one
    // transaction, whose revenue code resolves to LABORATORY.
    const auto rows = catalog.call(QString(),
                                   u"sp_Search_For_Patient_Transactions_In_Billing_"
                                   u"Tables_With_Room_And_Doctor_As_Least_Priority"_s,
                                   {u"A1"_s, u"1"_s});
    ASSERT_EQ(rows.rows.size(), 1);
    EXPECT_EQ(rows.rows.at(0).at(rows.columns.indexOf(u"RevenueName"_s)).toString(),
              u"LABORATORY"_s);
}

TEST(BillingSchemaDocument, DescribesEveryTableAndColumn) {
    QFile doc(QStringLiteral(BILLINGDB_SCHEMA_DOCUMENT));
    ASSERT_TRUE(doc.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(doc.readAll());
    for (const auto& table : tavorin::billingTables()) {
        // The heading must be written exactly so, with the database and the table in one pair of
        // backquotes.
        const QString heading = u"### `%1.%2`"_s.arg(table.database, table.name);
        const qsizetype at = text.indexOf(heading);
        ASSERT_GE(at, 0) << heading.toStdString();
        // The search is limited to the table's own section, so a column of the same name under
        // another table does not count. The last table has no heading after it, and a length of -1
        // then takes the rest of the text.
        const qsizetype next = text.indexOf(u"\n### "_s, at + 1);
        const QString section = text.mid(at, next < 0 ? -1 : next - at);
        for (const auto& column : table.columns) {
            // The name has to fill a table cell with one space on each side; a mention in running
            // text is not enough.
            EXPECT_TRUE(section.contains(u"| `%1` |"_s.arg(column.name)))
                << heading.toStdString() << " " << column.name.toStdString();
        }
    }
}

TEST(BillingSchemaDocument, DescribesEveryProcedureWithItsColumns) {
    QFile doc(QStringLiteral(BILLINGDB_SCHEMA_DOCUMENT));
    ASSERT_TRUE(doc.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(doc.readAll());
    for (const auto& procedure : tavorin::billingProcedures()) {
        // Looks for a cell holding just the procedure's name, so a name that is the beginning of a
        // longer one does not match the longer one's row.
        const QString row = u"| `%1` |"_s.arg(procedure.name);
        const qsizetype at = text.indexOf(row);
        ASSERT_GE(at, 0) << procedure.name.toStdString();
        // Only this one line is read, so a procedure's result columns must be listed on the same
        // line as its name.
        const qsizetype end = text.indexOf(u'\n', at);
        const QString line = text.mid(at, end < 0 ? -1 : end - at);
        // A row may refer to the columns of another procedure instead of repeating them. These
        // three wordings mark such a row, and its columns are then not checked one by one.
        const bool sharedColumns = line.contains(u"the same"_s) ||
                                   line.contains(u"transaction columns"_s) ||
                                   line.contains(u"as `..."_s);
        for (const auto& column : procedure.result) {
            if (!sharedColumns) {
                // The bill footer's row may give its columns as a range, which is accepted in
                // place of the single names.
                EXPECT_TRUE(line.contains(u"`%1`"_s.arg(column.name)) ||
                            line.contains(u"`Footer1`..`Footer4`"_s))
                    << procedure.name.toStdString() << " " << column.name.toStdString();
            }
        }
    }
}

} // namespace
