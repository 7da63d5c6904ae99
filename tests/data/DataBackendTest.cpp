// The data layer's behaviour, run as rows over every backend: the embedded SQLite files,
// PostgreSQL through QPSQL, and PostgreSQL through QODBC with the real ODBC driver.

#include "support/DatabaseFaults.h"
#include "support/ScopedTimeZone.h"
#include "support/TestDatabase.h"

#include "data/Backend.h"
#include "data/Connection.h"
#include "data/Recordset.h"
#include "data/ServerClock.h"
#include "data/WriteRefused.h"
#include "values/ComponentError.h"
#include "values/ProcessHooks.h"

#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <ctime>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using namespace tavorin;
using namespace tavorin;
using tavorin::testing::BackendKind;
using tavorin::testing::databaseCallCount;
using tavorin::testing::failNthDatabaseCall;
using tavorin::testing::ScopedTimeZone;
using tavorin::testing::TestDatabase;

namespace {

// Gives each test a database of the backend under test and room for one connection to it. A test
// first defines its tables and procedures on db, then calls open(), and only after that can use
// rows(), which reads through the connection without checking that there is one.
class DataBackendTest : public ::testing::TestWithParam<BackendKind> {
protected:
    void SetUp() override {
        db = std::make_unique<TestDatabase>(GetParam());
        // A skip in SetUp keeps googletest from running the test body, so the tests use db without
        // asking again. TearDown still runs, with no connection made.
        if (!db->skipReason().isEmpty()) {
            GTEST_SKIP() << db->skipReason().toStdString();
        }
    }
    void TearDown() override {
        // Disarmed first, as a test that stopped early may leave a fault waiting for some later
        // call. The connection is then closed before the database beneath it goes away.
        failNthDatabaseCall(0);
        connection.reset();
        db.reset();
    }

    Connection& open() {
        // Assigning a new connection destroys the former one, so a reference from an earlier
        // open() must not be used after this. It is stored before it is opened, so TearDown also
        // clears up one whose open threw.
        connection = std::make_unique<Connection>();
        connection->open(db->connectionText());
        return *connection;
    }

    bool sqlite() const { return GetParam() == BackendKind::Sqlite; }

    // Reads every row of a call, each as a list of the named columns.
    QList<QVariantList> rows(const Statement& st, const QStringList& columns) {
        Recordset rs;
        rs.setCursorLocation(CursorLocation::Client);
        rs.open(st, *connection);
        QList<QVariantList> out;
        // A recordset opens on its first row, so the row is read before moveNext. An empty result
        // is at its end at once and gives an empty list.
        while (!rs.eof()) {
            QVariantList row;
            for (const QString& c : columns) {
                row << rs.field(c);
            }
            out << row;
            rs.moveNext();
        }
        rs.close();
        return out;
    }

    // Declared before the connection because members are destroyed in reverse order: the
    // connection goes first, as in TearDown.
    std::unique_ptr<TestDatabase> db;
    std::unique_ptr<Connection> connection;
};

// Makes the table of text lines per user and the three procedures that add, delete and read them.
// It has to run once per test database, before the first call that uses them.
void defineLineStore(const TestDatabase& db) {
    // In SQLite the database Billing is a file of its own, chosen by the first argument. In
    // PostgreSQL it is a schema, so the name goes into the SQL and the argument stays empty.
    if (db.kind() == BackendKind::Sqlite) {
        db.exec("Billing", "CREATE TABLE tbLines (LineText TEXT, LineNo INTEGER, UserID TEXT)");
    } else {
        db.exec("", "CREATE TABLE billing.tblines (linetext text, lineno smallint, userid text)");
    }
    // Both spellings are handed over: a list of SQLite statements with numbered parameters, and
    // one PostgreSQL function. The order text, number, user is what callers rely on, as values are
    // bound by position. The number is a smallint, so callers pass a qint16.
    db.defineProcedure(
        "Billing", "sp_billing_soa_add_line",
        {"INSERT INTO Billing.tbLines (LineText, LineNo, UserID) VALUES (?1, ?2, ?3)"},
        "CREATE FUNCTION billing.sp_billing_soa_add_line(t text, n smallint, u text) RETURNS "
        "void LANGUAGE sql AS $$ INSERT INTO billing.tblines VALUES (t, n, u) $$");
    db.defineProcedure(
        "Billing", "sp_billing_soa_delete_lines", {"DELETE FROM Billing.tbLines WHERE UserID = ?1"},
        "CREATE FUNCTION billing.sp_billing_soa_delete_lines(u text) RETURNS void LANGUAGE sql "
        "AS $$ DELETE FROM billing.tblines WHERE userid = u $$");
    // The output names are quoted because PostgreSQL would otherwise report them in lower case.
    // Rows come in order of their number, which lets the tests compare by position.
    db.defineProcedure("Billing", "sp_test_lines",
                       {"SELECT LineText, LineNo FROM Billing.tbLines WHERE UserID = ?1 ORDER BY "
                        "LineNo"},
                       "CREATE FUNCTION billing.sp_test_lines(u text) RETURNS TABLE(\"LineText\" "
                       "text, \"LineNo\" smallint) LANGUAGE sql AS $$ SELECT linetext, lineno "
                       "FROM billing.tblines WHERE userid = u ORDER BY lineno $$");
}

// One row carries a value of each kind, so the test pins which type a column is given as well as
// what it holds. The SQLite and PostgreSQL procedures must yield the same row.
TEST_P(DataBackendTest, ProcedureReturnsItsColumnsByNameWithParametersInOrderAndNullsKept) {
    db->defineProcedure(
        "Billing", "sp_test_echo",
        {"SELECT ?1 AS First, ?2 AS Second, ?3 AS Third, NULL AS \"Nothing\", 1234.5 AS Amount, "
         "'2026-12-01' AS \"When\", '08:30:00' AS At, '2026-12-01 08:30:05' AS Stamp"},
        "CREATE FUNCTION billing.sp_test_echo(a text, b integer, c text) RETURNS TABLE(\"First\" "
        "text, \"Second\" integer, \"Third\" text, \"Nothing\" text, \"Amount\" numeric(12,2), "
        "\"When\" date, \"At\" time, \"Stamp\" timestamp) LANGUAGE sql AS $$ SELECT a, b, c, "
        "NULL::text, 1234.50::numeric(12,2), DATE '2026-12-01', TIME '08:30:00', TIMESTAMP "
        "'2026-12-01 08:30:05' $$");
    open();
    Recordset rs;
    rs.setCursorLocation(CursorLocation::Client);
    // The database name is matched whatever its case, as the component writes both.
    rs.open(Statement::procedure("billing", "sp_test_echo", {QString("Ñame x"), 7, QString("z")}),
            *connection);
    // The count is known before a row has been stepped over.
    ASSERT_EQ(rs.recordCount(), 1);
    ASSERT_FALSE(rs.eof());

    struct Expected {
        const char* column; // in a case other than the procedure's own
        QVariant value;
        // The expected meta type, or -1 where it is left open, as for the integer, whose width is
        // not part of what is promised here.
        int type;
    };
    // A numeric(12,2) arrives as a double, so 1234.50 reads as 1234.5, the same as SQLite's
    // literal. Dates and times arrive as ISO texts, not as Qt date types.
    const Expected expected[] = {
        {"first", QString("Ñame x"), QMetaType::QString},
        {"SECOND", 7, -1},
        {"third", QString("z"), QMetaType::QString},
        {"amount", 1234.5, QMetaType::Double},
        {"when", QString("2026-12-01"), QMetaType::QString},
        {"at", QString("08:30:00"), QMetaType::QString},
        {"stamp", QString("2026-12-01 08:30:05"), QMetaType::QString},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.column);
        const QVariant v = rs.field(e.column);
        EXPECT_FALSE(v.isNull());
        if (e.type >= 0) {
            EXPECT_EQ(v.typeId(), e.type) << v.typeName();
        }
        // Compared as text, so the integer 7 matches whatever integer type it came in.
        EXPECT_EQ(v.toString(), e.value.toString());
    }
    EXPECT_TRUE(rs.field("Nothing").isNull());
    EXPECT_FALSE(rs.field("Nothing").isValid()) << "a null is a plain null, not a typed one";
    rs.moveNext();
    EXPECT_TRUE(rs.eof());
    rs.close();
}

