// PostgreSQL rows are read with libpq on the session Qt's driver opened. Every value must be
// what the driver itself hands up (its type and its text), and every failure must read the
// same, or a statement would change with the way its rows were read: each case reads the
// same call on two sessions, one through libpq and one through the driver, and compares.

#include "support/ScopedTimeZone.h"
#include "support/TestDatabase.h"

#include "billingdb/BillingDatabase.h"
#include "data/ConnectionText.h"
#include "data/PostgresBackend.h"
#include "data/WriteRefused.h"
#include "values/ComponentError.h"

#include <QRegularExpression>
#include <cmath>
#include <ctime>
#include <gtest/gtest.h>
#include <memory>

using namespace Qt::StringLiterals;

using namespace tavorin;
using tavorin::testing::BackendKind;
using tavorin::testing::ScopedTimeZone;
using tavorin::testing::TestDatabase;

namespace {

std::string describe(const QVariant& v) {
    return u"%1 \"%2\"%3"_s
        .arg(QString::fromLatin1(v.typeName() ? v.typeName() : "invalid"), v.toString(),
             v.isNull() ? u" (null)"_s : QString())
        .toStdString();
}

void expectSameRows(const RowSet& direct, const RowSet& driver) {
    ASSERT_EQ(direct.columns, driver.columns);
    ASSERT_EQ(direct.rows.size(), driver.rows.size());
    for (qsizetype r = 0; r < driver.rows.size(); ++r) {
        ASSERT_EQ(direct.rows[r].size(), driver.rows[r].size());
        for (qsizetype c = 0; c < driver.rows[r].size(); ++c) {
            SCOPED_TRACE(u"row %1, column %2"_s.arg(r).arg(driver.columns[c]).toStdString());
            const QVariant& a = direct.rows[r][c];
            const QVariant& b = driver.rows[r][c];
            EXPECT_EQ(a.typeId(), b.typeId()) << describe(a) << " against " << describe(b);
            EXPECT_EQ(a.isNull(), b.isNull()) << describe(a) << " against " << describe(b);
            EXPECT_EQ(a.isValid(), b.isValid()) << describe(a) << " against " << describe(b);
            if (b.typeId() == QMetaType::Double) {
                const double x = a.toDouble();
                const double y = b.toDouble();
                EXPECT_TRUE((std::isnan(x) && std::isnan(y)) || x == y)
                    << describe(a) << " against " << describe(b);
            } else {
                EXPECT_TRUE(a == b) << describe(a) << " against " << describe(b);
            }
            EXPECT_EQ(a.toString().toStdString(), b.toString().toStdString());
        }
    }
}

// The rows by column, row after row, as the component reads them.
RowSet rowsOfColumns(const ColumnRows& columns) {
    RowSet rows;
    rows.columns = columns.columns;
    for (qsizetype r = 0; r < columns.rowCount(); ++r) {
        QVariantList row;
        for (qsizetype c = 0; c < columns.columns.size(); ++c) {
            row << columns.at(r, c);
        }
        rows.rows << row;
    }
    return rows;
}

// Failures name their prepared statement, which differs between any two sessions, and the
// server quotes the statement around the fault, so the quote and its caret move with the
// name's length.
QString withoutStatementNames(QString text) {
    static const QRegularExpression name(u"(qpsqlpstmt_|tavorin_read_)[0-9a-f]+"_s);
    static const QRegularExpression quote(u"(LINE [0-9]+: )[^\\n]*\\n *\\^"_s);
    return text.replace(name, u"STATEMENT"_s).replace(quote, u"\\1STATEMENT"_s);
}

class PostgresReadTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_db = std::make_unique<TestDatabase>(BackendKind::Postgres, TestDatabase::Contents::Bare);
        if (!s_db->skipReason().isEmpty()) {
            return;
        }
        s_db->loadDemo(GeneratorOptions{3, 60, 11});
        s_db->exec("", types);
        s_db->exec("", "CREATE FUNCTION billing.sp_test_fails(t text) RETURNS TABLE(\"A\" text) "
                       "LANGUAGE plpgsql AS $$ BEGIN RAISE EXCEPTION 'no ledger for %', t USING "
                       "ERRCODE = 'P0001'; END $$");
        s_db->exec("", "CREATE FUNCTION billing.sp_test_session() RETURNS TABLE(\"Pid\" integer, "
                       "\"Reads\" bigint) LANGUAGE sql AS $$ SELECT pg_backend_pid(), (SELECT "
                       "count(*) FROM pg_prepared_statements WHERE name LIKE 'tavorin_read_%') $$");
        // Texts that repeat down a column, that never do, that are long, and that start to
        // repeat only after many rows.
        s_db->exec("", "CREATE FUNCTION billing.sp_test_many(n integer) RETURNS TABLE(\"Rep\" "
                       "text, \"Uniq\" text, \"Long\" text, \"Late\" text, \"N\" integer) "
                       "LANGUAGE sql AS $$ SELECT 'item ' || (i % 7), 'line ' || i, "
                       "repeat('x', 70 + i % 20) || (i % 3), CASE WHEN i < 600 THEN 'u' || i "
                       "ELSE 'r' || (i % 2) END, i FROM generate_series(1, n) AS i $$");
        s_db->exec("", "CREATE FUNCTION billing.sp_test_echo(t text, n integer, d numeric) "
                       "RETURNS TABLE(\"T\" text, \"N\" integer, \"D\" numeric) LANGUAGE sql AS "
                       "$$ SELECT t, n, d $$");
    }
    static void TearDownTestSuite() { s_db.reset(); }

    void SetUp() override {
        if (!s_db->skipReason().isEmpty()) {
            GTEST_SKIP() << s_db->skipReason().toStdString();
        }
        const ConnectionText text = ConnectionText::parse(s_db->connectionText());
        direct = std::make_unique<PostgresBackend>();
        direct->open(text);
        driver = std::make_unique<PostgresBackend>();
        driver->setReadsWithLibpq(false);
        driver->open(text);
    }

    // The session's process and how many reads libpq has prepared on it.
    static std::pair<int, qlonglong> session(PostgresBackend& backend) {
        const RowSet rows = backend.run(Statement::procedure("Billing", "sp_test_session"), true);
        return {rows.rows.at(0).at(0).toInt(), rows.rows.at(0).at(1).toLongLong()};
    }

    void expectSame(const Statement& statement) {
        SCOPED_TRACE(statement.displayName().toStdString());
        const RowSet a = direct->run(statement, true);
        const RowSet b = driver->run(statement, true);
        expectSameRows(a, b);
    }

    // The rows by column straight from libpq against the rows the driver gives, read-only
    // or not.
    void expectSameColumns(const Statement& statement) {
        SCOPED_TRACE(statement.displayName().toStdString());
        for (const bool readOnly : {false, true}) {
            SCOPED_TRACE(readOnly ? "read-only" : "read");
            const RowSet b = driver->run(statement, true);
            expectSameRows(rowsOfColumns(direct->readColumns(statement, readOnly)), b);
        }
    }

    // The failure of a call both ways, its number and text compared.
    void expectSameFailure(const Statement& statement) {
        SCOPED_TRACE(statement.displayName().toStdString());
        QString texts[2];
        int numbers[2] = {0, 0};
        PostgresBackend* backends[] = {direct.get(), driver.get()};
        for (int i = 0; i < 2; ++i) {
            try {
                backends[i]->run(statement, true);
                ADD_FAILURE() << "the call must fail";
            } catch (const ComponentError& e) {
                texts[i] = e.description();
                numbers[i] = e.number();
            }
        }
        EXPECT_EQ(numbers[0], numbers[1]);
        EXPECT_EQ(numbers[0], ComponentError::Database);
        EXPECT_EQ(withoutStatementNames(texts[0]).toStdString(),
                  withoutStatementNames(texts[1]).toStdString());
    }

    static const char* const types;
    static inline std::unique_ptr<TestDatabase> s_db;
    std::unique_ptr<PostgresBackend> direct;
    std::unique_ptr<PostgresBackend> driver;
};

