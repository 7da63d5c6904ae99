/*
 * Checks the patient lookups: loading a patient into context(), checking who owns an admission,
 * and the small queries for classification, Medicare type, plan, remarks and officials. The
 * fixture opens a billing database, adds two admissions of one patient and resets the shared
 * patient information. A test then changes a row or replaces a procedure, calls a lookup and
 * compares the result, the error or the notice. PatientLookups runs on each backend, while the
 * tests that replace procedures in the embedded catalog use SQLite alone. After each test the
 * shared recordset must be closed.
 */
#include "patient/PatientLookups.h"
#include "context/StatementContext.h"
#include "data/Recordset.h"
#include "support/FixtureDatabase.h"
#include "values/ComponentError.h"
#include "values/ProcessHooks.h"

#include <gtest/gtest.h>
#include <memory>

using namespace Qt::StringLiterals;

using namespace tavorin;
using tavorin::testing::BackendKind;
using tavorin::testing::FixtureDatabase;

namespace {

// Both admissions belong to H1: A1 is of kind 1 and 123B of kind 2. The odd values matter to tests
// below: A1 has no company, so a null there must load as empty, and its OPDIdnum is padded and in
// lower case to show normalization. 123B leaves the Medicare type, the plan and the OPD number
// null.
const char* const patientRows =
    "INSERT INTO tbMaster(HospNum, LastName, FirstName, telnum, ContactName, ContactAddress, "
    "ContactTelNum, ContactRelation, PatientStatus) VALUES ('H1', 'Dela Cruz', 'Juan', "
    "'8123-4567', 'Maria Dela Cruz', 'Quezon City', '0917-555-0101', 'WIFE', 'A');"
    "INSERT INTO tbPatient(IdNum, HospNum, AdmissionKind, PatientName, Address, Company, AdmDate, "
    "AdmTime, DcrDate, DcrTime, RoomID, RoomRate, PatientType, MedicareType, HospPlan, OPDIdnum) "
    "VALUES ('A1', 'H1', 1, 'DELA CRUZ, JUAN S.', 'San Roque, Quezon City', NULL, '2026-12-01', "
    "'08:30:00', '2026-12-04', '10:15:00', '301', 1500, 'S', 'SM', 'S', ' t000456 '),"
    "('123B', 'H1', 2, 'DELA CRUZ, JUAN S.', 'San Roque', 'ACME CORP.', '2026-11-20', "
    "'13:00:00', '2026-11-20', '15:00:00', 'ER', 0, 'P', NULL, NULL, NULL)";

// Holds the steps common to the suites; each derived fixture only chooses the backend in its
// SetUp.
class LookupFixture : public ::testing::Test {
protected:
    // Must be the last step of SetUp. GTEST_SKIP returns from this function only, and GoogleTest
    // then leaves out the test body because the skip happened during SetUp.
    void open(BackendKind backend) {
        // The patient information lives in context() and outlasts a test, so it is emptied here.
        // Tests that expect an untouched field to be empty depend on this.
        context().patientInformation = PatientInformation();
        db = std::make_unique<FixtureDatabase>(backend);
        if (!db->skipReason().isEmpty()) {
            GTEST_SKIP() << db->skipReason().toStdString();
        }
        db->run(u"Billing"_s, QString::fromLatin1(patientRows));
    }
    void TearDown() override {
        // Checked before the database goes away, and also after tests in which a lookup threw, so
        // an error path must close the recordset too.
        EXPECT_FALSE(context().sharedRecordset().isOpen()) << "a lookup left SharedRecordset open";
        db.reset();
    }
    std::unique_ptr<FixtureDatabase> db;
};

// The lookups against the reference procedures, on the embedded backend and on PostgreSQL.
class PatientLookups : public LookupFixture, public ::testing::WithParamInterface<BackendKind> {
protected:
    // The parameter is the backend, so each TEST_P of this suite runs once for each one that
    // everyBackend() gives.
    void SetUp() override { open(GetParam()); }
};

// Cases that put procedures of their own into the embedded catalog.
class PatientLookupsEmbedded : public LookupFixture {
protected:
    void SetUp() override { open(BackendKind::Sqlite); }
};

TEST_P(PatientLookups, LoadFillsEveryFieldFromBothProcedures) {
    // The phone number and the relative's details come from the tbMaster row, the rest from the
    // tbPatient row of A1.
    LoadPatientInformation(u"H1"_s, u"A1"_s);
    const PatientInformation& p = context().patientInformation;
    EXPECT_EQ(p.PatientName, u"DELA CRUZ, JUAN S."_s);
    // Company is null in the row and loads as an empty text. Other columns do not allow this: a
    // null in them fails the load, as nullCases shows.
    EXPECT_EQ(p.Company, QString());
    EXPECT_EQ(p.Address, u"San Roque, Quezon City"_s);
    EXPECT_EQ(p.telnum, u"8123-4567"_s);
    EXPECT_EQ(p.Classification, u"SERVICE"_s);
    EXPECT_EQ(p.NearestKin, u"Maria Dela Cruz"_s);
    EXPECT_EQ(p.KinRelation, u"WIFE"_s);
    EXPECT_EQ(p.KinAddress, u"Quezon City"_s);
    EXPECT_EQ(p.KinTelNum, u"0917-555-0101"_s);
    EXPECT_EQ(p.AdmDate, u"2026-12-01"_s);
    EXPECT_EQ(p.AdmTime, u"08:30:00"_s);
    EXPECT_EQ(p.DcrDate, u"2026-12-04"_s);
    EXPECT_EQ(p.DcrTime, u"10:15:00"_s);
    EXPECT_EQ(p.RoomID, u"301"_s);
    EXPECT_EQ(p.RoomRate, 1500.0);
}

TEST_P(PatientLookups, AHospitalNumberWithoutAMasterRowLeavesTheRelativesEmpty) {
    LoadPatientInformation(u"H1"_s, u"A1"_s);
    // Makes sure there is something to leave behind; without it the empty fields below would prove
    // nothing.
    ASSERT_EQ(context().patientInformation.NearestKin, u"Maria Dela Cruz"_s);
    // The next patient has no master row: nothing of the first one's relative stays.
    LoadPatientInformation(u"H9"_s, u"123B"_s);
    const PatientInformation& p = context().patientInformation;
    EXPECT_EQ(p.telnum, QString());
    EXPECT_EQ(p.NearestKin, QString());
    EXPECT_EQ(p.KinRelation, QString());
    EXPECT_EQ(p.KinAddress, QString());
    EXPECT_EQ(p.KinTelNum, QString());
    // The patient part loads although 123B belongs to H1 and not to H9. LoadPatientInformation
    // does not compare the owner; that is left to checkAdmissionOwner.
    EXPECT_EQ(p.Company, u"ACME CORP."_s);
    EXPECT_EQ(p.Classification, u"PAY"_s);
}

// An admission the database does not know is an error naming it, whatever was loaded
// before; a number of the wrong kind (an inpatient number asked as outpatient) is one too.
TEST_P(PatientLookups, AnUnknownAdmissionIsAnErrorNamingIt) {
    // "a1" and "A1 " would match A1 once trimmed and upper-cased, so their refusal shows that the
    // load looks for the number exactly as given.
    for (const char* number : {"A999999", "a1", "A1 ", "123B-X", ""}) {
        // A good load comes before each bad number, so values left in context() cannot pass for a
        // result.
        LoadPatientInformation(u"H1"_s, u"A1"_s);
        try {
            LoadPatientInformation(u"H1"_s, QString::fromLatin1(number));
            ADD_FAILURE() << "admission \"" << number << "\" was loaded";
        } catch (const ComponentError& e) {
            EXPECT_EQ(e.number(), 3021) << number;
            // The message repeats the number unchanged, with its blanks and its case.
            EXPECT_TRUE(
                e.description().contains(u"No admission %1 in"_s.arg(QString::fromLatin1(number))))
                << e.description().toStdString();
        }
    }
}

// The check a front-end asks for before a build, on every backend: the admission exactly
// as given, of this hospital number; a number that differs only in case or blanks is
// suggested, another patient's number is not shown.
TEST_P(PatientLookups, TheAdmissionMustBeKnownAndOfTheHospitalNumber) {
    EXPECT_NO_THROW(checkAdmissionOwner(u"H1"_s, u"A1"_s));
    EXPECT_NO_THROW(checkAdmissionOwner(u"H1"_s, u"123B"_s));
    // A second patient with an admission is needed to tell "not known" from "known, but someone
    // else's".
    db->run(u"Billing"_s, u"INSERT INTO tbMaster(HospNum, LastName, FirstName) VALUES ('H2', "
                          u"'Reyes', 'Ana'); INSERT INTO tbPatient(IdNum, HospNum, "
                          u"AdmissionKind, PatientName, AdmDate, AdmTime) VALUES ('A2', 'H2', 1, "
                          u"'REYES, ANA', '2026-12-05', '09:00:00')"_s);
    // A near miss is quoted and gets a suggestion: "123 b" leads to 123B, so blanks inside the
    // number are ignored as well. The hospital number is treated the same way, as "h1" shows. The
    // last two rows cross the patients, and there the message repeats only what the caller gave
    // and does not name the real owner.
    const struct {
        const char* hospitalNumber;
        const char* admission;
        const char* message;
    } refused[] = {
        {"H1", "A9", "No admission A9 in the billing database."},
        {"H1", "a1", "No admission \"a1\" in the billing database; did you mean A1?"},
        {"H1", " A1", "No admission \" A1\" in the billing database; did you mean A1?"},
        {"H1", "123 b", "No admission \"123 b\" in the billing database; did you mean 123B?"},
        {"h1", "A1", "Admission A1 does not belong to hospital number \"h1\"; did you mean H1?"},
        {"H2", "A1", "Admission A1 does not belong to hospital number H2."},
        {"H1", "A2", "Admission A2 does not belong to hospital number H1."},
    };
    for (const auto& c : refused) {
        try {
            checkAdmissionOwner(QString::fromLatin1(c.hospitalNumber),
                                QString::fromLatin1(c.admission));
            ADD_FAILURE() << c.hospitalNumber << " / " << c.admission << " passed";
        } catch (const ComponentError& e) {
            EXPECT_EQ(e.number(), 3021);
            EXPECT_EQ(e.description(), QString::fromLatin1(c.message));
        }
    }
}

// The notices the component shows while it lives.
struct NoticeRecorder {
    // The installed function keeps a pointer to this object, so the recorder must stay where it
    // was built.
    NoticeRecorder() {
        hooks::notification().install([this](const QString& text, const QString& title) {
            // Title and text are joined, so a notice titled "Warning" begins with "Warning: ", as
            // uncheckedA1 does.
            notices << title + u": "_s + text;
        });
    }
    // An empty hook replaces the recording one before notices is destroyed; a later notice would
    // otherwise write into a dead object.
    ~NoticeRecorder() { hooks::notification().install({}); }
    QStringList notices;
};

// The full expected notice, with its title in front. It holds the admission number A1, so it fits
// only a check of that admission.
const char* const uncheckedA1 =
    "Warning: The owner of admission A1 could not be checked: the billing database has no "
    "Billing..sp_billing_admission_owner, so the statement is built unchecked; add the "
    "admission-owner check with the SQL in billingdb/SCHEMA.md, \"Extensions\"";

// A billing database that holds the call contract alone has no owner procedure: the check
// cannot refuse another patient's number there, says so in one notice naming what to add,
// and lets the statement go on. A function of that name in another schema is not it. The
// contract's own refusal of an unknown admission stays.
TEST_P(PatientLookups, WithoutTheOwnerProcedureTheCheckWarnsAndTheStatementGoesOn) {
    db->dropProcedure(u"Billing"_s, u"sp_billing_admission_owner"_s);
    // A decoy of the same name in the default database, which names H2 as the owner of A1. Had the
    // check used it, the call for H2 below would pass without a word, so the notice proves that it
    // was not consulted.
    db->defineProcedure(db->defaultDatabase(), u"sp_billing_admission_owner"_s,
                        {u"SELECT 'A1' AS IdNum, 'H2' AS HospNum"_s},
                        u"CREATE FUNCTION public.sp_billing_admission_owner(text) "
                        u"RETURNS TABLE(\"IdNum\" text, \"HospNum\" text) "
                        u"LANGUAGE sql AS $$ SELECT 'A1', 'H2' $$"_s);
    NoticeRecorder recorder;
    EXPECT_NO_THROW(checkAdmissionOwner(u"H2"_s, u"A1"_s));
    // Comparing the whole list also proves that there was exactly one notice.
    EXPECT_EQ(recorder.notices, QStringList{QString::fromLatin1(uncheckedA1)});
    // A1 belongs to H1, yet the load for H2 succeeds, because without the procedure nothing
    // compares the owner.
    EXPECT_NO_THROW(LoadPatientInformation(u"H2"_s, u"A1"_s));
    try {
        // An unknown admission is still refused here, since that error comes from the load and not
        // from the owner check.
        LoadPatientInformation(u"H1"_s, u"A9"_s);
        ADD_FAILURE() << "an unknown admission was loaded";
    } catch (const ComponentError& e) {
        EXPECT_EQ(e.number(), 3021);
    }
}

// Only a procedure that is not there is a missing extension: one that is there and fails
// is the failure it is, and the check does not pass on it.
TEST_F(PatientLookupsEmbedded, AnOwnerProcedureThatFailsIsAnErrorNotAMissingOne) {
    // The procedure exists but selects from a table that does not, so calling it fails inside the
    // database.
    db->replaceProcedure(u"Billing"_s, u"sp_billing_admission_owner"_s,
                         u"SELECT IdNum, HospNum FROM Billing.tbNoSuchTable"_s);
    NoticeRecorder recorder;
    try {
        checkAdmissionOwner(u"H1"_s, u"A1"_s);
        ADD_FAILURE() << "the check passed on a failing procedure";
    } catch (const ComponentError& e) {
        EXPECT_TRUE(e.description().contains(u"tbNoSuchTable"_s)) << e.description().toStdString();
    }
    // A notice here would mean that the failure had been taken for a missing procedure.
    EXPECT_TRUE(recorder.notices.isEmpty()) << recorder.notices.join(u'\n').toStdString();
}

TEST_F(PatientLookupsEmbedded, TheAdmissionKindFollowsTheNormalizedNumber) {
    // The procedure echoes what it was given: the number as passed and the kind.
    db->replaceProcedure(u"Billing"_s, u"sp_Billing_Get_PatientInformation"_s,
                         u"SELECT ?1 AS PatientName, ?2 AS Company, '' AS Address, "
                         u"'' AS AdmDate, '' AS AdmTime, '' AS DcrDate, "
                         u"'' AS DcrTime, '' AS RoomID, 0 AS RoomRate"_s);
    // The kind is 2 for a number that ends in B or is T followed by digits, after trimming and
    // upper-casing: " 123b " and "t456" count. B123 shows that a leading B is not enough, and T45X
    // that a leading T is not either. An empty number gets kind 1, and it loads here only because
    // the replaced procedure returns a row for any input.
    struct {
        const char* number;
        const char* kind;
    } cases[] = {{"123B", "2"}, {" 123b ", "2"}, {"T456", "2"}, {"t456", "2"},
                 {"A1", "1"},   {"B123", "1"},   {"T45X", "1"}, {"", "1"}};
    for (const auto& c : cases) {
        LoadPatientInformation(u"H1"_s, QString::fromLatin1(c.number));
        // The number itself reaches the procedure unchanged, so " 123b " comes back with its
        // blanks; only the choice of kind uses the normalized form.
        EXPECT_EQ(context().patientInformation.PatientName, QString::fromLatin1(c.number));
        EXPECT_EQ(context().patientInformation.Company, QString::fromLatin1(c.kind))
            << "admission number \"" << c.number << "\"";
    }
}

// One replaced procedure and the error that it must cause in LoadPatientInformation.
struct NullCase {
    const char* what;
    const char* procedure;
    const char* sql;
    // In the cases below this is 94 for a null and 13 for a text that is not a number.
    int number;
    // The column that the error text must name.
    const char* column;
};

// FieldsBeforeAFailingColumnKeepTheirNewValues picks entry 1, the null relation, by its index, so
// new cases belong at the end. Company is null in each patient row here because that is allowed
// and must not be what fails. In the discharge case the date and the time are both null, and the
// error must name the date.
const NullCase nullCases[] = {
    {"a null telnum", "sp_Billing_Get_Patient_MasterData",
     "SELECT NULL AS telnum, 'K' AS NearestKin, 'A' AS KinAddress, 'T' AS KinTelNum, "
     "'R' AS KinRelation",
     94, "telnum"},
    {"a null relation", "sp_Billing_Get_Patient_MasterData",
     "SELECT 'new' AS telnum, 'K' AS NearestKin, 'A' AS KinAddress, 'T' AS KinTelNum, "
     "NULL AS KinRelation",
     94, "KinRelation"},
    {"a null discharge date", "sp_Billing_Get_PatientInformation",
     "SELECT 'P' AS PatientName, NULL AS Company, 'A' AS Address, '2026-12-01' AS AdmDate, "
     "'08:00:00' AS AdmTime, NULL AS DcrDate, NULL AS DcrTime, '301' AS RoomID, 1 AS RoomRate",
     94, "DcrDate"},
    {"a null room rate", "sp_Billing_Get_PatientInformation",
     "SELECT 'P' AS PatientName, NULL AS Company, 'A' AS Address, '2026-12-01' AS AdmDate, "
     "'08:00:00' AS AdmTime, '' AS DcrDate, '' AS DcrTime, '301' AS RoomID, NULL AS RoomRate",
     94, "RoomRate"},
    {"a room rate that is no number", "sp_Billing_Get_PatientInformation",
     "SELECT 'P' AS PatientName, NULL AS Company, 'A' AS Address, '2026-12-01' AS AdmDate, "
     "'08:00:00' AS AdmTime, '' AS DcrDate, '' AS DcrTime, '301' AS RoomID, 'n/a' AS RoomRate",
     13, "RoomRate"},
};

// The test parameter is the case and not the backend, so the backend is fixed to the embedded one,
// whose procedures can be replaced.
class PatientNulls : public LookupFixture, public ::testing::WithParamInterface<NullCase> {
protected:
    void SetUp() override { open(BackendKind::Sqlite); }
};

TEST_P(PatientNulls, FailTheLoadNamingTheColumn) {
    const NullCase& c = GetParam();
    // Only the procedure named by the case is replaced; the other keeps its normal answer, so the
    // error can come from just one place.
    db->replaceProcedure(u"Billing"_s, QString::fromLatin1(c.procedure),
                         QString::fromLatin1(c.sql));
    try {
        LoadPatientInformation(u"H1"_s, u"A1"_s);
        FAIL() << c.what << " was accepted";
    } catch (const ComponentError& e) {
        EXPECT_EQ(e.number(), c.number) << c.what;
        EXPECT_TRUE(e.description().contains(QString::fromLatin1(c.column)))
            << c.what << ": " << e.description().toStdString();
    }
}

// Makes a separate test of each entry, so a failing case does not stop the others.
INSTANTIATE_TEST_SUITE_P(Columns, PatientNulls, ::testing::ValuesIn(nullCases));

TEST_F(PatientLookupsEmbedded, FieldsBeforeAFailingColumnKeepTheirNewValues) {
    db->replaceProcedure(u"Billing"_s, u"sp_Billing_Get_Patient_MasterData"_s,
                         QString::fromLatin1(nullCases[1].sql));
    EXPECT_THROW(LoadPatientInformation(u"H1"_s, u"A1"_s), ComponentError);
    // telnum and KinTelNum were stored before the null KinRelation stopped the load, and they are
    // not rolled back.
    EXPECT_EQ(context().patientInformation.telnum, u"new"_s);
    EXPECT_EQ(context().patientInformation.KinTelNum, u"T"_s);
    // Still empty from the reset in open(): the master data is read first, so its failure ends the
    // load before the patient row is used.
    EXPECT_EQ(context().patientInformation.PatientName, QString());
}

// Each row sets one column of A1's tbPatient row and checks what a lookup makes of it.
struct ColumnCase {
    const char* column;
    const char* value; // SQL literal
    // The expected result as text; the plan test writes its Boolean here as "true" or "false".
    const char* expected;
};

TEST_P(PatientLookups, ClassificationIsServiceOnlyForAnExactS) {
    const ColumnCase cases[] = {{"PatientType", "'S'", "SERVICE"},
                                {"PatientType", "'s'", "PAY"},
                                {"PatientType", "' S'", "PAY"},
                                {"PatientType", "'P'", "PAY"},
                                {"PatientType", "NULL", "PAY"}};
    for (const ColumnCase& c : cases) {
        // The value is put into the statement as it stands, which is why texts in the table carry
        // their own quotes and NULL does not.
        db->run(u"Billing"_s, u"UPDATE tbPatient SET %1 = %2 WHERE IdNum = 'A1'"_s.arg(
                                  QLatin1String(c.column), QLatin1String(c.value)));
        EXPECT_EQ(GetPatientClassification(u"A1"_s), QString::fromLatin1(c.expected)) << c.value;
    }
    // An admission without a row counts as PAY and is not an error, unlike in
    // LoadPatientInformation.
    EXPECT_EQ(GetPatientClassification(u"A9"_s), u"PAY"_s);
}

TEST_P(PatientLookups, MedicareTypeAndMembership) {
    // Each value passes through two functions: GetMedicareType reads the code, and MembershipText
    // turns it into words. Only the exact code gives a text, so 'SM ' and 'sm' end up empty.
    const ColumnCase cases[] = {{"MedicareType", "'SM'", "SSS Member"},
                                {"MedicareType", "'SM '", ""},
                                {"MedicareType", "'sm'", ""},
                                {"MedicareType", "'OD'", "OWWA Dependent"},
                                {"MedicareType", "NULL", ""}};
    for (const ColumnCase& c : cases) {
        db->run(u"Billing"_s, u"UPDATE tbPatient SET %1 = %2 WHERE IdNum = 'A1'"_s.arg(
                                  QLatin1String(c.column), QLatin1String(c.value)));
        // The admission number is normalized before it is passed.
        EXPECT_EQ(MembershipText(GetMedicareType(u" a1 "_s)), QString::fromLatin1(c.expected))
            << c.value;
    }
    // An unknown admission and a null type both end in an empty text.
    EXPECT_EQ(GetMedicareType(u"A9"_s), QString());
    // Shows which of the two functions rejects 'SM ': the code comes back with its blank, so it is
    // MembershipText that finds no match.
    db->run(u"Billing"_s, u"UPDATE tbPatient SET MedicareType = 'SM ' WHERE IdNum = 'A1'"_s);
    EXPECT_EQ(GetMedicareType(u"A1"_s), u"SM "_s);
}

// Needs no database, as the function only maps a code to a text. The last four codes show that
// blanks, case and unknown letters all lead to an empty text.
TEST(MembershipText, EveryCodeExactly) {
    const std::pair<const char*, const char*> cases[] = {
        {"SM", "SSS Member"},
        {"SS", "SSS Dependent"},
        {"GM", "GSIS Member"},
        {"GD", "GSIS Dependent"},
        {"OM", "OWWA Member"},
        {"OD", "OWWA Dependent"},
        {"", ""},
        {"SM ", ""},
        {"gm", ""},
        {"XX", ""},
    };
    for (const auto& [code, text] : cases) {
        EXPECT_EQ(MembershipText(QString::fromLatin1(code)), QString::fromLatin1(text)) << code;
    }
}

TEST_P(PatientLookups, MatchingOpdNumberIsNormalized) {
    // Both sides are normalized: " a1" finds A1, and the stored " t000456 " comes back as T000456.
    EXPECT_EQ(FindMatchingOpdNumber(u" a1"_s), u"T000456"_s);
    // This row exists but its OPDIdnum is null; the next number has no row at all. Both give an
    // empty text.
    EXPECT_EQ(FindMatchingOpdNumber(u"123B"_s), QString());
    EXPECT_EQ(FindMatchingOpdNumber(u"A9"_s), QString());
}

TEST_P(PatientLookups, HospitalizationPlanPassesOnlyForS) {
    const ColumnCase cases[] = {{"HospPlan", "'S'", "true"},
                                {"HospPlan", "'N'", "false"},
                                {"HospPlan", "'s'", "false"},
                                {"HospPlan", "NULL", "false"}};
    for (const ColumnCase& c : cases) {
        db->run(u"Billing"_s, u"UPDATE tbPatient SET %1 = %2 WHERE IdNum = 'A1'"_s.arg(
                                  QLatin1String(c.column), QLatin1String(c.value)));
        EXPECT_EQ(CheckHospitalizationPlan(u"A1"_s),
                  QLatin1String(c.expected) == QLatin1String("true"))
            << c.value;
    }
    // A missing row and a null plan are different answers: A1 with NULL is refused above, while an
    // admission without a row passes.
    EXPECT_TRUE(CheckHospitalizationPlan(u"A9"_s)) << "no plan row passes";
}

TEST_P(PatientLookups, SpecialArrangementRemarks) {
    // The amount appears only when isspecial is 1, so 0 with 100 shows none. It has thousands
    // separators and two decimals but no zero before the point: 0.5 becomes ".50" and 1234567.5
    // becomes "1,234,567.50". Remarks of blanks alone count as none, but other remarks keep their
    // blanks, which gives "Remarks:  Bring ID . ".
    const struct {
        const char* row; // isspecial, nc, remarks
        const char* expected;
    } cases[] = {
        {"1, 1500, 'For MSS review'",
         "Remarks: For MSS review. Special Arrangement: NC 1,500.00 pesos."},
        {"1, 0.5, NULL", "Special Arrangement: NC .50 pesos."},
        {"1, 1234567.5, '   '", "Special Arrangement: NC 1,234,567.50 pesos."},
        {"0, 100, ' Bring ID '", "Remarks:  Bring ID . "},
        {"0, NULL, '  '", ""},
        {"0, NULL, NULL", ""},
    };
    for (const auto& c : cases) {
        // The old row is deleted first, so each case is the only arrangement on file.
        db->run(u"Billing"_s, u"DELETE FROM tbMSSSpecialArrangement; "
                              u"INSERT INTO tbMSSSpecialArrangement(IdNum, isspecial, nc, remarks) "
                              u"VALUES ('A1', %1)"_s.arg(QLatin1String(c.row)));
        // The admission number is trimmed, not upper-cased.
        EXPECT_EQ(GetSpecialArrangementRemarks(u"  A1 "_s), QString::fromLatin1(c.expected))
            << c.row;
    }
    // The last row inserted for A1 is still there, so the empty answer comes from the lower-case
    // number and not from empty remarks.
    EXPECT_EQ(GetSpecialArrangementRemarks(u"a1"_s), QString());
}

TEST_P(PatientLookups, OfficialsComeFromTheFirstRowTrimmedAndUpperCased) {
    // These names are not among the rows inserted by this file; the fixture's database already
    // holds them.
    EXPECT_EQ(GetBillingSupervisor(), u"MA. LUISA R. BAUTISTA"_s);
    EXPECT_EQ(GetBillingChief(), u"RICARDO T. VILLANUEVA"_s);
    // The second row must not be used, not even to fill a gap: Chief is null in the first row, so
    // the answer is empty and not the name from the second.
    db->run(u"Billing"_s, u"DELETE FROM tbBillingOfficials; "
                          u"INSERT INTO tbBillingOfficials(OfficialID, Supervisor, Chief) "
                          u"VALUES (1, '  ana b. cruz ', NULL), (2, 'Other', 'Other')"_s);
    EXPECT_EQ(GetBillingSupervisor(), u"ANA B. CRUZ"_s);
    EXPECT_EQ(GetBillingChief(), QString());
    // With no row at all both lookups give an empty text and raise no error.
    db->run(u"Billing"_s, u"DELETE FROM tbBillingOfficials"_s);
    EXPECT_EQ(GetBillingSupervisor(), QString());
    EXPECT_EQ(GetBillingChief(), QString());
}

// A backend that cannot run here still appears in the results, as skipped with the reason that
// open() passes on.
INSTANTIATE_TEST_SUITE_P(Backends, PatientLookups, tavorin::testing::everyBackend());

} // namespace