// A long result is held by column with each repeated value once: every cell must still read
// as its own value and type, past the point where a column stops sharing its values, and a
// column SQLite fills with a number, its text and a null keeps each of them apart. A column
// whose texts come in runs, each a prefix of the next and the empty text among them, reads
// each run's own text.
TEST_P(DataBackendTest, ALongResultReadsEveryCellAsItsOwnValueAndType) {
    // The columns differ in how they repeat: Id has 5000 values, Code three, Price four, and the
    // two 70-digit texts of Long differ only in their last digit. Run is the first (i / 2) % 5
    // letters of ABCD: empty for row 1, A for rows 2 and 3, AB for 4 and 5, up to ABCD for 8 and
    // 9, then empty again. Mixed exists only for SQLite, since a PostgreSQL column has one type.
    db->defineProcedure(
        "Billing", "sp_test_repeats",
        {"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) "
         "SELECT i AS Id, 'CODE' || (i % 3) AS Code, (i % 4) * 1.25 AS Price, CASE WHEN i % 5 = "
         "0 THEN NULL ELSE 'D' END AS Maybe, printf('%070d', i % 2) AS Long, CASE i % 4 WHEN 0 "
         "THEN 5 WHEN 1 THEN '5' WHEN 2 THEN 5.0 ELSE NULL END AS Mixed, substr('ABCD', 1, (i / 2) "
         "% 5) AS Run FROM n ORDER BY i"},
        "CREATE FUNCTION billing.sp_test_repeats() RETURNS TABLE(\"Id\" integer, \"Code\" "
        "text, \"Price\" float8, \"Maybe\" text, \"Long\" text, \"Run\" text) LANGUAGE sql AS "
        "$$ SELECT i, 'CODE' || (i % 3), (i % 4) * 1.25::float8, CASE WHEN i % 5 = 0 THEN NULL "
        "ELSE 'D' END, lpad((i % 2)::text, 70, '0'), substr('ABCD', 1, (i / 2) % 5) FROM "
        "generate_series(1, 5000) i ORDER BY i $$");
    open();
    Recordset rs;
    rs.setCursorLocation(CursorLocation::Client);
    rs.open(Statement::procedure("Billing", "sp_test_repeats"), *connection);
    ASSERT_EQ(rs.recordCount(), 5000);
    // Positions are looked up once, outside the loop. Mixed is looked up by name further down,
    // because the PostgreSQL result has no such column.
    const int id = rs.fieldIndex("Id");
    const int code = rs.fieldIndex("Code");
    const int price = rs.fieldIndex("Price");
    const int maybe = rs.fieldIndex("Maybe");
    const int longText = rs.fieldIndex("Long");
    const int run = rs.fieldIndex("Run");
    int mismatches = 0;
    for (int i = 1; i <= 5000; ++i, rs.moveNext()) {
        ASSERT_FALSE(rs.eof());
        const QString expectedLong = QString(69, QLatin1Char('0')) + QString::number(i % 2);
        // The prices are multiples of 1.25 up to 3.75, which a double holds exactly, so == is
        // sound. In each fifth row Maybe must be null and its text is not asked for. An empty Run
        // has to be a text and not a null.
        const bool same =
            rs.field(id).toLongLong() == i && rs.field(code).toString() == u"CODE%1"_s.arg(i % 3) &&
            rs.field(price).typeId() == QMetaType::Double &&
            rs.field(price).toDouble() == (i % 4) * 1.25 &&
            rs.field(maybe).isValid() == (i % 5 != 0) &&
            (i % 5 == 0 || rs.field(maybe).toString() == u"D"_s) &&
            rs.field(longText).toString() == expectedLong &&
            rs.field(run).toString() == u"ABCD"_s.left((i / 2) % 5) && !rs.field(run).isNull();
        // Mismatches are reported for the first three rows at most, so one broken column does not
        // print thousands of lines.
        if (!same && ++mismatches <= 3) {
            ADD_FAILURE() << "row " << i << ": " << rs.field(id).toString().toStdString() << " "
                          << rs.field(code).toString().toStdString() << " "
                          << rs.field(price).toString().toStdString();
        }
        // The whole row and the single fields are two ways to the same cells and have to agree.
        const QVariantList& row = rs.currentRow();
        ASSERT_EQ(row.size(), rs.fieldNames().size());
        EXPECT_EQ(row[code], rs.field(code));
        EXPECT_EQ(row[id], rs.field(id));
        if (sqlite()) {
            const QVariant mixed = rs.field("Mixed");
            // Indexed by i % 4, like the CASE in the procedure: row 4 is the integer 5, row 1 the
            // text, row 2 the double 5.0 and row 3 null. The three values all print as 5, so only
            // the type tells them apart.
            const int expectedType[] = {QMetaType::LongLong, QMetaType::QString, QMetaType::Double,
                                        QMetaType::UnknownType};
            ASSERT_EQ(mixed.typeId(), expectedType[i % 4]) << "row " << i;
            if (mixed.isValid()) {
                EXPECT_EQ(mixed.toString(), u"5"_s) << "row " << i;
            }
        }
    }
    EXPECT_TRUE(rs.eof());
    rs.close();

    // A limited read stops at its limit on every backend.
    Statement limited = Statement::procedure("Billing", "sp_test_repeats");
    // The procedure gives 5000 rows, so a count of 4097 can come only from the limit. The same
    // recordset is opened again after its close.
    limited.rowLimit = 4097;
    rs.open(limited, *connection);
    EXPECT_EQ(rs.recordCount(), 4097);
    rs.close();
}