// A value of every type a procedure may hand back, at its edges, and a null of each.
const char* const PostgresReadTest::types = R"(
CREATE FUNCTION billing.sp_test_types() RETURNS TABLE(
  "Txt" text, "Var" varchar(20), "Chr" char(4), "Int" integer, "Small" smallint,
  "Big" bigint, "Real" real, "Dbl" double precision, "Num" numeric(12,2), "Wide" numeric,
  "Day" date, "At" time, "AtZ" timetz, "Stamp" timestamp, "StampZ" timestamptz, "Yes" boolean,
  "Bytes" bytea, "Id" oid, "Json" json) LANGUAGE sql AS $$
VALUES
  ('Ñame ''quoted'' \ back', 'v', 'ab', 2147483647, '-32768'::smallint, 9223372036854775807,
   1.1::real, 0.1::float8, 1234.50, 12345678901234567890.123456789, DATE '2026-12-01',
   TIME '08:30:05.123456', TIMETZ '08:30:05+08', TIMESTAMP '2026-12-01 23:59:59.999',
   TIMESTAMPTZ '2026-12-01 23:30:00+08', true, '\x00ff41'::bytea, 42::oid, '{"a": 1}'::json),
  ('', '', '', '-2147483648'::integer, 0::smallint, '-9223372036854775808'::bigint, 'NaN'::real, 'Infinity'::float8,
   -0.01, 'NaN'::numeric, DATE '0099-02-28', TIME '00:00:00', TIMETZ '00:00:00-03:30',
   TIMESTAMP '1999-12-31 00:00:00', TIMESTAMPTZ '2027-06-30 12:00:00-05:30', false, ''::bytea,
   0::oid, '[]'::json),
  (NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL,
   NULL, NULL, NULL, NULL),
  ('x', 'y', 'z', 0, 1::smallint, 0, '-Infinity'::real, -1e308::float8, 0, 0.000001,
   'infinity'::date, TIME '23:59:59', TIMETZ '23:59:59+14', 'infinity'::timestamp,
   '-infinity'::timestamptz, false, '\x5c'::bytea, 4294967295::oid, 'null'::json),
  ('y', 'z', 'w', 7, 2::smallint, 1, 3.4e38::real, 5e-324::float8, 9999999999.99, 1e-20,
   DATE '2024-02-29', TIME '12:00:00', TIMETZ '12:00:00+00', TIMESTAMP '2024-02-29 12:00:00',
   TIMESTAMPTZ '2024-02-29 00:00:00+00', true, '\x01'::bytea, 1::oid, '1'::json)
