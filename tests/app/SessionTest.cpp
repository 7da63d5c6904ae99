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

using namespace Qt::StringLiterals;

using namespace tavorin::apptest;
using tavorin::testing::BackendKind;

namespace {

class Sessions : public ::testing::TestWithParam<BackendKind>, protected ProgramSuite {
protected:
    static void SetUpTestSuite() {
        makeDatabase({u"--patients"_s, u"2"_s, u"--transactions-per-admission"_s, u"30"_s});
        makeServerDatabase(u"sessions"_s,
                           {u"--patients"_s, u"2"_s, u"--transactions-per-admission"_s, u"30"_s});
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
        return {u"--hospital-number"_s, u"H000001"_s, u"--admission"_s, u"A000001"_s};
    }
    static QStringList statement(const QString& flag, const QString& out) {
        return QStringList{u"statement"_s} + connection(GetParam()) + admission() +
               QStringList{u"--user"_s, u"CLERK1"_s, flag, out};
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
        environment << u"LD_DEBUG=files"_s << u"LD_DEBUG_OUTPUT="_s + loads.filePath(u"ld"_s);
        LoadedRun out{runProgram(arguments, registry(), environment), {}};
        static const QRegularExpression mapped(u"\\bfile=(\\S+)"_s);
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
    const QString out = file(u"statement.txt"_s);
    const LoadedRun r = runSeeingLoads(statement(u"--text"_s, out));
    ASSERT_EQ(r.run.exitCode, 0) << r.run.err.toStdString();
    // The loader did report: the program's own Qt is among what it mapped.
    ASSERT_TRUE(loaded(r, u"libQt6Core.so"_s)) << "no loader output";
    EXPECT_EQ(loaded(r, u"libpq.so"_s), onServer);
    EXPECT_FALSE(loaded(r, u"libodbc.so"_s));
    const QByteArray text = readBytes(out);
    EXPECT_TRUE(text.contains("A000001")) << text.left(400).toStdString();
    if (onServer) {
        // The same hospital on the embedded files gives the same statement.
        const QString embedded = file(u"embedded.txt"_s);
        const ProgramRun alone =
            runProgram(QStringList{u"statement"_s} + connection(BackendKind::Sqlite) + admission() +
                           QStringList{u"--user"_s, u"CLERK1"_s, u"--text"_s, embedded},
                       registry(), settings);
        ASSERT_EQ(alone.exitCode, 0) << alone.err.toStdString();
        EXPECT_EQ(text, readBytes(embedded));
    }
}

// The sessions the private server authorized for one database, from its log.
qsizetype loginsTo(const QString& logPath, const QString& database) {
    const QRegularExpression login(
        u"connection authorized: .*\\bdatabase=%1( |$)"_s.arg(QRegularExpression::escape(database)),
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
    const QStringList consolidated = QStringList{u"consolidated"_s} + connection(GetParam()) +
                                     admission() +
                                     QStringList{u"--pdf"_s, file(u"consolidated.pdf"_s)};
    const struct {
        const char* what;
        QStringList arguments;
    } requests[] = {
        {"statement --text", statement(u"--text"_s, file(u"one.txt"_s))},
        {"statement --pdf", statement(u"--pdf"_s, file(u"one.pdf"_s))},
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