// A QString is bound as a text even when it is a null QString; only an invalid QVariant becomes an
// SQL null. WasNull is worked out by the database, so it shows what arrived there and not what
// came back.
TEST_P(DataBackendTest, ParametersBindTheSameOnEveryBackend) {
    db->defineProcedure(
        "Billing", "sp_test_bind",
        {"SELECT CASE WHEN ?1 IS NULL THEN 1 ELSE 0 END AS WasNull, ?1 AS Txt, ?2 AS Stamp"},
        "CREATE FUNCTION billing.sp_test_bind(a text, b timestamp) RETURNS TABLE(\"WasNull\" "
        "integer, \"Txt\" text, \"Stamp\" text) LANGUAGE sql AS $$ SELECT CASE WHEN a IS NULL "
        "THEN 1 ELSE 0 END, a, to_char(b, 'YYYY-MM-DD HH24:MI:SS') $$");
    if (!sqlite()) {
        // The server reads a zoned value in its session zone: make that differ from ours.
        db->exec("", "DO $$ BEGIN EXECUTE format('ALTER DATABASE %I SET timezone TO ''UTC''', "
                     "current_database()); END $$");
    }
    const ScopedTimeZone manila("Asia/Manila");
    // The connection is opened after the ALTER DATABASE, because such a setting takes effect only
    // in sessions started later.
    open();
    // A local time in a zone eight hours ahead of UTC. If it were sent with its zone, the server
    // would store 02:15 in place of 10:15.
    const QDateTime cutoff(QDate(2026, 12, 20), QTime(10, 15, 0));
    const struct {
        const char* name;
        QVariant text;
        // Needed beside the text, because a null reads back through toString as an empty text too.
        int wasNull;
        const char* storedText;
    } cases[] = {
        {"null text", QString(), 0, ""},
        {"empty text", QString(""), 0, ""},
        {"plain text", QString("123B"), 0, "123B"},
        {"no value", QVariant(), 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = rows(Statement::procedure("Billing", "sp_test_bind", {c.text, cutoff}),
                      {"WasNull", "Txt", "Stamp"});
        ASSERT_EQ(r.size(), 1);
        EXPECT_EQ(r[0][0].toInt(), c.wasNull);
        EXPECT_EQ(r[0][1].toString().toStdString(), c.storedText);
        EXPECT_EQ(r[0][2].toString().toStdString(), "2026-12-20 10:15:00")
            << "a date-time reaches the database as the wall-clock time it holds";
    }
}

TEST_P(DataBackendTest, ProcedureWithoutRowsGivesAnEmptyOpenResult) {
    defineLineStore(*db);
    open();
    Recordset rs;
    // The cursor location is left at its default here, unlike in rows().
    rs.open(Statement::procedure("Billing", "sp_test_lines", {QString("nobody")}), *connection);
    EXPECT_TRUE(rs.isOpen());
    EXPECT_TRUE(rs.eof());
    EXPECT_EQ(rs.recordCount(), 0);
    // The columns are known even with no row to show them, and are found in another case than the
    // procedure's LineText.
    EXPECT_TRUE(rs.hasField("linetext"));
}

// The two users' lines are added in turn, so reading or deleting by the wrong user would show at
// once. ANA's lines must come back by number, and after her deletion BEN's two remain.
TEST_P(DataBackendTest, LineStoreAddsAndDeletesByUser) {
    defineLineStore(*db);
    Connection& c = open();
    const struct {
        const char* user;
        const char* text;
        qint16 number;
    } lines[] = {{"ANA", "first of ana", 2},
                 {"BEN", "first of ben", 2},
                 {"ANA", "second of ana", 3},
                 {"ANA", "PATIENT`S STATEMENT", 4},
                 {"BEN", "second of ben", 3}};
    for (const auto& l : lines) {
        c.execute(Statement::procedure(
            "Billing", "sp_billing_soa_add_line",
            {QString(l.text), QVariant::fromValue(l.number), QString(l.user)}));
    }
    const QStringList cols = {"LineText", "LineNo"};
    auto ana = rows(Statement::procedure("Billing", "sp_test_lines", {QString("ANA")}), cols);
    ASSERT_EQ(ana.size(), 3);
    EXPECT_EQ(ana[0][0].toString(), "first of ana");
    EXPECT_EQ(ana[2][0].toString(), "PATIENT`S STATEMENT");
    EXPECT_EQ(ana[2][1].toInt(), 4);

    // The database name is in lower case here and capitalised in the other calls; both must reach
    // the same store.
    c.execute(Statement::procedure("billing", "sp_billing_soa_delete_lines", {QString("ANA")}));
    EXPECT_TRUE(
        rows(Statement::procedure("Billing", "sp_test_lines", {QString("ANA")}), cols).isEmpty());
    auto ben = rows(Statement::procedure("Billing", "sp_test_lines", {QString("BEN")}), cols);
    ASSERT_EQ(ben.size(), 2);
    EXPECT_EQ(ben[1][0].toString(), "second of ben");
}

// A phase of the line store: the deletion and many lines as one transaction. Whatever
// fails, and wherever, the user keeps the lines that were there, and the connection goes on.
TEST_P(DataBackendTest, OneTransactionTakesEffectWholeOrNotAtAll) {
    defineLineStore(*db);
    Connection& c = open();
    // With the deletion this makes 701 statements: index 0 deletes and indexes 1 to 700 add lines,
    // so at == lineCount below is the last one.
    constexpr int lineCount = 700; // several of the batches a pipeline sends at once
    // Returns a function that makes statement i on request: 0 deletes the user's lines, and i adds
    // the text "prefix i" under number i + 1, so the numbers run from 2 to 701. It captures by
    // value because it outlives the arguments of this call.
    auto phase = [](const QString& user, const QString& prefix) {
        return [user, prefix](qsizetype i) {
            if (i == 0) {
                return Statement::procedure("billing", "sp_billing_soa_delete_lines", {user});
            }
            return Statement::procedure(
                "Billing", "sp_billing_soa_add_line",
                {prefix + QString::number(i), QVariant::fromValue(qint16(i + 1)), user});
        };
    };
    auto texts = [&](const QString& user) {
        QStringList out;
        for (const QVariantList& row :
             rows(Statement::procedure("Billing", "sp_test_lines", {user}), {"LineText"})) {
            out << row[0].toString();
        }
        return out;
    };
    c.executeAsOneTransaction(lineCount + 1, phase("ANA", "old "));
    // Two statements, the deletion and one line. BEN's single line is there to show that ANA's
    // failures do not touch another user.
    c.executeAsOneTransaction(2, phase("BEN", "ben "));
    const QStringList old = texts("ANA");
    ASSERT_EQ(old.size(), lineCount);
    EXPECT_EQ(old.last(), u"old %1"_s.arg(lineCount));

    // Three places a failure can start: the database rejects the call, the fault switch fails it,
    // or the caller's function throws while it is asked for the next statement.
    enum class Fault { DatabaseRefuses, Injected, CallerThrows };
    const struct {
        Fault fault;
        int at; // the statement that fails, from 0
    } cases[] = {{Fault::DatabaseRefuses, 0},
                 {Fault::DatabaseRefuses, 1},
                 {Fault::DatabaseRefuses, 300},
                 {Fault::DatabaseRefuses, lineCount},
                 {Fault::Injected, 0},
                 {Fault::Injected, 450},
                 {Fault::Injected, lineCount},
                 {Fault::CallerThrows, 1},
                 {Fault::CallerThrows, lineCount}};
    for (const auto& f : cases) {
        SCOPED_TRACE(::testing::Message() << "fault " << int(f.fault) << " at " << f.at);
        const auto next = phase("ANA", "new ");
        if (f.fault == Fault::Injected) {
            // The switch counts calls from 1 and the table from 0, so a fault at 450 is armed as
            // call 451. It is armed just before the transaction, so the reads of the former case
            // are not counted.
            failNthDatabaseCall(f.at + 1);
        }
        try {
            c.executeAsOneTransaction(lineCount + 1, [&](qsizetype i) {
                if (i == f.at && f.fault == Fault::DatabaseRefuses) {
                    return Statement::procedure("Billing", "sp_no_such_procedure", {QString("x")});
                }
                if (i == f.at && f.fault == Fault::CallerThrows) {
                    throw ComponentError(ComponentError::Overflow, u"caller"_s);
                }
                return next(i);
            });
            ADD_FAILURE() << "no failure";
        } catch (const ComponentError& e) {
            // Each failure must come out with its own message. The caller's exception in
            // particular has to pass through the rollback and still be recognised.
            const char* expected = f.fault == Fault::DatabaseRefuses ? "sp_no_such_procedure"
                                   : f.fault == Fault::Injected      ? "Injected failure"
                                                                     : "caller";
            EXPECT_TRUE(e.description().contains(QLatin1String(expected)))
                << e.description().toStdString();
        }
        // Reset before the texts are read, so nothing is left armed for those calls.
        failNthDatabaseCall(0);
        // The deletion is the first statement of the phase, so for a later fault the old lines are
        // there only if it was undone as well. Reading them also shows that the session is not
        // stuck in a failed transaction.
        EXPECT_EQ(texts("ANA"), old);
        EXPECT_EQ(texts("BEN"), QStringList{"ben 1"});
    }
    // The same phase without a fault goes through after nine failures on this one connection.
    c.executeAsOneTransaction(lineCount + 1, phase("ANA", "new "));
    const QStringList now = texts("ANA");
    ASSERT_EQ(now.size(), lineCount);
    EXPECT_EQ(now.first(), u"new 1"_s);
    EXPECT_EQ(now.last(), u"new %1"_s.arg(lineCount));
}

// The lines of a phase given as their bound values (UTF-8 texts and numbers), the way the line
// store gives them: one deletion, then lines; a call may also be given only as a Statement.
class PhaseSource : public CallSource {
public:
    PhaseSource(QString user, QStringList texts)
        : m_user(std::move(user)), m_texts(std::move(texts)) {}
    // One call per text, plus the deletion that comes first.
    qsizetype count() const { return m_texts.size() + 1; }
    // Call at is made from a Statement only; call at fails in the source; call at names a
    // procedure the database lacks.
    qsizetype statementOnlyAt = -1, throwsAt = -1, missingAt = -1;

    // Past the lines, one more call reads the user's lines back.
    const Statement& procedureAt(qsizetype i) override {
        if (i >= count()) {
            return m_read;
        }
        // Asked before the deletion is chosen, so that missingAt = 0 replaces the deletion itself.
        if (i == missingAt) {
            return m_missing;
        }
        return i == 0 ? m_delete : m_add;
    }
    // Fills in the values of call i in parameter order and returns how many there are, or -1 when
    // the call has to be made from statementAt instead. The last part of a value is true for a
    // text and false for a number. The texts are views into m_userUtf8 and m_text, so they hold
    // only until the next call of this method.
    int values(qsizetype i, CallValue* values) override {
        if (i == throwsAt) {
            throw ComponentError(ComponentError::Overflow, u"source"_s);
        }
        if (i == statementOnlyAt || i >= count()) {
            return -1;
        }
        // Kept in a member because a view of a temporary would dangle as soon as this returns.
        m_userUtf8 = m_user.toUtf8();
        if (i == 0) {
            values[0] = {m_userUtf8, 0, true};
            return 1;
        }
        // Call 0 is the deletion, so call i carries text i - 1.
        m_text = m_texts[i - 1].toUtf8();
        // An empty text may come as no bytes at all, and is still a text.
        values[0] = {m_text.isEmpty() ? QByteArrayView() : QByteArrayView(m_text), 0, true};
        // The first line gets number 2, as call 1 adds it; statementAt has to number it the same
        // way.
        values[1] = {{}, i + 1, false};
        values[2] = {m_userUtf8, 0, true};
        return 3;
    }
    // Gives the same call as procedureAt and values together, with the parameters as variants. The
    // two forms must agree, since either may be used for a call.
    Statement statementAt(qsizetype i) override {
        // Throws at the same index as values does, so the fault shows whichever form is asked for.
        if (i == throwsAt) {
            throw ComponentError(ComponentError::Overflow, u"source"_s);
        }
        const Statement& p = procedureAt(i);
        // The deletion and the read that follows the lines take the user alone.
        if (i == 0 || i >= count()) {
            return Statement::procedure(p.database, p.name, {m_user});
        }
        return Statement::procedure(p.database, p.name,
                                    {m_texts[i - 1], QVariant::fromValue(qint16(i + 1)), m_user});
    }

private:
    QString m_user;
    QStringList m_texts;
    QByteArray m_userUtf8, m_text;
    // These carry names and no parameters. procedureAt returns references to them, so they are
    // members and live as long as the source.
    const Statement m_delete = Statement::procedure("billing", "sp_billing_soa_delete_lines");
    const Statement m_add = Statement::procedure("Billing", "sp_billing_soa_add_line");
    const Statement m_missing = Statement::procedure("Billing", "sp_no_such_procedure");
    const Statement m_read = Statement::procedure("Billing", "sp_test_lines");
};

// Bound calls store every text exactly (empty, accented, long) with its number, in one
// transaction that a failure anywhere leaves as if it never began.
TEST_P(DataBackendTest, BoundCallsStoreEachLineExactlyAndWholeOrNotAtAll) {
    defineLineStore(*db);
    Connection& c = open();
    // Gives each line as "number|text" and writes a null as <null>, so an empty text that was
    // stored as a null does not pass for one.
    auto stored = [&](const QString& user) {
        QList<QVariantList> out =
            rows(Statement::procedure("Billing", "sp_test_lines", {user}), {"LineText", "LineNo"});
        QStringList texts;
        for (const QVariantList& row : out) {
            texts << u"%1|%2"_s.arg(row[1].toInt())
                         .arg(row[0].isValid() ? row[0].toString() : u"<null>"_s);
        }
        return texts;
    };
    // An empty text, an accented one and one of 300 characters, then 600 plain lines: 603 texts,
    // so 604 calls with the deletion, and call 603 is the last.
    QStringList texts = {QString(""), u"PATIENT`S Ñame ü € 中"_s, QString(300, QLatin1Char('x'))};
    for (int i = 0; i < 600; ++i) {
        texts << u"line %1"_s.arg(i);
    }
    QStringList expected;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        // Text 0 is added by call 1 under number 2, hence the offset.
        expected << u"%1|%2"_s.arg(i + 2).arg(texts[i]);
    }

    PhaseSource first("ANA", texts);
    // One call in the middle, the one with the accented text, has to go by way of a Statement. The
    // lines must still be stored in order when the two forms are mixed.
    first.statementOnlyAt = 2;
    c.executeAsOneTransaction(first.count(), first);
    ASSERT_EQ(stored("ANA"), expected);

    enum class Fault { Injected, SourceThrows, MissingProcedure };
    const struct {
        Fault fault;
        // Counted from 0 over the 604 calls, so 603 fails the last line, when the rest of the
        // phase has already been given.
        qsizetype at;
    } cases[] = {{Fault::Injected, 0},          {Fault::Injected, 301},
                 {Fault::Injected, 603},        {Fault::SourceThrows, 1},
                 {Fault::SourceThrows, 603},    {Fault::MissingProcedure, 0},
                 {Fault::MissingProcedure, 450}};
    for (const auto& f : cases) {
        SCOPED_TRACE(::testing::Message() << "fault " << int(f.fault) << " at " << f.at);
        PhaseSource next("ANA", {u"new"_s});
        // As many texts as were stored before, so that each index in the table falls on a real
        // call. They all read "new", which would show in the comparison if a part of the phase
        // were kept.
        PhaseSource longer("ANA", QStringList(texts.size(), u"new"_s));
        if (f.fault == Fault::Injected) {
            // The switch counts from 1.
            failNthDatabaseCall(int(f.at) + 1);
        }
        if (f.fault == Fault::SourceThrows) {
            longer.throwsAt = f.at;
        }
        if (f.fault == Fault::MissingProcedure) {
            longer.missingAt = f.at;
        }
        EXPECT_THROW(c.executeAsOneTransaction(longer.count(), longer), ComponentError);
        failNthDatabaseCall(0);
        EXPECT_EQ(stored("ANA"), expected);
    }

    // A transaction whose last call's first row makes one more call.
    PhaseSource then("BEN", {u"ben's"_s});
    // Three calls: the deletion, the line, and at index 2, past count(), the read of the user's
    // lines. The function gets the first row of that read by column name and returns the one
    // further call.
    c.executeAsOneTransactionThen(then.count() + 1, then, [](const QVariantMap& row) {
        return Statement::procedure("Billing", "sp_billing_soa_add_line",
                                    {row.value("LineText").toString() + " again",
                                     QVariant::fromValue(qint16(9)), QString("BEN")});
    });
    // The second text is built from the row that was read, so the read saw the line added just
    // before it in the same transaction.
    EXPECT_EQ(stored("BEN"), (QStringList{"2|ben's", "9|ben's again"}));
}

