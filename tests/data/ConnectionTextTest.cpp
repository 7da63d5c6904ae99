/*
 * Checks the two pieces of plain text handling beneath a database connection: connection texts are
 * quoted, parsed and masked, and SQL is spelled for SQL Server and PostgreSQL. No database is
 * opened; results are compared as text or by properties such as length. Quoting and parsing are
 * tied together by a round trip, so a change to one has to be matched in the other. On the SQL
 * side a Statement carries a database, a procedure name and values, and a Dialect made for one
 * flavor turns it into a call or refuses it. The tests share no state and can run in any order.
 */
#include "data/ConnectionText.h"
#include "data/Dialect.h"
#include "values/ComponentError.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using namespace tavorin;
using namespace tavorin;

namespace {

// A value is braced when it holds a semicolon or a closing brace, starts with an opening brace, or
// has a blank at either end. Inside the braces a closing brace is doubled and an opening one is
// left alone: pa}ss becomes {pa}}ss}, while {x becomes {{x}. A blank in the middle needs nothing.
TEST(ConnectionTextTest, QuotesOnlyValuesThatCouldEndOrOpenAKey) {
    const struct {
        const char* value;
        const char* quoted;
    } cases[] = {
        {"secret", "secret"},
        {"", ""},
        {"pa;ss", "{pa;ss}"},
        {"pa}ss", "{pa}}ss}"},
        {"{x", "{{x}"},
        {" lead", "{ lead}"},
        {"trail ", "{trail }"},
        {"in side", "in side"},
        {"a;b}c{d", "{a;b}}c{d}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(ConnectionText::quote(c.value), c.quoted);
        // Whatever the value, it comes back from the text as the one value of its key.
        const ConnectionText parsed = ConnectionText::parse(
            u"UID=sa;PWD=%1;Database=x;"_s.arg(ConnectionText::quote(c.value)));
        EXPECT_EQ(parsed.valueOr("PWD"), QString(c.value));
        EXPECT_EQ(parsed.valueOr("database"), "x");
        // Three entries whatever the value: a semicolon inside braces splits nothing, and the one
        // that ends the text adds no empty entry.
        EXPECT_EQ(parsed.entries().size(), 3);
    }
}

// Keys are found whatever their case, and a braced value comes back without its braces. Only the
// semicolon outside braces separates fields, so PWD={a;b} is one field.
TEST(ConnectionTextTest, ParsesTheComponentsConnectionText) {
    const ConnectionText t =
        ConnectionText::parse("Driver={SQL Server};Server=sqlite:/tmp/h;UID=sa;PWD={a;b};");
    EXPECT_EQ(t.valueOr("driver"), "SQL Server");
    EXPECT_EQ(t.valueOr("SERVER"), "sqlite:/tmp/h");
    EXPECT_EQ(t.valueOr("PWD"), "a;b");
    EXPECT_FALSE(t.value("Database").has_value());
    EXPECT_EQ(t.original(), "Driver={SQL Server};Server=sqlite:/tmp/h;UID=sa;PWD={a;b};");
    // The text is built anew from the parsed entries, so braces return just where quoting needs
    // them: SQL Server loses its pair and a;b keeps it. The line above shows that the text as
    // given is kept beside the entries.
    EXPECT_EQ(t.toString(), "Driver=SQL Server;Server=sqlite:/tmp/h;UID=sa;PWD={a;b};");
}

// Three ways to break the format: a brace that is not closed, which swallows the semicolons after
// it up to the end of the text; a field with no equals sign; and characters between a closing
// brace and the next semicolon.
TEST(ConnectionTextTest, MalformedTextNamesThePlace) {
    const struct {
        const char* text;
        const char* mentions;
    } cases[] = {
        {"PWD={open;UID=sa;", "without its"},
        {"Server=x;JUNK;", "without \"=\""},
        {"PWD={a}b;", "after a braced value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            ConnectionText::parse(c.text);
            ADD_FAILURE() << "accepted";
        } catch (const ComponentError& e) {
            // Fragments are compared, not whole messages, so the wording around the reason and the
            // place can change freely.
            EXPECT_TRUE(e.description().contains(c.mentions)) << e.description().toStdString();
            EXPECT_TRUE(e.description().contains("character")) << e.description().toStdString();
        }
    }
}

// The mask is eight asterisks whatever the value, an empty one included, so it does not show the
// password's length. The rest of the text, with the key's case and the blanks around its equals
// sign, is kept as written.
TEST(ConnectionTextTest, MasksOnlyThePasswordFieldsOfConnectionTexts) {
    // Where a password ends depends on its form. In braces a doubled brace does not close it, so
    // {Wr0ng;pa}}ss{word} is masked as one value; an unclosed brace is masked to the end of the
    // text. In single quotes a backslash keeps the next quote inside. A bare value stops at a
    // semicolon or a line break. In a URL it lies between the user's colon and the @, so db:5432
    // without an @ is a port and stays. UserPWD and OldPassword are other keys and stay too.
    const struct {
        const char* text;
        const char* masked;
    } cases[] = {
        {"Driver={SQL Server};Server=db;UID=sa;PWD=x;",
         "Driver={SQL Server};Server=db;UID=sa;PWD=********;"},
        {"Driver={SQL Server};Server=db;UID=sa;PWD=;",
         "Driver={SQL Server};Server=db;UID=sa;PWD=********;"},
        {"UID=sa;PWD={Wr0ng;pa}}ss{word};Database=x;", "UID=sa;PWD=********;Database=x;"},
        {"UID=sa;pwd = an ;Database=x", "UID=sa;pwd = ********;Database=x"},
        {"UID=sa;Password=hunter2;Database=x", "UID=sa;Password=********;Database=x"},
        {"host=db user=sa password='it\\'s a; x' dbname=b",
         "host=db user=sa password=******** dbname=b"},
        {"cannot connect with \"UID=sa;PWD={open;", "cannot connect with \"UID=sa;PWD=********"},
        {"DSN=billing;PWD=secret\nnext line", "DSN=billing;PWD=********\nnext line"},
        {"postgresql://sa:secret@db:5432/x failed", "postgresql://sa:********@db:5432/x failed"},
        {"postgresql://db:5432 failed", "postgresql://db:5432 failed"},
        // A driver's own words, whatever the password was: never touched.
        {"[unixODBC][Driver Manager]Data source name not found",
         "[unixODBC][Driver Manager]Data source name not found"},
        {"FATAL:  password authentication failed for user \"sa\"",
         "FATAL:  password authentication failed for user \"sa\""},
        {"Connection refused. Is the server running?",
         "Connection refused. Is the server running?"},
        {"UserPWD=x;OldPassword=y", "UserPWD=x;OldPassword=y"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ConnectionText::maskPasswords(QString::fromUtf8(c.text)),
                  QString::fromUtf8(c.masked));
    }
}

// The database name becomes Billing.dbo on SQL Server and the schema billing on PostgreSQL,
// whichever case the caller used. An empty name leaves the SQL Server call unqualified and means
// the schema public on PostgreSQL, where the procedure name is put in lower case as well.
TEST(DialectTest, SpellsProcedureCallsPerBackend) {
    // The qint16 brings out the CAST to smallint. PostgreSQL does not turn an integer into a
    // smallint by itself when it looks for a function, so the call would not be found without it.
    const Statement rowsCall =
        Statement::procedure("billing", "sp_billing_soa_add_line",
                             {QString("text"), QVariant::fromValue<qint16>(2), QString("user")});
    const Statement defaultCall = Statement::procedure("", "sp_Search_For_Patient", {QString("A")});
    // With no parameters SQL Server's CALL drops the parentheses, while a PostgreSQL function call
    // must keep them empty.
    const Statement noParams =
        Statement::procedure("Billing", "sp_billing_search_billing_officials");
    const struct {
        Dialect::Flavor flavor;
        const Statement* statement;
        // On PostgreSQL an action is a bare SELECT of the function, and a call read for its rows
        // is SELECT * FROM it, which gives separate columns. The SQL Server form is the same for
        // both.
        bool action;
        const char* sql;
    } cases[] = {
        {Dialect::Flavor::SqlServer, &rowsCall, true,
         "{CALL Billing.dbo.sp_billing_soa_add_line(?, ?, ?)}"},
        {Dialect::Flavor::SqlServer, &defaultCall, false, "{CALL sp_Search_For_Patient(?)}"},
        {Dialect::Flavor::SqlServer, &noParams, false,
         "{CALL Billing.dbo.sp_billing_search_billing_officials}"},
        {Dialect::Flavor::PostgreSql, &rowsCall, true,
         "SELECT billing.sp_billing_soa_add_line(?, CAST(? AS smallint), ?)"},
        {Dialect::Flavor::PostgreSql, &defaultCall, false,
         "SELECT * FROM public.sp_search_for_patient(?)"},
        {Dialect::Flavor::PostgreSql, &noParams, false,
         "SELECT * FROM billing.sp_billing_search_billing_officials()"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(Dialect(c.flavor).procedureCall(*c.statement, c.action), c.sql);
    }
}

// SQL Server cannot be run here: its lock calls are checked as spelled. A session-owned
// application lock, taken without waiting (the wait is the caller's), keyed by a name that
// fits sp_getapplock's 255 characters whatever the user id's length.
TEST(DialectTest, SpellsTheSessionLockPerServer) {
    const Dialect sqlServer(Dialect::Flavor::SqlServer);
    EXPECT_EQ(sqlServer.tryLockCall(),
              "SET NOCOUNT ON; DECLARE @result int; EXEC @result = sp_getapplock @Resource = ?, "
              "@LockMode = 'Exclusive', @LockOwner = 'Session', @LockTimeout = 0; SELECT CASE WHEN "
              "@result >= 0 THEN 1 ELSE 0 END AS taken");
    EXPECT_EQ(sqlServer.unlockCall(),
              "EXEC sp_releaseapplock @Resource = ?, @LockOwner = 'Session'");
    // The 9 characters of the prefix and 300 letters make 309, so the key has to be shortened to
    // fit.
    const QString key = sqlServer.lockKey("lines of " + QString(300, u'N')).toString();
    EXPECT_TRUE(key.startsWith("tavorin.")) << key.toStdString();
    EXPECT_LE(key.size(), 255);
    // Names its tables compare as equal (case, trailing blanks) share one lock there.
    EXPECT_EQ(sqlServer.lockKey("lines of clerk1  "), sqlServer.lockKey("lines of CLERK1"));
    // Folding case and blanks must still leave different users with different keys, or one clerk
    // would wait for another's lock.
    EXPECT_NE(sqlServer.lockKey("lines of CLERK1"), sqlServer.lockKey("lines of CLERK2"));

    const Dialect postgres(Dialect::Flavor::PostgreSql);
    // The boolean is cast so that the caller reads 1 or 0 here, as it does from the CASE in the
    // SQL Server text.
    EXPECT_EQ(postgres.tryLockCall(),
              "SELECT CAST(pg_try_advisory_lock(CAST(? AS bigint)) AS integer)");
    EXPECT_EQ(postgres.unlockCall(), "SELECT pg_advisory_unlock(CAST(? AS bigint))");
    // PostgreSQL's advisory locks are keyed by a 64-bit number, so the name is reduced to one.
    // Case counts here, unlike in the SQL Server key.
    EXPECT_EQ(postgres.lockKey("lines of CLERK1").typeId(), QMetaType::LongLong);
    EXPECT_NE(postgres.lockKey("lines of clerk1"), postgres.lockKey("lines of CLERK1"));
}

TEST(DialectTest, PostgresNamesAreCutAsTheServerCutsThem) {
    const QString longName = "sp_Search_For_Patient_Transactions_In_Billing_Tables_With_Room_And_"
                             "Doctor_As_Least_Priority";
    // The name is put in lower case as well as cut, as PostgreSQL does with an unquoted
    // identifier; a call spelled with the full name then still meets the function the server
    // stored.
    EXPECT_EQ(Dialect::postgresIdentifier(longName),
              "sp_search_for_patient_transactions_in_billing_tables_with_room_");
    // Counted in UTF-8 bytes, because the server's limit of 63 is in bytes, not characters.
    EXPECT_EQ(Dialect::postgresIdentifier(longName).toUtf8().size(), 63);
}

// A name is written into the SQL itself, since a placeholder can stand only for a value. So
// procedureCall throws for punctuation, a blank, an empty name or a database it does not know.
// Statement::procedure accepts these names, which is why the cases can be built outside the
// checks.
TEST(DialectTest, RefusesNamesThatWouldChangeTheStatement) {
    const Statement cases[] = {
        Statement::procedure("Billing", "sp_x(); DROP TABLE tbMaster; --"),
        Statement::procedure("Billing", "sp x"),
        Statement::procedure("Billing", ""),
        Statement::procedure("Pharmacy", "sp_x"),
    };
    for (const Statement& s : cases) {
        SCOPED_TRACE(s.displayName().toStdString());
        EXPECT_THROW(Dialect(Dialect::Flavor::SqlServer).procedureCall(s, false), ComponentError);
        EXPECT_THROW(Dialect(Dialect::Flavor::PostgreSql).procedureCall(s, false), ComponentError);
    }
}

} // namespace
