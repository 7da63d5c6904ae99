// A report template reads what a statement stored and nothing more: one whose data source
// names a procedure that writes is refused, on the embedded database and on the test
// PostgreSQL server, and the lines the clerks keep are as they were.

#include "ProgramProcess.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using namespace tavorin::apptest;

namespace {

using tavorin::testing::BackendKind;

// Runs statements with report templates whose data source was swapped for a writing procedure, and
// checks on each storage that the run is refused and the stored lines are unchanged. The test
// first makes statements for two users with unaltered templates and takes their lines as the
// reference. templateFolder() then builds an altered template folder for each case, statement()
// points the program at it, and storedLines() reads the database directly, so the check does not
// rest on what the program reports. The databases are made once and shared, so the reference must
// be taken before the first altered run.
class HostileTemplate : public ::testing::TestWithParam<BackendKind>, protected ProgramSuite {
protected:
    static void SetUpTestSuite() {
        makeDatabase(args("--patients", "6"));
        makeServerDatabase(u"templates"_s, args("--patients", "6"));
    }
    static void TearDownTestSuite() {
        dropServerDatabase();
        dropScratch();
    }
    void SetUp() override {
        // An empty name means that SetUpTestSuite got no server database. The embedded case still
        // runs then.
        if (GetParam() == BackendKind::Postgres && serverDatabase.isEmpty()) {
            GTEST_SKIP() << "no test PostgreSQL server (./run test starts one)";
        }
    }
    // Hides the base class's function of the same name and fills in the storage under test, hence
    // the qualified call.
    static QStringList connection() { return ProgramSuite::connection(GetParam()); }

    // The stored lines of a line-store user, in line order.
    static QStringList storedLines(const QString& user) {
        QStringList lines;
        const QString name = u"hostile-lines"_s;
        {
            // The inner block makes the query and the database handle go out of scope before
            // removeDatabase(), which Qt requires: a connection still in use at its removal leaves
            // its queries invalid.
            QSqlDatabase db = QSqlDatabase::addDatabase(
                GetParam() == BackendKind::Postgres ? "QPSQL" : "QSQLITE", name);
            if (GetParam() == BackendKind::Postgres) {
                // EXPECT and not ASSERT, because a fatal assertion needs a function that returns
                // void.
                EXPECT_TRUE(testServer()->open(db, serverDatabase));
            } else {
                db.setDatabaseName(QDir(database()).filePath(u"Billing.sqlite"_s));
                EXPECT_TRUE(db.open());
            }
            QSqlQuery q(db);
            // PostgreSQL finds the table through the billing schema. In SQLite the Billing
            // database is a file of its own, so the name stands alone.
            q.prepare(GetParam() == BackendKind::Postgres
                          ? "SELECT linetext FROM billing.tbbillsoalines WHERE userid = ? "
                            "ORDER BY lineno"
                          : "SELECT LineText FROM tbBillSOALines WHERE UserID = ? ORDER BY LineNo");
            q.addBindValue(user);
            EXPECT_TRUE(q.exec());
            while (q.next()) {
                lines << q.value(0).toString();
            }
        }
        // Frees the connection name, which the next call uses again.
        QSqlDatabase::removeDatabase(name);
        return lines;
    }

    // The shipped templates in a folder of their own, the text statements' data source
    // replaced by `table` (a whole <table> element) when one is given.
    static QString templateFolder(const QString& name, const QString& table) {
        const QString folder = scratch->filePath(name);
        EXPECT_TRUE(QDir().mkpath(folder));
        const QDir shipped(QStringLiteral(TAVORIN_TEMPLATES_DIR));
        // The lazy .*? stops at the first closing tag, so later tables stay as they are. The dot
        // has to match line breaks, since the element may span lines.
        static const QRegularExpression lineTable(u"<table name=\"lines\".*?</table>"_s,
                                                  QRegularExpression::DotMatchesEverythingOption);
        for (const QString& file : shipped.entryList({u"*.rpt"_s}, QDir::Files)) {
            QFile in(shipped.filePath(file));
            EXPECT_TRUE(in.open(QIODevice::ReadOnly));
            QString text = QString::fromUtf8(in.readAll());
            if (!table.isEmpty() && file.startsWith(QLatin1String("textonlyprototype"))) {
                // Without a match the replacement would change nothing, and the case would run
                // with an ordinary template.
                EXPECT_TRUE(text.contains(lineTable)) << file.toStdString();
                text.replace(lineTable, table);
            }
            QFile out(QDir(folder).filePath(file));
            // Truncate matters for a folder name that is used again, as "shipped" is by the second
            // storage.
            EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(text.toUtf8());
        }
        return folder;
    }