// A phase is pipelined even right after rows were read on the session: a statement runs
// and its rows are read before every phase, and a phase that fell back to one round trip
// a call is correct but several times slower. A pipelined phase leaves its calls
// prepared under the backend's own names, which the session itself can see.
TEST_P(DataBackendTest, APhaseAfterReadingRowsIsPipelinedOnPostgres) {
    if (GetParam() != BackendKind::Postgres) {
        GTEST_SKIP() << "only the libpq session has a pipeline";
    }
    defineLineStore(*db);
    // The view pg_prepared_statements shows the statements of the session that asks, so the count
    // has to be read over the same connection as the phase. The underscores are escaped because
    // LIKE takes a bare one for any character.
    db->defineProcedure("Billing", "sp_test_pipelined", {},
                        "CREATE FUNCTION billing.sp_test_pipelined() RETURNS TABLE(\"Prepared\" "
                        "bigint) LANGUAGE sql AS $$ SELECT count(*) FROM pg_prepared_statements "
                        "WHERE name LIKE 'tavorin\\_pipelined\\_%' $$");
    Connection& c = open();
    auto prepared = [&] {
        return rows(Statement::procedure("Billing", "sp_test_pipelined"), {"Prepared"})
            .value(0)
            .value(0)
            .toInt();
    };
    // Starting from none makes the count after the phase its own work.
    ASSERT_EQ(prepared(), 0); // a row read just before the phase
    c.executeAsOneTransaction(3, [](qsizetype i) {
        if (i == 0) {
            return Statement::procedure("billing", "sp_billing_soa_delete_lines", {"ANA"});
        }
        return Statement::procedure(
            "Billing", "sp_billing_soa_add_line",
            {u"line %1"_s.arg(i), QVariant::fromValue(qint16(i + 1)), u"ANA"_s});
    });
    // Three calls but two procedures: the statement that adds a line is prepared for call 1 and
    // used again for call 2.
    EXPECT_EQ(prepared(), 2) << "the deletion and the line, each prepared once for the pipeline";
    EXPECT_EQ(rows(Statement::procedure("Billing", "sp_test_lines", {"ANA"}), {"LineText"}),
              (QList<QVariantList>{{"line 1"}, {"line 2"}}));
}

