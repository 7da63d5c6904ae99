// Every procedure and table that the component calls, against the reference billing
// database, through the data layer on every backend: it exists, takes its parameters in
// the order the component passes them, returns the columns the component reads, keeps its
// nulls, and answers the same on the server as on the embedded files.

#include "support/ComponentCalls.h"
#include "support/TestDatabase.h"

#include "billingdb/BillingDatabase.h"
#include "data/Connection.h"
#include "data/Recordset.h"
#include "values/ComponentError.h"
#include "values/Values.h"

#include <QDateTime>
#include <ctime>
#include <gtest/gtest.h>
#include <map>

using namespace Qt::StringLiterals;

using namespace tavorin;
using namespace tavorin;
using tavorin::testing::BackendKind;
using tavorin::testing::TestDatabase;

namespace {

// Both storages are filled with these same options, and the row-by-row comparison of server and
// embedded answers rests on that. Different options per storage would make the answers differ for
// reasons that have nothing to do with the data layer.
const GeneratorOptions demoOptions{12, 40, 7};

// One reference database per kind of storage, made once for the whole run: the server one
// serves both the QPSQL and the ODBC rows. They go before the process ends, while the SQL
// module still runs.
class ReferenceDatabases : public ::testing::Environment {
public:
    // Maps the kind to its storage and builds that database on first request. OdbcPostgres falls
    // to Postgres, so a row written through QPSQL is also there for the ODBC cases.
    static TestDatabase& get(BackendKind kind) {
        const BackendKind storage = kind == BackendKind::Sqlite ? kind : BackendKind::Postgres;
        // The reference is to the map's own slot, which is a null pointer the first time a storage
        // is asked for, so the assignment below is what keeps the database for later calls.
        auto& db = made()[storage];
        if (!db) {
            db = std::make_unique<TestDatabase>(storage, TestDatabase::Contents::Bare);
            // A database that cannot be used is kept too, without demo data, so it is not tried
            // again for each test. The fixture reads its reason and skips.
            if (db->skipReason().isEmpty()) {
                db->loadDemo(demoOptions);
            }
        }
        return *db;
    }
    void TearDown() override { made().clear(); }

private:
    // A static inside a function is made on first use, so the map does not depend on the order in
    // which other statics are set up.
    static std::map<BackendKind, std::unique_ptr<TestDatabase>>& made() {
        static std::map<BackendKind, std::unique_ptr<TestDatabase>> m;
        return m;
    }
};

// The variable exists only so that the registration runs before main. GoogleTest owns the
// environment from then on and deletes it, so nothing here may.
[[maybe_unused]] const auto* const environment =
    ::testing::AddGlobalTestEnvironment(new ReferenceDatabases);

TestDatabase& reference(BackendKind kind) {
    return ReferenceDatabases::get(kind);
}

// One call and what a test expects of it. The text behind `what` is not owned and must outlive the
// Call, as a literal does.
struct Call {
    const char* what;
    Statement statement;
    QStringList columns;
    // False claims nothing about emptiness: the columns are still checked, only the row count is
    // not.
    bool sampleHasRows; // the sample admission has data for this call
};

QString sampleAdmission() {
    return demoSampleAdmission();
}

// The calls of the component that read, with parameters typed as the component passes
// them, and the data layer's own statements.
std::vector<Call> componentCalls(const QString& opd) {
    const tavorin::testing::CallSample sample{sampleAdmission(), demoSampleHospitalNumber(), opd,
                                              u"PHARMACY"_s};
    std::vector<Call> calls;
    for (const tavorin::testing::ComponentCall& call : tavorin::testing::componentCalls(sample)) {
        // Actions are left out because several tests run this list, on databases that all the
        // tests share.
        if (!call.isAction()) {
            calls.push_back({call.what, Statement::procedure(call.database, call.name, call.params),
                             call.columns, call.sampleHasRows});
        }
    }
    const QString adm = sampleAdmission();
    calls.push_back({"discharge notices", Statement::dischargeNotices(adm), {"NoticeDate"}, false});
    calls.push_back(
        {"executive package sum", Statement::executivePackageSum(QString()), {"Amount"}, true});
    calls.push_back({"server date", Statement::serverDate(), {"serverDate"}, true});
    return calls;
}

// A backend-neutral text of a value: what the component would make of it.
QString neutral(const QVariant& v) {
    // Null must be tested first: further down, a null text would come out as "" and could not be
    // told from an empty one.
    if (v.isNull()) {
        return u"<null>"_s;
    }
    // Backends may hand the same number up in different types, so each goes through double to 15
    // significant digits: an int 5, a qlonglong 5 and a 5.0 all give "5", and 0.1 + 0.2 gives
    // "0.3". Integers that differ only past the 15th digit therefore compare equal.
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return QString::number(v.toDouble(), 'g', 15);
    // True gives "1", the text an integer 1 gives, so a flag compares equal whether a backend
    // hands it up as a boolean or a number.
    case QMetaType::Bool:
        return v.toBool() ? u"1"_s : u"0"_s;
    // Text keeps its spelling: a "1.50" that arrives as text does not match the number 1.5, which
    // gives "1.5".
    default:
        return v.toString();
    }
}

