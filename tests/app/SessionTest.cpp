// The program's database sessions as the machine sees them: which client libraries a run
// loads (the dynamic loader's own account of every file it maps), and how many times a
// request logs in to the server (the server's own log of the sessions it authorized).

#include "ProgramProcess.h"
#include "support/Backend.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tavorin::apptest;
using tavorin::testing::BackendKind;

namespace {

class Sessions : public ::testing::TestWithParam<BackendKind>, protected ProgramSuite {
protected:
    static void SetUpTestSuite() {
        makeDatabase({QStringLiteral("--patients"), QStringLiteral("2"),
                      QStringLiteral("--transactions-per-admission"), QStringLiteral("30")});
        makeServerDatabase(QStringLiteral("sessions"),
                           {QStringLiteral("--patients"), QStringLiteral("2"),
                            QStringLiteral("--transactions-per-admission"), QStringLiteral("30")});
    }
    static void TearDownTestSuite() {
        dropServerDatabase();
        dropScratch();
    }
    void SetUp() override {
        if (GetParam() == BackendKind::Postgres && serverDatabase.isEmpty()) {
            GTEST_SKIP() << "no test PostgreSQL server (./run test starts one)";
        }
    }

    static QStringList admission() {
        return {QStringLiteral("--hospital-number"), QStringLiteral("H000001"),
                QStringLiteral("--admission"), QStringLiteral("A000001")};
    }
    static QStringList statement(const QString& flag, const QString& out) {
        return QStringList{QStringLiteral("statement")} + connection(GetParam()) + admission() +
               QStringList{QStringLiteral("--user"), QStringLiteral("CLERK1"), flag, out};
    }
    static QString file(const QString& name) { return scratch->filePath(name); }

    // The run, with the names of every file the dynamic loader mapped into its process
    // (the program, what it links, and whatever it opened with dlopen).
    struct LoadedRun {
        ProgramRun run;
        QSet<QString> files;
    };
    static LoadedRun runSeeingLoads(const QStringList& arguments) {
        QTemporaryDir loads;
        EXPECT_TRUE(loads.isValid());
        QStringList environment = settings;
        environment << QStringLiteral("LD_DEBUG=files")
                    << QStringLiteral("LD_DEBUG_OUTPUT=") + loads.filePath(QStringLiteral("ld"));
        LoadedRun out{runProgram(arguments, registry(), environment), {}};
        static const QRegularExpression mapped(QStringLiteral("\\bfile=(\\S+)"));
        for (const QString& name : QDir(loads.path()).entryList(QDir::Files)) {
            const QString log = QString::fromUtf8(readBytes(loads.filePath(name)));
            for (const QRegularExpressionMatch& m : mapped.globalMatch(log)) {
                out.files << QFileInfo(m.captured(1)).fileName();
            }
        }
        return out;
    }
    static bool loaded(const LoadedRun& run, const QString& prefix) {
        for (const QString& f : run.files) {
            if (f.startsWith(prefix)) {
                return true;
            }
        }
        return false;
    }
};

// Each client library is mapped only by a session of its kind: the embedded databases need
// neither, PostgreSQL needs libpq alone; the statement is the same either way.
TEST_P(Sessions, ARunLoadsOnlyTheClientLibraryOfItsBackend) {
    const bool onServer = GetParam() == BackendKind::Postgres;
    const QString out = file(QStringLiteral("statement.txt"));
    const LoadedRun r = runSeeingLoads(statement(QStringLiteral("--text"), out));
    ASSERT_EQ(r.run.exitCode, 0) << r.run.err.toStdString();
    // The loader did report: the program's own Qt is among what it mapped.
    ASSERT_TRUE(loaded(r, QStringLiteral("libQt6Core.so"))) << "no loader output";
    EXPECT_EQ(loaded(r, QStringLiteral("libpq.so")), onServer);
    EXPECT_FALSE(loaded(r, QStringLiteral("libodbc.so")));
    const QByteArray text = readBytes(out);
    EXPECT_TRUE(text.contains("A000001")) << text.left(400).toStdString();
    if (onServer) {
        // The same hospital on the embedded files gives the same statement.
        const QString embedded = file(QStringLiteral("embedded.txt"));
        const ProgramRun alone =
            runProgram(QStringList{QStringLiteral("statement")} + connection(BackendKind::Sqlite) +
                           admission() +
                           QStringList{QStringLiteral("--user"), QStringLiteral("CLERK1"),
                                       QStringLiteral("--text"), embedded},
                       registry(), settings);
        ASSERT_EQ(alone.exitCode, 0) << alone.err.toStdString();
        EXPECT_EQ(text, readBytes(embedded));
    }
}

// The sessions the private server authorized for one database, from its log.
qsizetype loginsTo(const QString& logPath, const QString& database) {
    const QRegularExpression login(QStringLiteral("connection authorized: .*\\bdatabase=%1( |$)")
                                       .arg(QRegularExpression::escape(database)),
                                   QRegularExpression::MultilineOption);
    const QString log = QString::fromUtf8(readBytes(logPath));
    qsizetype n = 0;
    for (auto it = login.globalMatch(log); it.hasNext(); it.next()) {
        ++n;
    }
    return n;
}

// A request logs in once: its search, its line store and its report's read-back all go
// through the one session, whatever the output.
TEST_P(Sessions, ARequestLogsInToTheServerOnce) {
    if (GetParam() != BackendKind::Postgres) {
        GTEST_SKIP() << "the embedded databases have no logins";
    }
    const QString log = qEnvironmentVariable("TAVORIN_TEST_PG_LOG");
    if (log.isEmpty() || loginsTo(log, serverDatabase) == 0) {
        GTEST_SKIP() << "the test server logs no connections (tests/support/postgres.sh "
                        "starts it so)";
    }
    const QStringList consolidated =
        QStringList{QStringLiteral("consolidated")} + connection(GetParam()) + admission() +
        QStringList{QStringLiteral("--pdf"), file(QStringLiteral("consolidated.pdf"))};
    const struct {
        const char* what;
        QStringList arguments;
    } requests[] = {
        {"statement --text", statement(QStringLiteral("--text"), file(QStringLiteral("one.txt")))},
        {"statement --pdf", statement(QStringLiteral("--pdf"), file(QStringLiteral("one.pdf")))},
        {"consolidated --pdf", consolidated},
    };
    for (const auto& request : requests) {
        SCOPED_TRACE(request.what);
        const qsizetype before = loginsTo(log, serverDatabase);
        const ProgramRun r = runProgram(request.arguments, registry(), settings);
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(loginsTo(log, serverDatabase) - before, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, Sessions, tavorin::testing::everyStorage(),
                         tavorin::testing::backendCaseName);

} // namespace