// Session locks as two clerks' sessions meet them: one name excludes, other names never
// wait, and a lock ends with its holder's session.
TEST_P(DataBackendTest, ASessionLockExcludesOtherSessionsUntilGivenBackOrClosed) {
    Connection& first = open();
    auto second = std::make_unique<Connection>();
    // A lock that is held elsewhere is waited for up to the command time-out. The default of 120
    // seconds would make each refusal below take two minutes.
    second->setCommandTimeout(1);
    second->open(db->connectionText());
    first.setCommandTimeout(1);

    EXPECT_TRUE(first.lock("lines of ANA"));
    EXPECT_TRUE(first.lock("lines of ANA")) << "a held lock is taken again at once";
    EXPECT_FALSE(second->lock("lines of ANA")) << "waited its time-out, then gave up";
    EXPECT_TRUE(second->lock("lines of BEN"));
    // Case counts in a lock name on these backends, so ANA's lock does not stand in the way.
    EXPECT_TRUE(second->lock("lines of ana")) << "another name";
    EXPECT_FALSE(first.lock("lines of BEN"));

    // The name was locked twice and is given back once, and yet the other session gets it next.
    // Repeated locks are therefore not counted, although PostgreSQL's own advisory locks are.
    first.unlock("lines of ANA");
    EXPECT_TRUE(second->lock("lines of ANA"));
    EXPECT_FALSE(first.lock("lines of ANA"));
    // Giving back a name that was not taken must not throw.
    second->unlock("lines of never taken"); // nothing to give back

    // This session still holds ANA, BEN and ana. No unlock is sent for them, so the two locks
    // taken next depend on the close alone.
    second.reset(); // the session ends with its locks
    EXPECT_TRUE(first.lock("lines of ANA"));
    EXPECT_TRUE(first.lock("lines of BEN"));
}