struct Answer {
    QStringList columns;
    QList<QStringList> rows;
};

// Reads the fields by name in the order the call lists them, so row[0] is the first column asked
// for, wherever the server puts it. Columns that are not listed are ignored.
Answer ask(Connection& c, const Call& call) {
    Recordset rs;
    rs.setCursorLocation(CursorLocation::Client);
    rs.open(call.statement, c);
    Answer a;
    a.columns = call.columns;
    while (!rs.eof()) {
        QStringList row;
        for (const QString& column : call.columns) {
            row << neutral(rs.field(column));
        }
        a.rows << row;
        rs.moveNext();
    }
    rs.close();
    return a;
}

// Each test opens a connection of its own, but the database behind it is shared, so what a test
// writes stays for the later ones unless it deletes it.
class ReferenceDatabaseContractTest : public ::testing::TestWithParam<BackendKind> {
protected:
    void SetUp() override {
        TestDatabase& db = reference(GetParam());
        if (!db.skipReason().isEmpty()) {
            GTEST_SKIP() << db.skipReason().toStdString();
        }
        // The kind is compared first, so the server is asked about its ODBC driver only in the
        // ODBC case.
        if (GetParam() == BackendKind::OdbcPostgres && db.server()->odbcDriver.isEmpty()) {
            GTEST_SKIP() << "no PostgreSQL ODBC driver registered with unixODBC";
        }
        connection.open(db.connectionTextThrough(GetParam()));
    }

    // Looks up the outpatient number that some calls take as a parameter. It is empty when the
    // search finds no row, as there is then no field to read.
    QString matchingOpd() {
        Recordset rs;
        rs.open(Statement::procedure("Billing", "sp_Billing_Search_Matching_OPDNumber_At_TbPatient",
                                     {sampleAdmission()}),
                connection);
        const QString opd = rs.eof() ? QString() : rs.field("OPDIdnum").toString();
        rs.close();
        return opd;
    }

    Connection connection;
};

TEST_P(ReferenceDatabaseContractTest, EveryCallAnswersWithItsColumns) {
    const QString opd = matchingOpd();
    ASSERT_FALSE(opd.isEmpty()) << "the sample admission came from an outpatient visit";
    for (const Call& call : componentCalls(opd)) {
        SCOPED_TRACE(call.what);
        Recordset rs;
        // A call that throws ends the test, since the recordset has nothing to check. A missing
        // column does not, so one run lists them all.
        ASSERT_NO_THROW(rs.open(call.statement, connection));
        for (const QString& column : call.columns) {
            EXPECT_TRUE(rs.hasField(column))
                << column.toStdString() << " among " << rs.fieldNames().join(",").toStdString();
        }
        // Swapped parameters of compatible types would still run without an error and still give
        // the columns; finding no rows is what gives them away.
        if (call.sampleHasRows) {
            EXPECT_GT(rs.recordCount(), 0) << "the parameters reached the procedure in order";
        }
        rs.close();
    }
}

TEST_P(ReferenceDatabaseContractTest, NullsStayNull) {
    // The sample's footer has the first text filled and the third null, so one row shows both that
    // a value arrives and that a null is not turned into an empty text.
    const Call footer{"bill footer",
                      Statement::procedure("Billing", "sp_billing_search_inpatient_bill_footer",
                                           {sampleAdmission()}),
                      {"Footer1", "Footer3"},
                      true};
    const Answer a = ask(connection, footer);
    ASSERT_EQ(a.rows.size(), 1);
    EXPECT_NE(a.rows[0][0], "<null>");
    EXPECT_EQ(a.rows[0][1], "<null>");

    const Call transactions{"transactions",
                            Statement::procedure("",
                                                 "sp_Search_For_Patient_Transactions_In_Billing_"
                                                 "Tables_With_Room_And_Doctor_As_Least_Priority",
                                                 {sampleAdmission(), QString("1")}),
                            {"Quantity", "Amount"},
                            true};
    const Answer t = ask(connection, transactions);
    // One null quantity among the rows is enough, while the amount must be present in every row.
    bool nullQuantity = false;
    for (const QStringList& row : t.rows) {
        nullQuantity = nullQuantity || row[0] == "<null>";
        EXPECT_NE(row[1], "<null>");
    }
    EXPECT_TRUE(nullQuantity) << "payments and fees carry no quantity";
}

