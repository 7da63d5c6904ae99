// Results that would look right and are not: a line store that gives back another count
// than was stored, a template without a body. Each is an error naming its cause, and
// nothing is written or left staged.

#include "ProgramProcess.h"

#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using namespace tavorin::apptest;
using tavorin::testing::BackendKind;

namespace {

// How the hospital's procedure that gives back the statement lines has been changed.
struct ReadBack {
    // Shown through SCOPED_TRACE, so a failure inside the loop tells which change was active.
    const char* name;
    // Takes the place of the procedure's own ORDER BY as well, so a tail that needs an order
    // brings its own. It ends up inside a quoted SQL string in changeReadBack and must hold no
    // single quote.
    const char* sqliteTail; // what the SQLite step gets after its WHERE clause
    const char* postgresTail;
    // Null when the count depends on the statement's length; the test then works it out from the
    // number of lines stored.
    const char* counted; // the start of the count in the error: "gave back 0 lines"
};

const ReadBack readBacks[] = {
    {"Fewer", " AND LineNo < 12 ORDER BY LineNo", " AND lineno < 12 ORDER BY lineno",
     "gave back 10 lines"},
    {"None", " AND 1 = 0", " AND false", "gave back 0 lines"},
    {"More",
     " UNION ALL SELECT LineNo, LineText FROM Billing.tbBillSOALines WHERE UserID = ?1 AND "
     "LineNo = 2",
     " UNION ALL SELECT lineno, linetext FROM billing.tbbillsoalines WHERE userid = $1 AND "
     "lineno = 2",
     nullptr},
};

class RefusedResult : public ::testing::TestWithParam<BackendKind>, protected ProgramSuite {
protected:
    // Both databases are made here because GetParam has no value outside a running test; the tests
    // of both backends then share them.
    static void SetUpTestSuite() {
        makeDatabase(args("--patients", "2"));
        makeServerDatabase(u"refused"_s, args("--patients", "2"));
    }
    static void TearDownTestSuite() {
        // A connection exists only if a test of its backend called billing(), so a skipped backend
        // has none to remove. The handle used for close() is a temporary, gone before
        // removeDatabase, which warns about a connection still in use. Sessions are closed first
        // since PostgreSQL refuses a plain drop of a database that has one open.
        for (const char* name : {"refused-sqlite", "refused-pg"}) {
            if (QSqlDatabase::contains(QLatin1String(name))) {
                QSqlDatabase::database(QLatin1String(name)).close();
                QSqlDatabase::removeDatabase(QLatin1String(name));
            }
        }
        dropServerDatabase();
        dropScratch();
    }
    void SetUp() override {
        if (GetParam() == BackendKind::Postgres && serverDatabase.isEmpty()) {
            GTEST_SKIP() << "no test PostgreSQL server (./run test starts one)";
        }
    }
    static bool onPostgres() { return GetParam() == BackendKind::Postgres; }