TEST_P(DataBackendTest, UnqualifiedCallsRunInTheDefaultDatabase) {
    // Both databases get a table of the same name with different contents, so the row that comes
    // back tells where the call ran.
    if (sqlite()) {
        db->exec("PatientData", "CREATE TABLE tbWhere (v TEXT)");
        db->exec("PatientData", "INSERT INTO tbWhere VALUES ('default')");
        db->exec("Billing", "CREATE TABLE tbWhere (v TEXT)");
        db->exec("Billing", "INSERT INTO tbWhere VALUES ('billing')");
    } else {
        db->exec("", "CREATE TABLE public.tbwhere (v text)");
        db->exec("", "INSERT INTO public.tbwhere VALUES ('default')");
        db->exec("", "CREATE TABLE billing.tbwhere (v text)");
        db->exec("", "INSERT INTO billing.tbwhere VALUES ('billing')");
    }
    // The table is not qualified here, so it has to be found in the default database: PatientData
    // in SQLite and the schema public in PostgreSQL.
    db->defineProcedure("PatientData", "sp_test_where", {"SELECT v AS Place FROM tbWhere"},
                        "CREATE FUNCTION public.sp_test_where() RETURNS TABLE(\"Place\" text) "
                        "LANGUAGE sql AS $$ SELECT v FROM tbwhere $$");
    db->defineProcedure("Billing", "sp_test_where", {"SELECT v AS Place FROM Billing.tbWhere"},
                        "CREATE FUNCTION billing.sp_test_where() RETURNS TABLE(\"Place\" text) "
                        "LANGUAGE sql AS $$ SELECT v FROM billing.tbwhere $$");
    open();
    // Procedure names are compared case-insensitively, as on the server.
    EXPECT_EQ(rows(Statement::procedure("", "SP_TEST_WHERE"), {"Place"}).value(0).value(0),
              "default");
    EXPECT_EQ(rows(Statement::procedure("Billing", "sp_test_where"), {"Place"}).value(0).value(0),
              "billing");
}

TEST_P(DataBackendTest, RefusedDefaultDatabaseLeavesTheConnectionUsable) {
    defineLineStore(*db);
    Connection& c = open();
    // The refusal must not cost the session: it stays open and serves the call below, which would
    // throw if the connection were broken. The store is empty, so no rows is the right answer.
    EXPECT_THROW(c.setDefaultDatabase("no_such_database_here"), ComponentError);
    EXPECT_TRUE(c.isOpen());
    EXPECT_EQ(
        rows(Statement::procedure("Billing", "sp_test_lines", {QString("X")}), {"LineText"}).size(),
        0);
}

TEST_P(DataBackendTest, DirectTableReads) {
    if (sqlite()) {
        db->exec("Station", "CREATE TABLE tbNurseDischargeNotice (IdNum TEXT, NoticeDate TEXT)");
        db->exec("Build_file", "CREATE TABLE tbExecPackageCode (PackageID TEXT, amount REAL)");
        db->exec("Billing", "CREATE TABLE tbbillsoareference (ReferenceID INTEGER)");
        db->exec("Billing", "INSERT INTO tbbillsoareference VALUES (1), (2)");
    } else {
        db->exec("", "CREATE TABLE station.tbNurseDischargeNotice (IdNum text, NoticeDate text)");
        db->exec("", "CREATE TABLE build_file.tbExecPackageCode (PackageID text, amount double "
                     "precision)");
        db->exec("", "CREATE TABLE billing.tbbillsoareference (ReferenceID integer)");
        db->exec("", "INSERT INTO billing.tbbillsoareference VALUES (1), (2)");
    }
    // The same inserts serve both layouts: SQLite takes the database by name and needs no prefix,
    // while PostgreSQL takes a schema prefix and no name.
    const QString station = sqlite() ? "Station" : "";
    const QString build = sqlite() ? "Build_file" : "";
    const QString prefixS = sqlite() ? "" : "station.";
    const QString prefixB = sqlite() ? "" : "build_file.";
    db->exec(station, "INSERT INTO " + prefixS +
                          "tbNurseDischargeNotice VALUES ('A1', '2026-12-20 10:15:00'), "
                          "('A2', '2026-12-21 09:00:00'), ('A1', '2026-12-22 08:00:00')");
    db->exec(build, "INSERT INTO " + prefixB +
                        "tbExecPackageCode VALUES ('', 1500.25), ('', 499.75), ('EXEC1', 9000)");
    // A fixed time lets the embedded server's date be compared exactly. PostgreSQL answers with
    // its own time, so only the form of that text is checked.
    tavorin::hooks::serverClock().install(
        [] { return QDateTime(QDate(2026, 12, 24), QTime(17, 5, 9)); });
    open();

    auto notices = rows(Statement::dischargeNotices("A1"), {"NoticeDate"});
    ASSERT_EQ(notices.size(), 2);
    EXPECT_EQ(notices[0][0].toString(), "2026-12-20 10:15:00");
    // Patient numbers are compared with their case, so a1 does not find the rows of A1.
    EXPECT_TRUE(rows(Statement::dischargeNotices("a1"), {"NoticeDate"}).isEmpty());

    // The empty package is a code like the others and not a missing filter: it sums 1500.25 and
    // 499.75 to 2000, where the whole table would give 11000. A code with no rows still gives one
    // row, which reads as 0.
    const struct {
        const char* package;
        double sum;
    } sums[] = {{"", 2000.0}, {"EXEC1", 9000.0}, {"NONE", 0.0}};
    for (const auto& s : sums) {
        SCOPED_TRACE(s.package);
        auto r = rows(Statement::executivePackageSum(s.package), {"Amount"});
        ASSERT_EQ(r.size(), 1);
        EXPECT_DOUBLE_EQ(r[0][0].toDouble(), s.sum);
    }

    auto dates = rows(Statement::serverDate(), {"serverDate"});
    ASSERT_EQ(dates.size(), 2) << "one server date per reference row";
    if (sqlite()) {
        EXPECT_EQ(dates[0][0].toString(), "2026-12-24 17:05:09")
            << "the embedded server's now is our clock";
    } else {
        EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$")
                        .match(dates[0][0].toString())
                        .hasMatch())
            << dates[0][0].toString().toStdString();
    }
    // An empty function takes the fixed clock away again, so that later tests do not read it.
    tavorin::hooks::serverClock().install({});
}

