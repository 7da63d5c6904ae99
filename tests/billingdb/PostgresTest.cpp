// The PostgreSQL form of the reference database answers every call as the embedded one does.
// Runs when TAVORIN_TEST_PG_HOST, _PORT, _USER and _PASSWORD name a server (the test script
// starts a private one); skips with a message otherwise.
#include "BillingCalls.h"
#include "SqliteCatalog.h"
#include "support/TestDatabase.h"

#include "support/QtPrinters.h"
#include "values/ComponentError.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using tavorin::GeneratorOptions;
using tavorin::testing::BackendKind;
using tavorin::testing::ComponentCall;
using tavorin::testing::EmbeddedFolder;
using tavorin::testing::TestDatabase;
using tavorin::testing::TestServer;

// Builds the same demo hospital on a PostgreSQL server and in embedded SQLite files, runs the same
// calls on both and compares the answers as text. callPostgres turns a procedure name and its
// parameters into a SELECT on a function, queryPostgres runs it, and valueText and rowsText bring
// the rows of either side into one form. Both databases are created once from the same options and
// shared by the tests, so whatever a test changes it must change on both sides.
QString valueText(const QVariant& v) {
    // Null is handled first because toString() would give an empty text for it, and a null would
    // then equal an empty string.
    if (v.isNull()) {
        return u"<null>"_s;
    }
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
    case QMetaType::Short:
        // The two drivers may return one number under different types, so integers and doubles
        // take the same path: 2 and 2.0 both give "2". Fifteen digits hide the last-bit noise of
        // binary sums, so 0.1 + 0.2 gives "0.3".
        return QString::number(v.toDouble(), 'g', 15);
    default:
        return v.toString();
    }
}

// One string per row, in the order received, so a different order fails as well and a mismatch
// points to its row.
QStringList rowsText(const QVector<QVariantList>& rows) {
    QStringList out;
    for (const QVariantList& row : rows) {
        QStringList cells;
        for (const QVariant& v : row) {
            cells.append(valueText(v));
        }
        out.append(cells.join(u'|'));
    }
    return out;
}

class BillingPostgres : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Without a server nothing is created and both pointers stay null. SetUp then skips each
        // test before it can use them.
        if (!TestServer::fromEnvironment()) {
            return;
        }
        s_options.patients = 12;
        s_options.seed = 11;
        // An exception is kept as text in s_error, and SetUp fails each test with it before the
        // body runs.
        try {
            s_pg = new TestDatabase(BackendKind::Postgres, TestDatabase::Contents::Bare);
            // Once a server is named, being unable to use it is an error and no longer a reason to
            // skip. The return leaves s_sqlite null, which no test body gets to see.
            if (!s_pg->skipReason().isEmpty()) {
                s_error = s_pg->skipReason();
                return;
            }
            // s_pg is already set when loading starts, so TearDownTestSuite frees it even if
            // loadDemo throws.
            s_pg->loadDemo(s_options);
        } catch (const tavorin::ComponentError& e) {
            s_error = e.description();
        } catch (const std::exception& e) {
            s_error = QString::fromUtf8(e.what());
        }
        s_sqlite = new EmbeddedFolder;
        tavorin::createDemoDatabase(s_sqlite->path(), s_options);
    }
    static void TearDownTestSuite() {
        delete s_sqlite;
        s_sqlite = nullptr;
        delete s_pg;
        s_pg = nullptr;
    }

    void SetUp() override {
        if (!TestServer::fromEnvironment()) {
            GTEST_SKIP() << "no PostgreSQL server: TAVORIN_TEST_PG_HOST is not set";
        }
        ASSERT_TRUE(s_error.isEmpty()) << s_error.toStdString();
    }

    // As the data layer calls a function: lower-case name in the database's schema, integers
    // sent as integers, everything else left to the server to type.
    SqliteCatalog::Result callPostgres(const QString& database, const QString& name,
                                       const QVariantList& params, bool action) {
        QStringList marks;
        for (const QVariant& p : params) {
            marks.append(p.typeId() == QMetaType::Int ? u"CAST(? AS integer)"_s : u"?"_s);
        }
        const QString schema = database.isEmpty() ? u"public"_s : database.toLower();
        // A lookup needs SELECT * FROM to get the function's columns one by one instead of as a
        // single composite value. Adding a line becomes SELECT billing.sp_billing_soa_add_line(?,
        // CAST(? AS integer), ?). PostgreSQL keeps 63 bytes of a name, so the longest search is
        // called by a name that ends in "with_room_".
        const QString sql = QString(action ? u"SELECT %1.%2(%3)"_s : u"SELECT * FROM %1.%2(%3)"_s)
                                .arg(schema, name.toLower().left(63), marks.join(u", "));
        return queryPostgres(sql, params);
    }

    SqliteCatalog::Result queryPostgres(const QString& sql, const QVariantList& params = {}) {
        QSqlQuery q(s_pg->adminDatabase());
        SqliteCatalog::Result result;
        // A fatal ASSERT cannot be used in a function that returns a value, so the failure is
        // recorded and an empty result goes back to the caller.
        if (!q.prepare(sql)) {
            ADD_FAILURE() << sql.toStdString() << ": " << q.lastError().text().toStdString();
            return result;
        }
        for (const QVariant& p : params) {
            q.addBindValue(p);
        }
        if (!q.exec()) {
            ADD_FAILURE() << sql.toStdString() << ": " << q.lastError().text().toStdString();
            return result;
        }
        return SqliteCatalog::Result::of(q);
    }

    inline static GeneratorOptions s_options;
    inline static QString s_error;
    inline static TestDatabase* s_pg = nullptr;
    inline static EmbeddedFolder* s_sqlite = nullptr;
};

