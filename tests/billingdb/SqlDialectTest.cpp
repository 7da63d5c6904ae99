// The date arithmetic of the procedures gives the calendar's answers, and the PostgreSQL
// spelling changes parameters only where they are parameters.
#include "billingdb/SqlDialect.h"
#include "support/QtPrinters.h"
#include "values/ComponentError.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using tavorin::SqlDialect;

// Translates SQL snippets with each dialect. The SQLite results are run in an in-memory database
// and compared with known dates, while the PostgreSQL ones are compared as text only.
TEST(BillingSqlDialect, DateMacrosFollowTheCalendarOnSqlite) {
    struct Case {
        const char* expression;
        const char* value;
    };
    // The day difference ignores the time: from 27 February 23:59:59 to 1 March 08:00:00 is 2,
    // though less than 33 hours pass.
    const Case cases[] = {
        {"@ADDDAYS('2026-12-31', 1)", "2027-01-01"},
        {"@ADDDAYS('2028-02-28', 1)", "2028-02-29"},
        {"@ADDDAYS(@ADDDAYS('2026-02-27', 1), 1)", "2026-03-01"},
        {"@DAYS('2026-03-01 08:00:00', '2026-02-27 23:59:59')", "2"},
        {"@DAYS('2026-12-04', '2026-12-04')", "0"},
        {"@TS('2026-12-22T14:05:09.000')", "2026-12-22 14:05:09"},
        {"@TS('2026-12-22 14:05:09')", "2026-12-22 14:05:09"},
        {"CAST(3 AS @REAL) / 2", "1.5"},
    };
    const SqlDialect sqlite(SqlDialect::Kind::Sqlite);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"dialect"_s);
        db.setDatabaseName(u":memory:"_s);
        ASSERT_TRUE(db.open());
        for (const Case& c : cases) {
            QSqlQuery q(db);
            const QString sql = u"SELECT "_s + sqlite.translate(QLatin1String(c.expression));
            ASSERT_TRUE(q.exec(sql) && q.next()) << sql.toStdString();
            EXPECT_EQ(q.value(0).toString(), QLatin1String(c.value)) << c.expression;
        }
    }
    // Qt wants no handle to a connection left when it is removed, so the block above ends first
    // and destroys db and its queries.
    QSqlDatabase::removeDatabase(u"dialect"_s);
}

TEST(BillingSqlDialect, PostgresParametersOutsideQuotesOnly) {
    const SqlDialect pg(SqlDialect::Kind::Postgres);
    EXPECT_EQ(pg.translate(u"SELECT ?1, '?2', \"?3\" FROM t WHERE a = ?12"_s),
              u"SELECT $1, '?2', \"?3\" FROM t WHERE a = $12"_s);
    EXPECT_EQ(pg.translate(u"SELECT '@DAYS(x)'"_s), u"SELECT '@DAYS(x)'"_s);
    // An unknown macro, a missing argument and an unclosed parenthesis must each throw instead of
    // reaching the server.
    for (const char* bad : {"SELECT @NOPE(1)", "SELECT @ADDDAYS(1)", "SELECT @DAYS(1, 2"}) {
        EXPECT_THROW(pg.translate(QLatin1String(bad)), tavorin::ComponentError) << bad;
    }
}

} // namespace