TEST_P(DataBackendTest, EveryStatementRunsUnderTheCommandTimeout) {
    Connection& c = open();
    // Nothing has been set yet, so this is the default. The backend is asked as well, because its
    // answer is what the session really runs under and not just what the connection remembers.
    EXPECT_EQ(c.commandTimeout(), 120);
    EXPECT_EQ(c.backend()->timeoutInEffect(), 120);
    c.setCommandTimeout(45);
    EXPECT_EQ(c.backend()->timeoutInEffect(), 45);
    // A timeout set before opening holds for the new session.
    c.close();
    // The session was closed with 45 in effect, so the 120 seen after opening comes from this
    // call.
    c.setCommandTimeout(120);
    c.open(db->connectionText());
    EXPECT_EQ(c.backend()->timeoutInEffect(), 120);
}

TEST_P(DataBackendTest, CommandTimeoutEndsAStatementThatWaitsTooLong) {
    defineLineStore(*db);
    // The PostgreSQL function sleeps five seconds against a limit of one. The SQLite statement is
    // not slow, because there the wait comes from a lock.
    db->defineProcedure("Billing", "sp_test_slow", {"SELECT 1 AS x"},
                        "CREATE FUNCTION billing.sp_test_slow() RETURNS TABLE(x integer) "
                        "LANGUAGE sql AS $$ SELECT 1 FROM pg_sleep(5) $$");
    Connection& c = open();
    c.setCommandTimeout(1);
    // The embedded database waits for a lock held by another writer; a server runs a
    // statement that takes longer than the limit.
    QSqlDatabase locker;
    const QString lockName = "timeout-locker";
    if (sqlite()) {
        // A second handle on the same Billing file, outside the connection under test. Its
        // exclusive transaction keeps the insert below waiting until the time-out runs out.
        locker = QSqlDatabase::addDatabase("QSQLITE", lockName);
        locker.setDatabaseName(db->folder() + "/Billing.sqlite");
        ASSERT_TRUE(locker.open());
        ASSERT_TRUE(QSqlQuery(locker).exec("BEGIN EXCLUSIVE"));
    }
    try {
        if (sqlite()) {
            c.execute(
                Statement::procedure("Billing", "sp_billing_soa_add_line",
                                     {QString("x"), QVariant::fromValue<qint16>(2), QString("U")}));
        } else {
            Recordset rs;
            rs.open(Statement::procedure("Billing", "sp_test_slow"), c);
        }
        ADD_FAILURE() << "the statement outlived its time-out";
    } catch (const ComponentError& e) {
        EXPECT_EQ(e.number(), ComponentError::Database);
        // SQLite reports that the database is locked, while PostgreSQL says that the statement was
        // cancelled by its timeout.
        EXPECT_TRUE(e.description().contains(sqlite() ? "locked" : "timeout"))
            << e.description().toStdString();
    }
    if (sqlite()) {
        QSqlQuery(locker).exec("ROLLBACK");
        locker.close();
        // The handle is let go before the name is removed, as Qt warns that a connection is still
        // in use if a copy of it is left.
        locker = QSqlDatabase();
        QSqlDatabase::removeDatabase(lockName);
    }
    // The connection must go on after the time-out. In SQLite the empty result also shows that the
    // insert that gave up left no line behind.
    c.setCommandTimeout(120);
    EXPECT_TRUE(rows(Statement::procedure("Billing", "sp_test_lines", {QString("U")}), {"LineNo"})
                    .isEmpty());
}

TEST_P(DataBackendTest, FaultSwitchFailsTheNthCallOnly) {
    defineLineStore(*db);
    Connection& c = open();
    auto add = [&](qint16 n) {
        c.execute(Statement::procedure("Billing", "sp_billing_soa_add_line",
                                       {QString("line"), QVariant::fromValue(n), QString("U")}));
    };
    // Armed after the tables are made and the connection is open, so the count starts with the
    // first add.
    failNthDatabaseCall(3);
    add(1);
    add(2);
    try {
        add(3);
        FAIL() << "the third call should have failed";
    } catch (const ComponentError& e) {
        EXPECT_EQ(e.number(), ComponentError::Database);
        EXPECT_TRUE(e.description().contains("Injected")) << e.description().toStdString();
    }
    add(4);
    // The failed call is counted with the others, and the fourth goes through because the switch
    // fires once.
    EXPECT_EQ(databaseCallCount(), 4);
    // The failed call did not reach the database; the others did.
    auto stored =
        rows(Statement::procedure("Billing", "sp_test_lines", {QString("U")}), {"LineNo"});
    ASSERT_EQ(stored.size(), 3);
    EXPECT_EQ(stored[2][0].toInt(), 4);
}

TEST_P(DataBackendTest, DriverErrorsNameTheCallAndKeepTheConnection) {
    Connection& c = open();
    try {
        Recordset rs;
        rs.open(Statement::procedure("Billing", "sp_does_not_exist", {QString("x")}), c);
        FAIL() << "a missing procedure must fail";
    } catch (const ComponentError& e) {
        EXPECT_EQ(e.number(), ComponentError::Database);
        EXPECT_TRUE(e.description().contains("sp_does_not_exist", Qt::CaseInsensitive))
            << e.description().toStdString();
    }
    // A failed call is not a lost connection: the session stays open, and a call to an unknown
    // database is then refused with the same kind of error.
    EXPECT_TRUE(c.isOpen());
    EXPECT_THROW(c.execute(Statement::procedure("Nowhere", "sp_x")), ComponentError);
}