TEST_P(ReferenceDatabaseContractTest, EveryAdmissionLoadsWithoutNulls) {
    // The component fails with "invalid use of null" on a null in the columns it assigns as
    // they are: outpatients without a room, addresses never taken, patients still admitted.
    const TestDatabase& db = reference(GetParam());
    const QString schema = GetParam() == BackendKind::Sqlite ? QString() : u"billing."_s;
    // The numbers come through the test database's own helper, not the connection under test.
    const QStringList admissions =
        db.column("Billing", u"SELECT IdNum FROM %1tbPatient ORDER BY IdNum"_s.arg(schema));
    // Without this an empty or short list would let the loop below pass having checked little or
    // nothing.
    ASSERT_GT(admissions.size(), 8);
    const QStringList assigned = {"PatientName", "Address", "AdmDate", "AdmTime",
                                  "DcrDate",     "DcrTime", "RoomID",  "RoomRate"};
    for (const QString& adm : admissions) {
        SCOPED_TRACE(adm.toStdString());
        // The procedure takes the kind of admission as its second parameter: 2 for an outpatient
        // number, 1 for the rest.
        const int kind = IsOutpatientNumber(adm) ? 2 : 1;
        const Answer a =
            ask(connection,
                {"patient information",
                 Statement::procedure("Billing", "sp_Billing_Get_PatientInformation", {adm, kind}),
                 assigned, true});
        ASSERT_EQ(a.rows.size(), 1);
        for (int c = 0; c < assigned.size(); ++c) {
            EXPECT_NE(a.rows[0][c], "<null>") << assigned[c].toStdString();
        }
    }
}

TEST_P(ReferenceDatabaseContractTest, ServerAnswersAsTheEmbeddedFilesDo) {
    if (GetParam() == BackendKind::Sqlite) {
        GTEST_SKIP() << "the embedded files are the reference";
    }
    Connection embedded;
    // The embedded files give the expected answers, on a second connection beside the one under
    // test.
    embedded.open(reference(BackendKind::Sqlite).connectionText());
    const QString opd = matchingOpd();
    for (const Call& call : componentCalls(opd)) {
        if (call.statement.kind == Statement::Kind::ServerDate) {
            continue; // each server has its own clock
        }
        SCOPED_TRACE(call.what);
        const Answer expected = ask(embedded, call);
        const Answer actual = ask(connection, call);
        // The sizes must agree before rows are indexed. Rows are then compared by position, so a
        // procedure that returns the same rows in another order fails here.
        ASSERT_EQ(actual.rows.size(), expected.rows.size());
        for (int r = 0; r < expected.rows.size(); ++r) {
            EXPECT_EQ(actual.rows[r], expected.rows[r]) << "row " << r;
        }
    }
}

