/*
 * Checks the two automation classes from the outside: which members they expose, and what their
 * setters and methods write into the process-wide request state that context() returns. Because
 * that state outlives each test, the tests first put known values or a released connection into
 * it, make the call, and then compare both the state and the object. The request tests need no
 * database, and ShowSOA is even expected to fail for want of one. The ConnectionRelease tests
 * build a temporary SQLite folder and follow the shared connection from opening to release.
 */
#include "automation/Dispatcher.h"
#include "billingdb/BillingDatabase.h"
#include "component/clsOpenConnection.h"
#include "component/clsSOA.h"
#include "context/Settings.h"
#include "context/StatementContext.h"
#include "data/Connection.h"
#include "data/Recordset.h"
#include "master/clsMaster.h"
#include "values/ComponentError.h"
#include "values/ProcessHooks.h"

#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace Qt::StringLiterals;

using tavorin::clsOpenConnection;
using tavorin::clsSOA;
using tavorin::ComponentError;
using tavorin::consolidatedRequest;
using tavorin::context;
using tavorin::Dispatcher;
using tavorin::StatementContext;

namespace {

// The request state starts from a known text in every field, so a test sees exactly
// which fields a call wrote.
void fillContext(const QString& mark) {
    // Only the ten texts and three flags below are reset. Other parts of the state, such as
    // IsOutpatient, the logon values and patientInformation, keep what an earlier test left, so a
    // test that depends on them sets them itself or compares with an earlier reading.
    StatementContext& c = context();
    for (QString* f :
         {&c.HospitalAddress1, &c.HospitalCompany, &c.TinNo, &c.HospitalPhone, &c.UserId,
          &c.UserName, &c.DepartmentName, &c.SortingType, &c.AdmissionNumber, &c.HospitalNumber}) {
        *f = mark;
    }
    c.OutputToPrinter = false;
    c.SummaryOnly = false;
    c.DetailedOnly = false;
}

// The position in the list is part of what is checked: inserting, removing or moving a member of
// clsSOA fails here even when every name still exists.
TEST(clsSOAClass, MembersAreInTypeLibraryOrderWithTheirExactTypes) {
    struct Expected {
        // For a property, type is the type of its value and parameters is 0; for a method, type is
        // the return type, void when it returns nothing.
        const char* name;
        bool isProperty;
        QMetaType type;
        int parameters;
    };
    const QMetaType text = QMetaType::fromType<QString>();
    const QMetaType flag = QMetaType::fromType<bool>();
    const QMetaType none = QMetaType::fromType<void>();
    const Expected expected[] = {
        {"UserName", true, text, 0},
        {"ShowSOA", false, none, 1},
        {"HospitalNumber", true, text, 0},
        {"RoomRate", true, QMetaType::fromType<double>(), 0},
        {"EstablishedConnection", false, flag, 2},
        {"HospitalAddress1", true, text, 0},
        {"HospitalCompany", true, text, 0},
        {"TinNo", true, text, 0},
        {"HospitalPhone", true, text, 0},
        {"UserId", true, text, 0},
        {"DepartmentName", true, text, 0},
        {"DetailedOnly", true, flag, 0},
        {"SummaryOnly", true, flag, 0},
        {"OutputToPrinter", true, flag, 0},
        {"SortingType", true, QMetaType::fromType<qint16>(), 0},
        {"AdmissionNumber", true, text, 0},
        {"Show_Statement_Corvane", false, none, 0},
        {"Show_Statement", false, none, 0},
        {"Show_Statement_Screen", false, none, 0},
        {"Show_Company_Statement", false, none, 0},
    };
    const auto members = Dispatcher::members(clsSOA::staticMetaObject);
    // Stops the test on a different count, since the loop below indexes members by the positions
    // of the expected table.
    ASSERT_EQ(members.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const auto& m = members[static_cast<qsizetype>(i)];
        EXPECT_EQ(m.name, QString::fromLatin1(expected[i].name)) << i;
        EXPECT_EQ(m.isProperty, expected[i].isProperty) << expected[i].name;
        EXPECT_EQ(m.type.id(), expected[i].type.id()) << expected[i].name;
        EXPECT_EQ(m.parameters.size(), expected[i].parameters) << expected[i].name;
        for (const QMetaType& p : m.parameters) {
            // Only the number of parameters is in the table, because every parameter of these
            // members is a text.
            EXPECT_EQ(p, text) << expected[i].name << " takes texts";
        }
    }
    const auto connection = Dispatcher::members(clsOpenConnection::staticMetaObject);
    ASSERT_EQ(connection.size(), 1);
    EXPECT_EQ(connection[0].name, u"EstablishedConnection"_s);
    // One more than the method of the same name on clsSOA, which takes two: this one also receives
    // the password.
    EXPECT_EQ(connection[0].parameters.size(), 3);
    EXPECT_EQ(connection[0].type, flag);
}

// Which setters reach the shared request state at once.
TEST(clsSOARequest, OnlyFourSettersWriteTheSharedStateAtOnce) {
    // One text property, the place it would have in the shared state, and whether setting it is
    // enough to change that place.
    struct Case {
        const char* property;
        std::function<QString(const StatementContext&)> field; // null: no field of its own
        bool atOnce;
    };
    const Case cases[] = {
        {"UserName", [](const StatementContext& c) { return c.UserName; }, true},
        {"HospitalNumber", [](const StatementContext& c) { return c.HospitalNumber; }, true},
        {"UserId", [](const StatementContext& c) { return c.UserId; }, true},
        {"AdmissionNumber", [](const StatementContext& c) { return c.AdmissionNumber; }, true},
        {"HospitalAddress1", [](const StatementContext& c) { return c.HospitalAddress1; }, false},
        {"HospitalCompany", [](const StatementContext& c) { return c.HospitalCompany; }, false},
        {"TinNo", [](const StatementContext& c) { return c.TinNo; }, false},
        {"HospitalPhone", [](const StatementContext& c) { return c.HospitalPhone; }, false},
        {"DepartmentName", [](const StatementContext& c) { return c.DepartmentName; }, false},
    };
    for (const Case& c : cases) {
        // State and object are renewed for each property, so a write made by one setter cannot
        // pass for the write of the next.
        fillContext(u"before"_s);
        clsSOA soa;
        // Set by name through the meta-object, which also proves that the property is writable
        // under that exact name.
        soa.setProperty(c.property, u"new value"_s);
        EXPECT_EQ(soa.property(c.property).toString(), u"new value"_s) << c.property;
        // A property that waits must leave the old mark in the state, although the object already
        // answers with the new value.
        EXPECT_EQ(c.field(context()), c.atOnce ? u"new value"_s : u"before"_s) << c.property;
    }
    // The numbers and flags stay in the object until a statement method runs.
    fillContext(u"before"_s);
    clsSOA soa;
    // Each value differs from what fillContext wrote, so a setter that wrote through at once would
    // show up below.
    soa.setSortingType(4);
    soa.setOutputToPrinter(true);
    soa.setSummaryOnly(true);
    soa.setDetailedOnly(true);
    soa.setRoomRate(1500.75);
    EXPECT_EQ(context().SortingType, u"before"_s);
    EXPECT_FALSE(context().OutputToPrinter || context().SummaryOnly || context().DetailedOnly);
}

// The installation's header texts fill what a request leaves empty; a given text wins.
TEST(clsSOARequest, HeaderTextsComeFromTheSettingsWhenTheRequestGivesNone) {
    // Pairs an environment variable with the setter and the state field of the same header text,
    // so one loop can check both sources.
    const struct {
        const char* variable;
        const char* value;
        void (clsSOA::*set)(const QString&);
        QString StatementContext::*field;
    } headers[] = {
        {"TAVORIN_HOSPITALCOMPANY", "SAN LORENZO MEDICAL CENTER", &clsSOA::setHospitalCompany,
         &StatementContext::HospitalCompany},
        {"TAVORIN_HOSPITALADDRESS", "1234 Rizal Avenue", &clsSOA::setHospitalAddress1,
         &StatementContext::HospitalAddress1},
        {"TAVORIN_HOSPITALTIN", "000-123-456-000", &clsSOA::setTinNo, &StatementContext::TinNo},
        {"TAVORIN_HOSPITALPHONE", "(02) 8711-2345", &clsSOA::setHospitalPhone,
         &StatementContext::HospitalPhone},
    };
    for (const auto& h : headers) {
        qputenv(h.variable, h.value);
    }
    // The settings are read again here, after all four variables are in place; without it the new
    // values would not be seen.
    tavorin::Settings::reload();
    for (const auto& h : headers) {
        SCOPED_TRACE(h.variable);
        fillContext(u"before"_s);
        clsSOA fromSettings;
        // This method copies the request into the state without showing anything, so the result of
        // the fallback can be read directly afterwards.
        fromSettings.Show_Statement_Corvane();
        EXPECT_EQ(context().*h.field, QString::fromUtf8(h.value));

        // A new object, with the settings still in force, so the given text has a value to win
        // against.
        clsSOA overridden;
        (overridden.*h.set)(u"GIVEN"_s);
        overridden.Show_Statement_Corvane();
        EXPECT_EQ(context().*h.field, u"GIVEN"_s);
    }
    for (const auto& h : headers) {
        qunsetenv(h.variable);
    }
    // Reads the settings once more without the variables. Tests further down expect an empty
    // company name and would otherwise find the one set here.
    tavorin::Settings::reload();
}

// A tab, a line break or another control character typed into a header text becomes one
// blank, so the text keeps its width and its line in the fixed-column header.
TEST(clsSOARequest, ControlCharactersInTheHeaderTextsBecomeBlanks) {
    const struct {
        void (clsSOA::*set)(const QString&);
        QString StatementContext::*field;
    } headers[] = {
        {&clsSOA::setHospitalCompany, &StatementContext::HospitalCompany},
        {&clsSOA::setHospitalAddress1, &StatementContext::HospitalAddress1},
        {&clsSOA::setTinNo, &StatementContext::TinNo},
        {&clsSOA::setHospitalPhone, &StatementContext::HospitalPhone},
    };
    // The text as typed and the text that must reach the state.
    const struct {
        QString given;
        QString kept;
    } texts[] = {
        {u"SAN LORENZO\nMEDICAL CENTER"_s, u"SAN LORENZO MEDICAL CENTER"_s},
        {u"1234 Rizal Ave.\r\nManila"_s, u"1234 Rizal Ave.  Manila"_s},
        {u"TIN\t000-123"_s, u"TIN 000-123"_s},
        {QString::fromUtf8("(02) 8711\x07\x1b-2345\u2028\u0085"), u"(02) 8711  -2345  "_s},
        {QString::fromUtf8("STO. NI\u00d1O"), QString::fromUtf8("STO. NI\u00d1O")},
    };
    // Each of the four header fields goes through each of the five texts, so no field can miss the
    // cleaning.
    for (const auto& h : headers) {
        for (const auto& t : texts) {
            clsSOA soa;
            (soa.*h.set)(t.given);
            soa.Show_Statement_Corvane();
            EXPECT_EQ(context().*h.field, t.kept) << (context().*h.field).toStdString();
            // Each character is replaced one for one. The line end "\r\n" therefore gives two
            // blanks, and U+2028 and U+0085 give one each although they take several bytes in
            // UTF-8. A letter outside ASCII stays as it is.
            EXPECT_EQ((context().*h.field).size(), t.given.size());
        }
    }
}

// The copy of the request by the statement methods that show nothing.
TEST(clsSOARequest, StatementMethodsCopyTheRequestAndResetTheObjectsFlags) {
    // copiesSortingType holds the one difference between the two methods in what they copy.
    struct Case {
        const char* method;
        void (clsSOA::*call)();
        bool copiesSortingType;
    };
    const Case cases[] = {
        {"Show_Statement_Corvane", &clsSOA::Show_Statement_Corvane, true},
        {"Show_Company_Statement", &clsSOA::Show_Company_Statement, false},
    };
    for (const Case& c : cases) {
        fillContext(u"before"_s);
        // A number that the object does not hold: afterwards "-2" means the sorting type was
        // copied and "3" means it was left alone.
        context().SortingType = u"3"_s;
        clsSOA soa;
        soa.setHospitalAddress1(u"ADDRESS"_s);
        soa.setHospitalCompany(u"COMPANY"_s);
        soa.setTinNo(u"TIN"_s);
        soa.setHospitalPhone(u"PHONE"_s);
        soa.setDepartmentName(u"PHARMACY"_s);
        soa.setSortingType(-2);
        soa.setOutputToPrinter(true);
        // Two flags are true and one is false, so a copy that mixed up the summary and the
        // detailed flag would be noticed.
        soa.setDetailedOnly(true);
        soa.setSummaryOnly(false);
        context().IsOutpatient = false;
        // Written straight into the state, past the setters, so the object does not know these
        // texts and its own empty ones must replace them.
        context().UserId = u"changed since the setter"_s;
        context().AdmissionNumber = u"changed since the setter"_s;
        // The object's user id and admission number are the empty texts of a new object.
        (soa.*c.call)();

        const StatementContext& ctx = context();
        EXPECT_EQ(ctx.HospitalAddress1, u"ADDRESS"_s) << c.method;
        EXPECT_EQ(ctx.HospitalCompany, u"COMPANY"_s) << c.method;
        EXPECT_EQ(ctx.TinNo, u"TIN"_s) << c.method;
        EXPECT_EQ(ctx.HospitalPhone, u"PHONE"_s) << c.method;
        EXPECT_EQ(ctx.DepartmentName, u"PHARMACY"_s) << c.method;
        EXPECT_EQ(ctx.UserId, QString()) << c.method << " copies the object's user id again";
        EXPECT_EQ(ctx.AdmissionNumber, QString()) << c.method;
        EXPECT_EQ(ctx.SortingType, c.copiesSortingType ? u"-2"_s : u"3"_s) << c.method;
        EXPECT_TRUE(ctx.OutputToPrinter) << c.method;
        EXPECT_TRUE(ctx.DetailedOnly) << c.method;
        EXPECT_FALSE(ctx.SummaryOnly) << c.method;
        // The user name and the hospital number reach the state through their setters alone. They
        // were not set on this object, so the mark must survive.
        EXPECT_EQ(ctx.UserName, u"before"_s) << "the user name is no part of the copy";
        EXPECT_EQ(ctx.HospitalNumber, u"before"_s) << "nor the hospital number";

        // Read from the object, not from the state: the state keeps the copied flags while the
        // object has already dropped them.
        EXPECT_FALSE(soa.OutputToPrinter()) << c.method << ": the flags are one-shot";
        EXPECT_FALSE(soa.DetailedOnly()) << c.method;
        EXPECT_FALSE(soa.SummaryOnly()) << c.method;
        EXPECT_EQ(soa.SortingType(), -2) << c.method << " keeps the sorting type on the object";

        EXPECT_FALSE(ctx.IsOutpatient) << c.method << " leaves IsOutpatient as ShowSOA set it";
        // Repeated with the opposite value. A method that always wrote false would have passed the
        // check above.
        context().IsOutpatient = true;
        (soa.*c.call)();
        EXPECT_TRUE(ctx.IsOutpatient) << c.method;
        context().IsOutpatient = false;
        // A second call copies the reset flags.
        (soa.*c.call)();
        // The first call left the object's flags false, so the calls after it write false over the
        // true values in the state. A caller has to set the flags again before each statement.
        EXPECT_FALSE(ctx.OutputToPrinter || ctx.DetailedOnly || ctx.SummaryOnly) << c.method;
    }
}

TEST(clsSOARequest, SortingTypeReachesTheStateAsDecimalText) {
    // Includes both ends of the 16-bit range, so the sign and all five digits have to survive the
    // change to text.
    for (qint16 value : {qint16(-2), qint16(0), qint16(4), qint16(-32768), qint16(32767)}) {
        clsSOA soa;
        soa.setSortingType(value);
        soa.Show_Statement_Corvane();
        EXPECT_EQ(context().SortingType, QString::number(value));
    }
}

TEST(clsSOARequest, RoomRateRoundTripsAndTouchesNothingElse) {
    fillContext(u"before"_s);
    clsSOA soa;
    for (double rate : {0.0, 1500.0, 1234.5678, -0.01, 1e12}) {
        // The same object takes all the rates in turn, so each must fully replace the one before
        // it.
        soa.setProperty("RoomRate", rate);
        // Compared exactly: the rate is only stored and read back, so no rounding is allowed for.
        EXPECT_EQ(soa.property("RoomRate").toDouble(), rate);
    }
    // The rate in the patient information is separate from the property. fillContext does not
    // reset it, so this relies on no earlier test having loaded one.
    EXPECT_EQ(context().patientInformation.RoomRate, 0.0);
    EXPECT_EQ(context().HospitalNumber, u"before"_s);
}

TEST(clsSOARequest, ItsEstablishedConnectionDoesNothingAndSaysFalse) {
    fillContext(u"before"_s);
    context().LogonServer = u"logon"_s;
    // Noted before the call, because the shared connection may or may not exist at this point;
    // only a change would be wrong.
    const bool hadConnection = context().hasSharedConnection();
    clsSOA soa;
    EXPECT_FALSE(soa.EstablishedConnection(u"sqlite:/tmp"_s, u"PatientData"_s));
    EXPECT_EQ(context().LogonServer, u"logon"_s);
    // A real attempt writes ConnectionServer even when it fails, as the last test here shows, so
    // the empty text means that no attempt was made.
    EXPECT_EQ(context().ConnectionServer, QString());
    EXPECT_EQ(context().hasSharedConnection(), hadConnection);
}

// ShowSOA writes the shared state step by step; an error ends it at that step and what
// was written stays. Without a connection, the first database call fails.
TEST(clsSOARequest, ShowSOAPreparesTheConsolidatedRequestInOrder) {
    // An admission number, whether it counts as an outpatient's, and how far the request gets
    // before the missing connection stops it.
    struct Case {
        const char* admission;
        bool outpatient;
        bool requestPrepared; // room charging comes first for an inpatient and fails here
    };
    // "123B" counts as an outpatient and " 123B" does not, so the number is judged as given, with
    // its leading blank.
    const Case cases[] = {
        {"123B", true, true},
        {"T456", true, true},
        {" 123B", false, false},
        {"A000001", false, false},
    };
    // Makes sure the first database call of each case fails, whatever the tests before left open.
    context().releaseConnection();
    for (const Case& c : cases) {
        fillContext(u"before"_s);
        // Starts from the opposite of the expected answer, so a match proves that ShowSOA wrote it
        // before failing.
        context().IsOutpatient = !c.outpatient;
        clsSOA soa;
        // Set on the caller's object only. It must neither reach the state nor be reset, which the
        // checks on both sides below confirm.
        soa.setOutputToPrinter(true);
        EXPECT_THROW(soa.ShowSOA(QString::fromLatin1(c.admission)), ComponentError) << c.admission;
        const StatementContext& ctx = context();
        EXPECT_EQ(ctx.IsOutpatient, c.outpatient) << c.admission;
        if (c.requestPrepared) {
            EXPECT_EQ(ctx.AdmissionNumber, QString::fromLatin1(c.admission));
            // ShowSOA picks these values itself: sorting type 1, summary only, not to the printer.
            // None of them comes from the caller's object.
            EXPECT_EQ(ctx.SortingType, u"1"_s);
            EXPECT_TRUE(ctx.SummaryOnly);
            EXPECT_FALSE(ctx.OutputToPrinter);
            EXPECT_FALSE(ctx.DetailedOnly);
            // Differs from the plain statement methods, which copy the department name; here the
            // mark stays.
            EXPECT_EQ(ctx.DepartmentName, u"before"_s);
            EXPECT_EQ(ctx.HospitalCompany, QString()) << "the request's empty header texts";
            EXPECT_EQ(ctx.UserId, QString());
            EXPECT_EQ(ctx.HospitalNumber, u"before"_s);
            // Stops before the pointer is followed when no request object was made.
            ASSERT_TRUE(consolidatedRequest());
            EXPECT_EQ(consolidatedRequest()->AdmissionNumber(), QString::fromLatin1(c.admission));
        } else {
            // For an inpatient the failure comes before the request is copied, so apart from
            // IsOutpatient these fields still hold the mark.
            EXPECT_EQ(ctx.AdmissionNumber, u"before"_s) << c.admission;
            EXPECT_EQ(ctx.SortingType, u"before"_s) << c.admission;
        }
        EXPECT_TRUE(soa.OutputToPrinter()) << "ShowSOA leaves the caller's object alone";
    }
    // One request object serves every ShowSOA.
    const clsSOA* first = consolidatedRequest();
    clsSOA soa;
    EXPECT_THROW(soa.ShowSOA(u"9B"_s), ComponentError);
    // The same address means the object was reused, so whatever it holds passes from one ShowSOA
    // to the next unless it is written again.
    EXPECT_EQ(consolidatedRequest(), first);
}

// Gives each test its own database folder with one master record, and a state without a shared
// connection before and after.
class ConnectionRelease : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        tavorin::createEmptyDatabase(dir.path());
        // The name is stored in lower case on purpose: the tests expect "LUNA", so they also see
        // that loading raises it to capitals.
        tavorin::runSqlScript(dir.path(), u"Billing"_s,
                              u"INSERT INTO tbMaster(HospNum, LastName) VALUES ('H1', 'luna');"_s);
        context().releaseConnection();
    }
    // Runs before the fixture's members are destroyed, so the database is closed before its
    // temporary folder is deleted.
    void TearDown() override { context().releaseConnection(); }

    // Opens the shared connection directly through the state, without the connection object, by a
    // server name that points at the folder.
    void openShared() {
        context().sharedConnection().open(
            u"Driver={SQL Server};Server=sqlite:%1;UID=sa;PWD=;"_s.arg(dir.path()));
    }

    QTemporaryDir dir;
};