// A read that may only read gets the rows of a procedure that reads, and a procedure that
// changes anything, before or after it reads, is refused with nothing of it kept; the
// connection goes on reading and writing as before.
TEST_P(DataBackendTest, AReadThatMayOnlyReadRefusesEveryChange) {
    defineLineStore(*db);
    // The change comes first and the rows after it, so the refusal has to undo or prevent a
    // deletion made before any row was read.
    db->defineProcedure("Billing", "sp_test_delete_then_read",
                        {"DELETE FROM Billing.tbLines WHERE UserID = ?1",
                         "SELECT LineText, LineNo FROM Billing.tbLines WHERE UserID = ?1"},
                        "CREATE FUNCTION billing.sp_test_delete_then_read(u text) RETURNS "
                        "TABLE(\"LineText\" text, \"LineNo\" smallint) LANGUAGE sql AS $$ DELETE "
                        "FROM billing.tblines WHERE userid = u; SELECT linetext, lineno FROM "
                        "billing.tblines WHERE userid = u $$");
    // Here the rows come first and the change after them, so stopping at the first result would
    // miss it. The PostgreSQL function is in plpgsql because RETURN QUERY gathers rows and carries
    // on, while a function in plain SQL returns the rows of its last statement.
    db->defineProcedure("Billing", "sp_test_read_then_add",
                        {"SELECT LineText, LineNo FROM Billing.tbLines WHERE UserID = ?1",
                         "INSERT INTO Billing.tbLines VALUES ('added', 99, ?1)"},
                        "CREATE FUNCTION billing.sp_test_read_then_add(u text) RETURNS "
                        "TABLE(\"LineText\" text, \"LineNo\" smallint) LANGUAGE plpgsql AS $$ "
                        "BEGIN RETURN QUERY SELECT linetext, lineno FROM billing.tblines WHERE "
                        "userid = u; INSERT INTO billing.tblines VALUES ('added', 99, u); END $$");
    Connection& c = open();
    const QStringList kept{"first", "second", "third"};
    for (int i = 0; i < kept.size(); ++i) {
        c.execute(Statement::procedure("Billing", "sp_billing_soa_add_line",
                                       {kept[i], QVariant::fromValue(qint16(i + 2)), "ANA"}));
    }
    auto texts = [&] {
        QStringList out;
        for (const QVariantList& row :
             rows(Statement::procedure("Billing", "sp_test_lines", {"ANA"}), {"LineText"})) {
            out << row[0].toString();
        }
        return out;
    };
    // Reads stand at both ends of the table, with the three kinds of change between them, all on
    // one connection.
    const struct {
        const char* procedure;
        bool refused;
    } cases[] = {
        {"sp_test_lines", false},           {"sp_billing_soa_delete_lines", true},
        {"sp_test_delete_then_read", true}, {"sp_test_read_then_add", true},
        {"sp_test_lines", false}, // and a read after the refusals still reads
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.procedure);
        Recordset rs;
        try {
            // Only WriteRefused is caught below, so a failure of another kind ends the test and
            // does not pass for a refusal.
            rs.openToRead(Statement::procedure("Billing", row.procedure, {"ANA"}), c);
            EXPECT_FALSE(row.refused) << "the change went through unrefused";
            EXPECT_EQ(rs.recordCount(), kept.size());
            rs.close();
        } catch (const WriteRefused& refused) {
            EXPECT_TRUE(row.refused) << refused.description().toStdString();
            EXPECT_EQ(refused.number(), ComponentError::Database);
            // The refusal names the procedure, whose case may differ between backends.
            EXPECT_TRUE(refused.procedure().contains(row.procedure, Qt::CaseInsensitive))
                << refused.procedure().toStdString();
        }
        // Checked after reads and refusals alike: the three lines must still be there, in order.
        EXPECT_EQ(texts(), kept);
    }
    // The connection itself is not left read-only: the store's own calls still write.
    c.execute(Statement::procedure("billing", "sp_billing_soa_delete_lines", {"ANA"}));
    EXPECT_TRUE(texts().isEmpty());
    c.execute(Statement::procedure("Billing", "sp_billing_soa_add_line",
                                   {"again", QVariant::fromValue(qint16(2)), "ANA"}));
    EXPECT_EQ(texts(), QStringList{"again"});
}

TEST_P(DataBackendTest, PasswordIsNeverInAnErrorText) {
    if (sqlite()) {
        GTEST_SKIP() << "the embedded backend has no logins";
    }
    // Holds a semicolon and both braces, the characters that matter in a connection text, so a
    // parser or a masking step that stops early would leave a piece of it in the message.
    const QString wrong = "Wr0ng;pa}ss{word";
    Connection c;
    try {
        c.open(db->connectionText(db->server()->user, wrong));
        FAIL() << "a wrong password must be refused";
    } catch (const ComponentError& e) {
        EXPECT_EQ(e.number(), ComponentError::Database);
        EXPECT_FALSE(e.description().contains(wrong)) << e.description().toStdString();
        // The inner piece is looked for as well, since a text cut at the semicolon would no longer
        // contain the whole password.
        EXPECT_FALSE(e.description().contains("pa}ss")) << e.description().toStdString();
    }
    // A refused login leaves the connection closed, not half open.
    EXPECT_FALSE(c.isOpen());
}

TEST_P(DataBackendTest, PasswordWithSemicolonAndBraceReachesTheDriverIntact) {
    if (sqlite()) {
        GTEST_SKIP() << "the embedded backend has no logins";
    }
    const QString user = db->server()->oddUser;
    const QString password = db->server()->oddPassword;
    // The case means something only if the password holds both a semicolon and a closing brace, so
    // a server set up without such a login skips it.
    if (user.isEmpty() || !password.contains(';') || !password.contains('}')) {
        GTEST_SKIP() << "postgres.sh made no login with an odd password";
    }
    db->exec("", "GRANT ALL ON ALL TABLES IN SCHEMA billing TO PUBLIC");
    Connection c;
    c.open(db->connectionText(user, password));
    // With a wrong password refused in the test above, an open session here shows that the quoted
    // password reached the server character for character.
    EXPECT_TRUE(c.isOpen());
    // The time-out is applied for this login too, as it is part of opening and not of the usual
    // user.
    EXPECT_EQ(c.backend()->timeoutInEffect(), 120);
}

// Runs each test above once per backend, with the backend in the test's name; a backend that
// cannot be used is skipped in SetUp.
INSTANTIATE_TEST_SUITE_P(AllBackends, DataBackendTest, tavorin::testing::everyBackend(),
                         tavorin::testing::backendCaseName);

} // namespace