TEST_F(BillingPostgres, EveryLookupAnswersAsTheEmbeddedDatabase) {
    SqliteCatalog sqlite(s_sqlite->path());
    for (const ComponentCall& call : billingCalls()) {
        // A call with no expected columns has no answer to compare.
        if (call.columns.isEmpty()) {
            continue;
        }
        SCOPED_TRACE(call.name);
        const auto pg = callPostgres(QLatin1String(call.database), QLatin1String(call.name),
                                     call.params, false);
        const auto lite =
            sqlite.call(QLatin1String(call.database), QLatin1String(call.name), call.params);
        EXPECT_EQ(pg.columns, call.columns);
        // Two empty answers would agree with each other, so the call must find something.
        EXPECT_FALSE(pg.rows.isEmpty());
        EXPECT_EQ(rowsText(pg.rows), rowsText(lite.rows));
    }
}

TEST_F(BillingPostgres, LinesAndRoomChargesChangeBothDatabasesAlike) {
    SqliteCatalog sqlite(s_sqlite->path());
    struct Action {
        const char* database;
        const char* name;
        QVariantList params;
    };
    // Order matters: the U8 line must exist before it is deleted. One cut-off is passed as a
    // QDateTime and the other as text, so both ways are tried.
    const Action actions[] = {
        {"Billing", "sp_billing_soa_add_line", {u"FIRST"_s, 2, u"U7"_s}},
        {"Billing", "sp_billing_soa_add_line", {u"SECOND"_s, 3, u"U7"_s}},
        {"Billing", "sp_billing_soa_add_line", {u"OTHER"_s, 2, u"U8"_s}},
        {"Billing", "sp_billing_soa_delete_lines", {u"U8"_s}},
        {"Billing",
         "sp_Billing_Automatic_RoomCharging_PatientForDischarge",
         {QDateTime(QDate(2026, 12, 23), QTime(15, 45)), u"A000002"_s}},
        {"Billing", "sp_Billing_RoomCharges_Regular", {u"A000002"_s}},
        {"Billing", "sp_Billing_RoomCharges_Maintained", {u"A000002"_s}},
        {"Billing",
         "sp_Billing_Automatic_RoomCharging_PatientForDischarge",
         {u"2026-12-22 09:00:00"_s, u"A000003"_s}},
        {"Billing", "sp_Billing_RoomCharges_Regular", {u"A000003"_s}},
    };
    for (const Action& a : actions) {
        callPostgres(QLatin1String(a.database), QLatin1String(a.name), a.params, true);
        sqlite.call(QLatin1String(a.database), QLatin1String(a.name), a.params);
    }
    const QString lines =
        u"SELECT UserID, LineNo, LineText FROM %1.tbBillSOALines ORDER BY UserID, LineNo"_s;
    // U8's line is gone and U7's two remain. Checking against literal rows keeps the comparison
    // below from passing on two tables that are wrong in the same way.
    EXPECT_EQ(rowsText(queryPostgres(lines.arg(u"billing"_s)).rows),
              (QStringList{"U7|2|FIRST", "U7|3|SECOND"}));
    EXPECT_EQ(rowsText(queryPostgres(lines.arg(u"billing"_s)).rows),
              rowsText(sqlite.query(lines.arg(u"Billing"_s)).rows));
    // TransID sets the order but is not selected, so the sequence of postings must agree while the
    // numbers themselves may differ.
    const QString ledger = u"SELECT IdNum, TransDate, TransTime, RevenueID, ItemID, ItemDesc, "
                           u"Quantity, Amount, DrCr, RefNum, RoomID, UserID, LocationID, PeriodID "
                           u"FROM %1.tbTransactions ORDER BY TransID"_s;
    const QStringList pg = rowsText(queryPostgres(ledger.arg(u"billing"_s)).rows);
    EXPECT_EQ(pg, rowsText(sqlite.query(ledger.arg(u"Billing"_s)).rows));
    // The cut-off passed to the automatic charging must be stored on the admission, in the same
    // form whichever type it came as.
    EXPECT_EQ(rowsText(queryPostgres(u"SELECT chargecutoff FROM billing.tbpatient "
                                     u"WHERE idnum IN ('A000002', 'A000003') "
                                     u"ORDER BY idnum"_s)
                           .rows),
              (QStringList{"2026-12-23 15:45:00", "2026-12-22 09:00:00"}));
}