TEST_F(ConnectionRelease, CreatingTheConnectionObjectPreparesTheSharedRecordset) {
    // Without this the check after construction could be met by a recordset that was already
    // there.
    ASSERT_FALSE(context().hasSharedRecordset());
    clsOpenConnection connection;
    ASSERT_TRUE(context().hasSharedRecordset());
    EXPECT_EQ(context().sharedRecordset().cursorLocation(), tavorin::CursorLocation::Client);
}

TEST_F(ConnectionRelease, ReleasingItReleasesTheConnectionAndLaterRequestsFailCleanly) {
    // Held by pointer so that the test decides when the destructor runs, while master goes on
    // living.
    auto connection = std::make_unique<clsOpenConnection>();
    openShared();
    tavorin::clsMaster master;
    ASSERT_TRUE(master.OpenMasterFile(u"H1"_s, true));
    ASSERT_EQ(master.property("LastName").toString(), u"LUNA"_s);

    // The object did not open the connection itself, yet destroying it must release the shared one
    // and its recordset.
    connection.reset();
    EXPECT_FALSE(context().hasSharedConnection());
    EXPECT_FALSE(context().hasSharedRecordset());
    // Caught by hand instead of with EXPECT_THROW, because the error's number matters too: it must
    // be a data access error, not just some failure.
    try {
        master.OpenMasterFile(u"H1"_s, true);
        ADD_FAILURE() << "a released connection must not answer";
    } catch (const ComponentError& e) {
        EXPECT_EQ(e.number(), ComponentError::DataAccess) << e.description().toStdString();
    }
    // The failed load must leave the fields of the last successful one in place.
    EXPECT_EQ(master.property("LastName").toString(), u"LUNA"_s);
}