    // The test's own session, apart from those of the program it runs. It is kept under a fixed
    // name and reused; passing false hands back the handle without opening it, so the isOpen
    // checks below decide when to connect.
    static QSqlDatabase billing() {
        if (onPostgres()) {
            const QString name = u"refused-pg"_s;
            QSqlDatabase db = QSqlDatabase::contains(name)
                                  ? QSqlDatabase::database(name, false)
                                  : QSqlDatabase::addDatabase("QPSQL", name);
            if (!db.isOpen()) {
                testServer()->open(db, serverDatabase);
            }
            return db;
        }
        const QString name = u"refused-sqlite"_s;
        QSqlDatabase db = QSqlDatabase::contains(name) ? QSqlDatabase::database(name, false)
                                                       : QSqlDatabase::addDatabase("QSQLITE", name);
        if (!db.isOpen()) {
            db.setDatabaseName(database() + u"/Billing.sqlite"_s);
            db.open();
        }
        return db;
    }
    // Returns void because ASSERT_TRUE needs it; a failure leaves only this function, and the
    // caller carries on.
    static void exec(const QString& sql) {
        QSqlQuery q(billing());
        ASSERT_TRUE(q.exec(sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
    }
    // The line store's read-back with `tail` after the selection of the user's lines;
    // an empty tail is the reference database's own procedure.
    static void changeReadBack(const QString& tail) {
        // The stored function is replaced whole. PostgreSQL lets CREATE OR REPLACE keep a function
        // only if its result columns stay the same, so the quoted names and types must not vary
        // with the tail.
        if (onPostgres()) {
            exec(u"CREATE OR REPLACE FUNCTION billing.sp_billing_soa_get_lines(text) RETURNS "
                 "TABLE(\"LineNo\" integer, \"LineText\" text) LANGUAGE sql AS $body$\n"
                 "SELECT lineno AS \"LineNo\", linetext AS \"LineText\" FROM "
                 "billing.tbbillsoalines WHERE userid = $1%1;\n$body$"_s.arg(
                     tail.isEmpty() ? u" ORDER BY lineno"_s : tail));
            return;
        }
        // On SQLite the procedure is a row of text in _procedures, so changing it is an UPDATE of
        // that row.
        exec(u"UPDATE _procedures SET sql = 'SELECT LineNo AS LineNo, LineText AS "
             "LineText FROM Billing.tbBillSOALines WHERE UserID = ?1%1' WHERE name "
             "= 'sp_billing_soa_get_lines'"_s.arg(tail.isEmpty() ? u" ORDER BY LineNo"_s : tail));
    }
    static QStringList statement(const QStringList& outputs) {
        return args("statement", connection(GetParam()), "--hospital-number", "H000001",
                    "--admission", "A000001", "--user", "CLERK1", outputs);
    }
    // The backend goes into the name, as in "pg-changed.pdf", because both backends write to one
    // scratch folder and check there that files are absent.
    static QString out(const char* name) {
        return scratch->filePath(
            u"%1-%2"_s.arg(onPostgres() ? "pg" : "sqlite").arg(QLatin1String(name)));
    }
};

TEST_P(RefusedResult, AReadBackOfAnotherCountThanWasStoredIsAnErrorNamingTheProcedure) {
    // An unchanged run comes first and supplies both the line count and the bytes that later runs
    // are compared with.
    const ProgramRun right = run(statement(args("--text", out("right.txt"))));
    ASSERT_EQ(right.exitCode, 0) << right.err.toStdString();
    QFile made(out("right.txt"));
    ASSERT_TRUE(made.open(QIODevice::ReadOnly));
    const QByteArray statement = made.readAll();
    // One stored line is one line of the text output, so counting newlines gives the number the
    // error must report.
    const qsizetype stored = statement.count('\n');
    // Above 12, the "Fewer" tail is sure to drop something.
    ASSERT_GT(stored, 12);

    for (const ReadBack& c : readBacks) {
        SCOPED_TRACE(c.name);
        changeReadBack(QString::fromLatin1(onPostgres() ? c.postgresTail : c.sqliteTail));
        const QString pdf = out("changed.pdf");
        const QString text = out("changed.txt");
        const ProgramRun r = run(this->statement(args("--pdf", pdf, "--text", text)));
        // Put back before any check: a failing ASSERT leaves the test at once, and the changed
        // procedure would stay for the tests that follow.
        changeReadBack(QString());

        EXPECT_EQ(r.exitCode, 1);
        const QStringList lines = ownLines(r.err);
        ASSERT_EQ(lines.size(), 1) << r.err.toStdString();
        // For "More", a statement of 40 lines comes back as 41.
        const QString counted = c.counted != nullptr ? QString::fromLatin1(c.counted)
                                                     : u"gave back %1 lines"_s.arg(stored + 1);
        EXPECT_TRUE(lines.front().contains(
            u"Billing..sp_billing_soa_get_lines %1 of user \"CLERK1\" where the "
            "statement stored %2"_s.arg(counted)
                .arg(stored)))
            << lines.front().toStdString();
        // Both outputs were asked for in the refused run, so neither may appear, not even the one
        // that would be written first.
        EXPECT_FALSE(QFile::exists(pdf));
        EXPECT_FALSE(QFile::exists(text));
        EXPECT_TRUE(stagingFolders(scratch->path()).isEmpty());

        // Its own procedure back, the same request makes the same statement.
        const ProgramRun again = run(this->statement(args("--text", text)));
        ASSERT_EQ(again.exitCode, 0) << again.err.toStdString();
        QFile back(text);
        ASSERT_TRUE(back.open(QIODevice::ReadOnly));
        EXPECT_TRUE(back.readAll() == statement);
        // Removed so that the next round's check for a missing text file is not met by this one.
        QFile::remove(text);
    }
}

// A template folder whose statement template has no body: the statement is refused with
// the template named, and no PDF that looks printed is made.
TEST_P(RefusedResult, ATemplateWithoutABodyIsAnErrorNamingIt) {
    QTemporaryDir templates;
    ASSERT_TRUE(templates.isValid());
    // The whole folder is copied so that the statement template is the only one that differs.
    for (const QString& name : QDir(QStringLiteral(TAVORIN_TEMPLATES)).entryList(QDir::Files)) {
        ASSERT_TRUE(
            QFile::copy(QStringLiteral(TAVORIN_TEMPLATES "/") + name, templates.filePath(name)));
    }
    const QString bodyless = templates.filePath(u"textonlyprototype2.rpt"_s);
    // QFile::copy does not overwrite, so the good template has to go first.
    QFile::remove(bodyless);
    ASSERT_TRUE(QFile::copy(QStringLiteral(TAVORIN_BAD_TEMPLATES "/no_body.rpt"), bodyless));
    const QString pdf = out("bodyless.pdf");
    // The folder reaches the program through its environment, for this run only; the shared
    // settings stay as they were.
    const ProgramRun r =
        runProgram(statement(args("--pdf", pdf)), registry(),
                   settings + QStringList{u"TAVORIN_TEMPLATEDIR="_s + templates.path()});
    EXPECT_EQ(r.exitCode, 1);
    const QStringList lines = ownLines(r.err);
    ASSERT_EQ(lines.size(), 1) << r.err.toStdString();
    EXPECT_TRUE(lines.front().contains(
        u"Report template textonlyprototype2.rpt, line 2: the report has no body to show"_s))
        << lines.front().toStdString();
    EXPECT_FALSE(QFile::exists(pdf));
    EXPECT_TRUE(stagingFolders(scratch->path()).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Backends, RefusedResult, tavorin::testing::everyStorage(),
                         tavorin::testing::backendCaseName);

} // namespace