TEST_F(BillingPostgres, RowsWithoutTimeSortAlikeOnBothBackends) {
    // The two servers put nulls at opposite ends of an order; the procedures must not care.
    SqliteCatalog sqlite(s_sqlite->path());
    // The new row takes the admission's earliest transaction date, so it shares its day with an
    // existing row and its missing time can affect the order. GROUP BY yields one row for the
    // admission.
    const QString insert =
        u"INSERT INTO %1.tbTransactions (IdNum, TransDate, TransTime, RevenueID, ItemDesc, Amount, "
        u"DrCr, RefNum) SELECT IdNum, MIN(TransDate), NULL, 'PH', 'NO TIME', 10, 'D', 'NT-1' "
        u"FROM %1.tbTransactions WHERE IdNum = 'A000001' GROUP BY IdNum"_s;
    queryPostgres(insert.arg(u"billing"_s));
    sqlite.query(insert.arg(u"Billing"_s));
    const std::pair<const char*, const char*> calls[] = {
        {"sp_Search_For_Patient_Transactions_In_Billing_Tables_With_Room_And_Doctor_As_Least_"
         "Priority",
         "1"},
        {"sp_Search_For_Patient_Transactions_In_Billing_Tables_Detailed_Consolidated", "000001B"}};
    for (const auto& [name, second] : calls) {
        const QVariantList params{u"A000001"_s, QLatin1String(second)};
        EXPECT_EQ(rowsText(callPostgres(QString(), QLatin1String(name), params, false).rows),
                  rowsText(sqlite.call(QString(), QLatin1String(name), params).rows))
            << name;
    }
    EXPECT_EQ(
        rowsText(callPostgres(u"Billing"_s, u"sp_billing_search_for_patient_transactions_Corvane"_s,
                              {u"A000001"_s, u""_s}, false)
                     .rows),
        rowsText(sqlite
                     .call(u"Billing"_s, u"sp_billing_search_for_patient_transactions_Corvane"_s,
                           {u"A000001"_s, u""_s})
                     .rows));
}

} // namespace