// The logon values follow successful connections only; a failed attempt shows the notice,
// leaves the connection closed and keeps the values the reports log on with.
TEST_F(ConnectionRelease, OnlyASuccessfulConnectionChangesTheLogonValues) {
    QStringList notices;
    // Collects the notices as "title: text" in place of showing them.
    tavorin::hooks::notification().install([&notices](const QString& text, const QString& title) {
        notices << title + u": "_s + text;
    });
    context().run.unattended = false;
    clsOpenConnection connection;
    const QString server = u"sqlite:"_s + dir.path();
    // The password contains a semicolon, which separates the parts of a connection text. It must
    // neither break the connection nor be cut in the kept value.
    ASSERT_TRUE(connection.EstablishedConnection(server, u"PatientData"_s, u"pa;ss"_s));
    EXPECT_TRUE(notices.isEmpty());
    EXPECT_EQ(context().LogonServer, server);
    EXPECT_EQ(context().LogonDatabase, u"PatientData"_s);
    EXPECT_EQ(context().LogonPassword, u"pa;ss"_s);
    EXPECT_TRUE(context().sharedConnection().isOpen());

    // A path inside the temporary folder that was never created, so this attempt cannot succeed.
    const QString nowhere = u"sqlite:"_s + dir.filePath(u"missing"_s);
    // Database and password differ from the first call too, so any value taken over from the
    // failed attempt would show below.
    EXPECT_FALSE(connection.EstablishedConnection(nowhere, u"Other"_s, u"x"_s));
    // Comparing the whole list checks the wording and also that the notice came exactly once.
    EXPECT_EQ(notices, QStringList{u"Notification: Connection to server was not established."_s});
    EXPECT_EQ(context().LogonServer, server);
    EXPECT_EQ(context().LogonDatabase, u"PatientData"_s);
    EXPECT_EQ(context().LogonPassword, u"pa;ss"_s);
    EXPECT_EQ(context().ConnectionServer, nowhere) << "the attempt's own values change";
    EXPECT_FALSE(context().sharedConnection().isOpen()) << "the old connection was closed first";
    // The installed function refers to the local list, so it must be gone before that list is.
    tavorin::hooks::notification().install({});
}

} // namespace