$$)";

TEST_F(PostgresReadTest, EveryTypeReadsAsTheDriverReadsItInEveryTimeZone) {
    for (const char* zone : {"UTC", "Asia/Manila", "America/St_Johns"}) {
        SCOPED_TRACE(zone);
        const ScopedTimeZone tz(zone);
        expectSame(Statement::procedure("Billing", "sp_test_types"));
    }
    // The rows came through libpq, not through the driver.
    EXPECT_GE(session(*direct).second, 1);
    EXPECT_EQ(session(*driver).second, 0);
}

TEST_F(PostgresReadTest, ParametersReachTheServerAsTheDriverSendsThem) {
    const QVariantList cases[] = {
        {QString("Ñame 'x' \\ y"), 7, 0.1},        {QString(""), -1, 1234.5},
        {QString(), QVariant(), QVariant()},       {QString("a"), qint16(3), 1e-7},
        {QString("b"), qlonglong(12), qint16(-4)}, {QString("c"), 5, 0.30000000000000004},
    };
    for (const QVariantList& params : cases) {
        expectSame(Statement::procedure("Billing", "sp_test_echo", params));
    }
}

TEST_F(PostgresReadTest, TheStatementsProceduresReadTheSameRows) {
    const QString admission = demoSampleAdmission();
    expectSame(Statement::procedure(QString(),
                                    "sp_Search_For_Patient_Transactions_In_Billing_Tables_With_"
                                    "Room_And_Doctor_As_Least_Priority",
                                    {admission, QString("1")}));
    expectSame(Statement::procedure("Billing", "sp_billing_search_for_patient_transactions_Corvane",
                                    {admission, QString("")}));
    // The lines a statement stored, read back.
    const auto addLine = [](qsizetype i) {
        return Statement::procedure(
            "Billing", "sp_billing_soa_add_line",
            {u"LINE %1  1,234.50 Ñ"_s.arg(i), qint16(i + 1), QString("READER")});
    };
    direct->runAsOneTransaction(40, addLine, false);
    const Statement readBack =
        Statement::procedure("Billing", "sp_billing_soa_get_lines", {QString("READER")});
    expectSame(readBack);
    EXPECT_EQ(direct->run(readBack, true).rows.size(), 40);
    expectSame(Statement::procedure("Billing", "sp_test_many", {2000}));
    // A call that asks for at most so many rows gets the first of them.
    Statement limited = Statement::procedure("Billing", "sp_test_many", {2000});
    limited.rowLimit = 601;
    const RowSet first = direct->run(limited, true);
    const RowSet all = driver->run(limited, true);
    ASSERT_EQ(first.rows.size(), 601);
    ASSERT_EQ(all.rows.size(), 2000);
    RowSet prefix = all;
    prefix.rows.resize(601);
    expectSameRows(first, prefix);
    expectSame(Statement::dischargeNotices(admission));
    expectSame(Statement::serverDate());
}