    // The template folder is passed as an environment setting on top of the suite's own, so one
    // run's choice does not carry over to the next.
    static ProgramRun statement(const QStringList& admission, const QString& user,
                                const QString& pdf, const QString& templates) {
        return runProgram(args("statement", connection(), admission, "--user", user, "--pdf", pdf),
                          registry(),
                          settings + QStringList{u"TAVORIN_TEMPLATEDIR="_s + templates});
    }
};

TEST_P(HostileTemplate, AWritingDataSourceIsRefusedAndTheKeptLinesStay) {
    const ProgramRun listed = run(args("admissions", connection(), "--json"));
    ASSERT_EQ(listed.exitCode, 0) << listed.err.toStdString();
    const QJsonArray all = QJsonDocument::fromJson(listed.out.toUtf8()).array();
    // Covers output that is not JSON as well: fromJson() then gives a null document, whose array
    // is empty.
    ASSERT_FALSE(all.isEmpty());
    const QJsonObject first = all.at(0).toObject();
    const QStringList admission =
        args("--hospital-number", first.value(u"hospitalNumber"_s).toString(), "--admission",
             first.value(u"admission"_s).toString());

    // Two clerks' statements, made with the shipped templates, keep their lines.
    const QString shipped = templateFolder(u"shipped"_s, QString());
    // Both storages share the scratch folder, so each gets an output folder of its own, out-sqlite
    // or out-pg.
    const QString out =
        scratch->filePath(u"out-%1"_s.arg(GetParam() == BackendKind::Sqlite ? "sqlite" : "pg"));
    ASSERT_TRUE(QDir().mkpath(out));
    for (const char* user : {"CLERK", "OTHER"}) {
        const ProgramRun made =
            statement(admission, QLatin1String(user), QDir(out).filePath("good.pdf"), shipped);
        ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    }
    const QStringList clerks = storedLines(u"CLERK"_s);
    const QStringList others = storedLines(u"OTHER"_s);
    // Enough lines that a deletion or an addition would show. With nothing stored, the comparisons
    // below would hold for any run.
    ASSERT_GT(clerks.size(), 10);
    // The same admission gives both users the same lines, so the stored text does not depend on
    // who asked.
    ASSERT_EQ(others, clerks);

    // The first case passes the report's own UserId parameter, the second the fixed value OTHER,
    // so both a run's own lines and another user's are tried. The third calls a procedure that
    // adds instead of deleting.
    const struct {
        const char* name;
        const char* table;
        const char* procedure;
    } cases[] = {
        {"the clerk's own lines deleted",
         "<table name=\"lines\" database=\"Billing\" procedure=\"sp_billing_soa_delete_lines\">"
         "<argument parameter=\"UserId\"/></table>",
         "sp_billing_soa_delete_lines"},
        {"another clerk's lines deleted",
         "<table name=\"lines\" database=\"Billing\" procedure=\"sp_billing_soa_delete_lines\">"
         "<argument value=\"OTHER\"/></table>",
         "sp_billing_soa_delete_lines"},
        {"a line added",
         "<table name=\"lines\" database=\"Billing\" procedure=\"sp_billing_soa_add_line\">"
         "<argument value=\"FORGED\"/><argument value=\"1\"/><argument value=\"OTHER\"/></table>",
         "sp_billing_soa_add_line"},
    };
    int row = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString pdf = QDir(out).filePath(u"hostile.pdf"_s);
        // Each case gets a fresh folder, hostile-0 to hostile-2, and runs as CLERK, whose lines
        // the first case aims at.
        const ProgramRun r =
            statement(admission, u"CLERK"_s, pdf,
                      templateFolder(u"hostile-%1"_s.arg(row++), QLatin1String(c.table)));
        EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String("Report template textonlyprototype")))
            << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String(c.procedure), Qt::CaseInsensitive))
            << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String("reports may only read"))) << r.err.toStdString();
        // The name is shared by the cases, so a PDF left by one would also fail the ones after it.
        EXPECT_FALSE(QFile::exists(pdf));
        EXPECT_TRUE(stagingFolders(out).isEmpty());
        // Compared as one text: a list of lines prints as their characters' codes.
        EXPECT_EQ(storedLines(u"CLERK"_s).join(u'\n').toStdString(),
                  clerks.join(u'\n').toStdString());
        // OTHER made no statement since the reference was taken, so any difference here comes from
        // a run by CLERK.
        EXPECT_EQ(storedLines(u"OTHER"_s).join(u'\n').toStdString(),
                  others.join(u'\n').toStdString());
    }
    // The shipped template reads as before.
    const ProgramRun again =
        statement(admission, u"CLERK"_s, QDir(out).filePath("again.pdf"), shipped);
    // Shows that the refusals came from the altered data source, and that they left the database
    // fit for an ordinary statement.
    EXPECT_EQ(again.exitCode, 0) << again.err.toStdString();
    EXPECT_EQ(storedLines(u"CLERK"_s).join(u'\n').toStdString(), clerks.join(u'\n').toStdString());
}

INSTANTIATE_TEST_SUITE_P(Backends, HostileTemplate, tavorin::testing::everyStorage(),
                         tavorin::testing::backendCaseName);

} // namespace