TEST_P(ReferenceDatabaseContractTest, ActionProceduresRunWithTheirParameters) {
    const QString adm = sampleAdmission();
    // QPSQL and ODBC write to the same server database, so the backend's name in the user keeps
    // their lines apart.
    const QString user = u"CONTRACT-%1"_s.arg(tavorin::testing::backendName(GetParam()).c_str());
    // The line store: add three lines, read them back as the templates do, delete them.
    for (qint16 n = 2; n <= 4; ++n) {
        // fromValue keeps the line number a qint16 inside the variant, so it is bound as a short
        // integer and not widened to int.
        connection.execute(Statement::procedure(
            "Billing", "sp_billing_soa_add_line",
            {u"line %1 of `contract`"_s.arg(n), QVariant::fromValue(n), user}));
    }
    // This line shares its number, 2, with one of the first user's, so a delete that went by
    // anything but the user would show.
    connection.execute(
        Statement::procedure("Billing", "sp_billing_soa_add_line",
                             {QString("other"), QVariant::fromValue<qint16>(2), user + "-other"}));
    // Both places are filled by one arg call. An empty schema leaves the bare table name, which is
    // how the embedded files know it.
    const QString linesOf =
        u"SELECT LineText FROM %1tbBillSOALines WHERE UserID = '%2' ORDER BY LineNo"_s;
    const QString schema = GetParam() == BackendKind::Sqlite ? QString() : u"billing."_s;
    const TestDatabase& db = reference(GetParam());
    EXPECT_EQ(
        db.column("Billing", linesOf.arg(schema, user)),
        QStringList({"line 2 of `contract`", "line 3 of `contract`", "line 4 of `contract`"}));
    // The database is named in lower case here and must still be the one the lines were added to
    // as "Billing".
    connection.execute(Statement::procedure("billing", "sp_billing_soa_delete_lines", {user}));
    EXPECT_TRUE(db.column("Billing", linesOf.arg(schema, user)).isEmpty());
    EXPECT_EQ(db.column("Billing", linesOf.arg(schema, user + "-other")), QStringList{"other"})
        << "another user's lines stay";
    // Clears the remaining line, so the shared database keeps none of this test's lines.
    connection.execute(
        Statement::procedure("billing", "sp_billing_soa_delete_lines", {user + "-other"}));
    // Room charging of an admission, up to a cut-off, runs in the component's order.
    const QDateTime cutoff(QDate(2026, 12, 31), QTime(11, 0, 0));
    // Only that the three procedures accept their parameters is checked, not what they charge.
    EXPECT_NO_THROW(connection.execute(Statement::procedure(
        "Billing", "sp_Billing_Automatic_RoomCharging_PatientForDischarge", {cutoff, adm})));
    EXPECT_NO_THROW(connection.execute(
        Statement::procedure("Billing", "sp_Billing_RoomCharges_Regular", {adm})));
    EXPECT_NO_THROW(connection.execute(
        Statement::procedure("Billing", "sp_Billing_RoomCharges_Maintained", {adm})));
}

TEST_P(ReferenceDatabaseContractTest, RoomChargingCutoffKeepsTheClientsWallClockTime) {
    const TestDatabase& db = reference(GetParam());
    const QString schema = GetParam() == BackendKind::Sqlite ? QString() : u"billing."_s;
    // COALESCE turns a null discharge date into '', so patients count as admitted whether the date
    // is null or empty.
    const QStringList admitted =
        db.column("Billing", u"SELECT IdNum FROM %1tbPatient WHERE AdmissionKind = 1 "
                             u"AND COALESCE(DcrDate, '') = '' ORDER BY IdNum"_s.arg(schema));
    ASSERT_FALSE(admitted.isEmpty()) << "the demo has patients still admitted";
    const QString adm = admitted.back();
    // A clerk eight hours east of the server: the cut-off is the clerk's 09:30, not the
    // server's reading of the same instant.
    const QByteArray oldZone = qgetenv("TZ");
    qputenv("TZ", "Asia/Manila");
    // The C library reads TZ again only when told to, so the change of variable needs this call
    // before local times are worked out.
    tzset();
    // Manila is eight hours ahead of UTC, so 09:30 there is 01:30 UTC. A layer that converted the
    // time on its way would store "2026-12-30 01:30:00", and the comparison at the end would fail.
    const QDateTime cutoff(QDate(2026, 12, 30), QTime(9, 30, 0));
    // The zone belongs to the whole process, so a failing call must not leave it at Manila for the
    // tests that follow. The exception is passed on so that this test still fails.
    try {
        connection.execute(Statement::procedure(
            "Billing", "sp_Billing_Automatic_RoomCharging_PatientForDischarge", {cutoff, adm}));
    } catch (...) {
        qputenv("TZ", oldZone);
        tzset();
        throw;
    }
    qputenv("TZ", oldZone);
    tzset();
    // The stored text is compared whole, so a shift of hours, a changed date or an added zone
    // suffix would all fail.
    EXPECT_EQ(db.column("Billing", u"SELECT ChargeCutoff FROM %1tbPatient WHERE IdNum = '%2'"_s.arg(
                                       schema, adm)),
              QStringList{"2026-12-30 09:30:00"});
}

// Every test above runs once per backend that everyBackend lists, and those that cannot run on
// this machine skip themselves in SetUp.
INSTANTIATE_TEST_SUITE_P(AllBackends, ReferenceDatabaseContractTest,
                         tavorin::testing::everyBackend(), tavorin::testing::backendCaseName);

} // namespace