TEST_F(PostgresReadTest, RowsByColumnReadAsTheDriverReadsThem) {
    for (const char* zone : {"UTC", "Asia/Manila", "America/St_Johns"}) {
        SCOPED_TRACE(zone);
        const ScopedTimeZone tz(zone);
        expectSameColumns(Statement::procedure("Billing", "sp_test_types"));
    }
    const QString admission = demoSampleAdmission();
    expectSameColumns(Statement::procedure(
        QString(),
        "sp_Search_For_Patient_Transactions_In_Billing_Tables_With_Room_And_Doctor_As_Least_"
        "Priority",
        {admission, QString("1")}));
    expectSameColumns(Statement::dischargeNotices(admission));
    const Statement many = Statement::procedure("Billing", "sp_test_many", {2000});
    expectSameColumns(many);
    // A value the rows repeat is held once: seven items beside the null.
    EXPECT_EQ(direct->readColumns(many, false).values[0].size(), 1 + 7);
    // A call that asks for at most so many rows gets the first of them.
    Statement limited = many;
    limited.rowLimit = 601;
    RowSet prefix = driver->run(many, true);
    prefix.rows.resize(601);
    expectSameRows(rowsOfColumns(direct->readColumns(limited, true)), prefix);
    // The rows came through libpq.
    EXPECT_GE(session(*direct).second, 1);
}

TEST_F(PostgresReadTest, ARowsByColumnReadThatWritesIsRefusedAndKeepsNothing) {
    const Statement addLine = Statement::procedure("Billing", "sp_billing_soa_add_line",
                                                   {u"LINE 1"_s, qint16(1), QString("COLUMNS")});
    EXPECT_THROW(direct->readColumns(addLine, true), WriteRefused);
    const Statement readBack =
        Statement::procedure("Billing", "sp_billing_soa_get_lines", {QString("COLUMNS")});
    EXPECT_EQ(direct->readColumns(readBack, false).rowCount(), 0);
    // And the session goes on reading.
    expectSameColumns(Statement::procedure("Billing", "sp_test_echo", {QString("x"), 1, 2.0}));
}

TEST_F(PostgresReadTest, AFailingCallFailsWithTheSameNumberAndText) {
    expectSameFailure(Statement::procedure("Billing", "sp_test_fails", {QString("A1")}));
    expectSameFailure(Statement::procedure("Billing", "sp_does_not_exist", {QString("A1")}));
    expectSameFailure(Statement::procedure("Billing", "sp_test_echo",
                                           {QString("x"), QString("not a number"), 1.0}));
    expectSameFailure(Statement::procedure("Billing", "sp_test_echo", {QString("x"), true, 1.0}));
    // And the session goes on reading.
    expectSame(Statement::procedure("Billing", "sp_test_echo", {QString("x"), 1, 2.0}));
}

TEST_F(PostgresReadTest, ALostServerFailsWithTheSameNumberAndText) {
    // Both sessions end as a server restart would end them.
    const Statement echo = Statement::procedure("Billing", "sp_test_echo", {QString("x"), 1, 2.0});
    expectSame(echo);
    for (PostgresBackend* backend : {direct.get(), driver.get()}) {
        s_db->exec("", u"SELECT pg_terminate_backend(%1)"_s.arg(session(*backend).first));
    }
    expectSameFailure(echo);
    expectSameFailure(echo);
}

} // namespace
