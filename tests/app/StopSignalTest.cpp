// A large statement stopped part-way: SIGTERM and SIGINT end the run cleanly at every
// point, a killed run's leftovers go with the next run, and the books stay whole.

#include "ProgramProcess.h"

#include <QDeadlineTimer>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

using namespace tavorin::apptest;

namespace {

// Where in the run the signal arrives.
enum class Point {
    Staged,       // the outputs are staged, the database not yet reached
    StoringLines, // the statement's lines are being written (the line table is locked)
    WritingPdf,   // the PDF is being painted into its staged file
};

// The program's name of the step, where a run told so stops itself with the signal
// (TAVORIN_TEST_STOP_AT): the signal lands at the point however fast the build runs.
QString stepName(Point point) {
    switch (point) {
    case Point::Staged:
        return u"staged"_s;
    case Point::StoringLines:
        return u"storing-lines"_s;
    case Point::WritingPdf:
        return u"writing-pdf"_s;
    }
    return {};
}

struct StopCase {
    const char* name;
    Point point;
    int signal;
};

// The report reads the lines once they are committed: from then on the build's own set
// is the user's complete one.
bool linesCommittedAt(Point point) {
    return point == Point::WritingPdf;
}

class StoppedRun : public ::testing::TestWithParam<StopCase>, protected ProgramSuite {
protected:
    // Thousands of lines and some hundred pages: long enough to be stopped anywhere.
    static QStringList largeHospital() {
        return args("--patients", "2", "--transactions-per-admission", "4000");
    }
    static void SetUpTestSuite() {
        onPostgres = false;
        makeDatabase(largeHospital());
        buildAlone();
    }
    // The statement built alone: the text and the lines every stopped run is held to.
    static void buildAlone() {
        const ProgramRun alone =
            run(statement(u"A000001"_s, u"H000001"_s, args("--text", reference())));
        ASSERT_EQ(alone.exitCode, 0) << alone.err.toStdString();
        aloneLines = new QStringList(userLines());
    }
    static void TearDownTestSuite() {
        delete aloneLines;
        aloneLines = nullptr;
        if (QSqlDatabase::contains(u"billing-check"_s)) {
            QSqlDatabase::database(u"billing-check"_s).close();
            QSqlDatabase::removeDatabase(u"billing-check"_s);
        }
        dropScratch();
    }

    static void stopAndCheck(const StopCase& c);

    static QString reference() { return scratch->filePath(u"alone.txt"_s); }
    static QStringList statement(const QString& admission, const QString& hospitalNumber,
                                 const QStringList& outputs) {
        return args("statement", "--server",
                    onPostgres ? testServer()->url() : u"sqlite:"_s + database(), "--database",
                    onPostgres ? serverDatabase : u"PatientData"_s, "--hospital-number",
                    hospitalNumber, "--admission", admission, "--user", "CLERK1", outputs);
    }

    // Starts a statement of one admission with the given outputs, as the suite runs it;
    // `extra` are NAME=VALUE pairs added to its environment.
    static void startStatement(QProcess& p, const QString& admission, const QString& hospitalNumber,
                               const QStringList& outputs, const QStringList& extra = {}) {
        startProgram(p, statement(admission, hospitalNumber, outputs), registry(),
                     settings + extra);
        ASSERT_TRUE(p.waitForStarted());
    }

    static QSqlDatabase billing() {
        const QString name = u"billing-check"_s;
        QSqlDatabase db = QSqlDatabase::contains(name)
                              ? QSqlDatabase::database(name)
                              : QSqlDatabase::addDatabase(onPostgres ? "QPSQL" : "QSQLITE", name);
        if (!db.isOpen() && onPostgres) {
            testServer()->open(db, serverDatabase);
        } else if (!db.isOpen()) {
            db.setDatabaseName(database() + u"/Billing.sqlite"_s);
            // The probe never waits on the program's locks: a busy file is the answer.
            db.setConnectOptions(u"QSQLITE_BUSY_TIMEOUT=0"_s);
            db.open();
        }
        return db;
    }

    static QStringList userLines() {
        QSqlQuery q(billing());
        q.exec(onPostgres ? u"SELECT linetext FROM billing.tbbillsoalines WHERE "
                            "userid = 'CLERK1' ORDER BY lineno"_s
                          : u"SELECT LineText FROM tbBillSOALines WHERE UserID = "
                            "'CLERK1' ORDER BY LineNo"_s);
        QStringList lines;
        while (q.next()) {
            lines << q.value(0).toString();
        }
        return lines;
    }

    // True while another session holds the write lock of the line table's file.
    static bool billingIsBeingWritten() {
        QSqlQuery q(billing());
        if (onPostgres) {
            return q.exec(
                       u"SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() "
                       "AND pid <> pg_backend_pid() AND state = 'idle in transaction'"_s) &&
                   q.next() && q.value(0).toInt() > 0;
        }
        if (!q.exec(u"BEGIN IMMEDIATE"_s)) {
            return true;
        }
        q.exec(u"ROLLBACK"_s);
        return false;
    }

    static bool pdfIsBeingWritten(const QString& folder) {
        for (const QString& staging : stagingFolders(folder)) {
            if (QFileInfo(folder + QLatin1Char('/') + staging + u"/soa.pdf"_s).size() > 0) {
                return true;
            }
        }
        return false;
    }

    // Waits for the run to reach `point`; false when it ended first.
    static bool reach(QProcess& p, Point point, const QString& folder) {
        const std::function<bool()> reached = [&]() -> bool {
            switch (point) {
            case Point::Staged:
                return !stagingFolders(folder).isEmpty();
            case Point::StoringLines:
                return billingIsBeingWritten();
            case Point::WritingPdf:
                return pdfIsBeingWritten(folder);
            }
            return false;
        };
        QDeadlineTimer guard(240000);
        while (p.state() != QProcess::NotRunning && !guard.hasExpired()) {
            if (reached()) {
                // Held still where it was seen, so the signal lands at this point.
                ::kill(static_cast<pid_t>(p.processId()), SIGSTOP);
                return true;
            }
            p.waitForFinished(1);
        }
        return false;
    }

    static QString integrity(const QString& file) {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", file);
        db.setDatabaseName(file);
        QString result = u"cannot open"_s;
        if (db.open()) {
            QSqlQuery q(db);
            result = q.exec(u"PRAGMA integrity_check"_s) && q.next() ? q.value(0).toString()
                                                                     : q.lastError().text();
        }
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(file);
        return result;
    }

    static QByteArray contentOf(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
    }

    static QStringList* aloneLines; // the lines the build stores when it runs alone
    inline static bool onPostgres = false;
};

QStringList* StoppedRun::aloneLines = nullptr;

// The same on a PostgreSQL server: the server rolls back what a stopped run began.
class StoppedRunOnPostgres : public StoppedRun {
protected:
    static void SetUpTestSuite() {
        if (!testServer()) {
            GTEST_SKIP() << "no test PostgreSQL server (./run test starts one)";
        }
        onPostgres = true;
        makeScratch();
        makeServerDatabase(u"stopped"_s, largeHospital());
        if (!HasFatalFailure()) {
            buildAlone();
        }
    }
    // A suite that skipped in its set-up still runs each test's set-up.
    void SetUp() override {
        if (!onPostgres) {
            GTEST_SKIP() << "no test PostgreSQL server (./run test starts one)";
        }
    }
    static void TearDownTestSuite() {
        StoppedRun::TearDownTestSuite();
        dropServerDatabase();
        onPostgres = false;
    }
};

mode_t currentUmask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// One stopped run and what it must leave, whatever the backend.
void StoppedRun::stopAndCheck(const StopCase& c) {
    // The user's previous complete set of lines, from another admission's statement.
    const ProgramRun previous = run(statement(
        u"A000002"_s, u"H000002"_s, args("--text", scratch->filePath(u"previous.txt"_s))));
    ASSERT_EQ(previous.exitCode, 0) << previous.err.toStdString();
    const QStringList before = userLines();
    ASSERT_FALSE(before.isEmpty());

    const QString out = scratch->filePath(u"out"_s);
    ASSERT_TRUE(QDir().mkpath(out));
    for (const char* name : {"soa.pdf", "soa.txt"}) {
        QFile earlier(out + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier statement");
    }

    QProcess p;
    startStatement(p, u"A000001"_s, u"H000001"_s,
                   args("--pdf", out + u"/soa.pdf"_s, "--text", out + u"/soa.txt"_s),
                   {u"TAVORIN_TEST_STOP_AT=%1:%2"_s.arg(stepName(c.point)).arg(c.signal)});
    const ProgramRun r = finishProgram(p);

    EXPECT_EQ(r.exitCode, 128 + c.signal) << r.err.toStdString();
    const QStringList lines = ownLines(r.err);
    ASSERT_EQ(lines.size(), 1) << r.err.toStdString();
    EXPECT_TRUE(lines.front().startsWith(u"tavorin statement: stopped by SIG"_s))
        << lines.front().toStdString();
    EXPECT_TRUE(stagingFolders(out).isEmpty()) << stagingFolders(out).join(' ').toStdString();
    EXPECT_EQ(contentOf(out + u"/soa.pdf"_s), QByteArray("earlier statement"));
    EXPECT_EQ(contentOf(out + u"/soa.txt"_s), QByteArray("earlier statement"));
    // The server keeps its own files whole; the embedded ones are checked.
    const QStringList files = onPostgres ? QStringList()
                                         : QStringList{u"Billing.sqlite"_s, u"PatientData.sqlite"_s,
                                                       u"Station.sqlite"_s, u"Build_file.sqlite"_s};
    for (const QString& file : files) {
        EXPECT_EQ(integrity(database() + QLatin1Char('/') + file), "ok") << file.toStdString();
    }
    const QStringList after = userLines();
    const QStringList& complete = linesCommittedAt(c.point) ? *aloneLines : before;
    EXPECT_TRUE(after == complete)
        << "the user has " << after.size() << " lines, not the complete set of " << complete.size();

    const QString next = scratch->filePath(u"next.txt"_s);
    const ProgramRun again = run(statement(u"A000001"_s, u"H000001"_s, args("--text", next)));
    ASSERT_EQ(again.exitCode, 0) << again.err.toStdString();
    EXPECT_TRUE(contentOf(next) == contentOf(reference()))
        << "the next build differs from one run alone";
}

TEST_P(StoppedRun, EndsCleanlyAndTheNextBuildIsRight) {
    stopAndCheck(GetParam());
}

TEST_P(StoppedRunOnPostgres, EndsCleanlyAndTheNextBuildIsRight) {
    stopAndCheck(GetParam());
}

// Each signal at each point of the run, on both backends.
const StopCase stopCases[] = {
    {"TermWhenStaged", Point::Staged, SIGTERM},
    {"IntWhenStaged", Point::Staged, SIGINT},
    {"TermWhileStoringLines", Point::StoringLines, SIGTERM},
    {"IntWhileStoringLines", Point::StoringLines, SIGINT},
    {"TermWhileWritingThePdf", Point::WritingPdf, SIGTERM},
    {"IntWhileWritingThePdf", Point::WritingPdf, SIGINT},
};

std::string stopCaseName(const ::testing::TestParamInfo<StopCase>& info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Points, StoppedRun, ::testing::ValuesIn(stopCases), stopCaseName);
INSTANTIATE_TEST_SUITE_P(Points, StoppedRunOnPostgres, ::testing::ValuesIn(stopCases),
                         stopCaseName);

// CPU time the process has used, in clock ticks.
qint64 cpuTicks(qint64 pid) {
    QFile stat(u"/proc/%1/stat"_s.arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return fields.value(11).toLongLong() + fields.value(12).toLongLong();
}

// A run that cannot unwind (its statement waits on a lock another session holds) still
// ends on SIGTERM: its staged files go and it exits with the same code.
TEST_F(StoppedRun, ARunWaitingOnALockEndsTooAndLeavesNothing) {
    // Another session keeps the line table's file to itself (which it can only while no
    // other session of this process has it open).
    billing().close();
    QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", u"holder"_s);
    other.setDatabaseName(database() + u"/Billing.sqlite"_s);
    ASSERT_TRUE(other.open());
    QSqlQuery holder(other);
    for (const char* step : {"PRAGMA locking_mode=EXCLUSIVE", "BEGIN EXCLUSIVE",
                             "SELECT count(*) FROM tbBillSOALines"}) {
        ASSERT_TRUE(holder.exec(QString::fromLatin1(step)))
            << step << ": " << holder.lastError().text().toStdString();
    }
    const QString out = scratch->filePath(u"blocked"_s);
    ASSERT_TRUE(QDir().mkpath(out));
    QProcess p;
    startStatement(p, u"A000002"_s, u"H000002"_s, args("--pdf", out + u"/soa.pdf"_s));
    ASSERT_TRUE(reach(p, Point::Staged, out));
    ::kill(static_cast<pid_t>(p.processId()), SIGCONT);
    // Waiting on the lock, the run uses no more time.
    qint64 last = -2;
    for (qint64 now = cpuTicks(p.processId()); now != last && p.state() != QProcess::NotRunning;
         now = cpuTicks(p.processId())) {
        last = now;
        p.waitForFinished(300);
    }
    ASSERT_EQ(p.state(), QProcess::Running) << p.readAllStandardError().toStdString();
    ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
    const ProgramRun r = finishProgram(p);
    holder.exec(u"ROLLBACK"_s);
    holder.finish();
    other.close();

    EXPECT_EQ(r.exitCode, 128 + SIGTERM) << r.err.toStdString();
    const QStringList lines = ownLines(r.err);
    ASSERT_EQ(lines.size(), 1) << r.err.toStdString();
    EXPECT_EQ(lines.front(), u"tavorin statement: stopped by SIGTERM"_s);
    EXPECT_TRUE(stagingFolders(out).isEmpty()) << stagingFolders(out).join(' ').toStdString();
    EXPECT_FALSE(QFile::exists(out + u"/soa.pdf"_s));
    EXPECT_EQ(integrity(database() + u"/Billing.sqlite"_s), "ok");
}

// A killed run cannot clean up: its folder holds the user's files alone, and the next run
// into the same folder removes it.
TEST_F(StoppedRun, AKilledRunsFolderIsPrivateAndTheNextRunRemovesIt) {
    const QString out = scratch->filePath(u"killed"_s);
    ASSERT_TRUE(QDir().mkpath(out));
    QProcess p;
    // Killed with its statement whole in the staging folder, just before the move.
    startStatement(p, u"A000001"_s, u"H000001"_s, args("--pdf", out + u"/soa.pdf"_s),
                   {u"TAVORIN_TEST_STOP_AT=committing:%1"_s.arg(SIGKILL)});
    const ProgramRun killed = finishProgram(p);
    ASSERT_EQ(killed.exitCode, -1) << killed.err.toStdString();

    const QStringList left = stagingFolders(out);
    ASSERT_EQ(left.size(), 1);
    const QString folder = out + QLatin1Char('/') + left.front();
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(QFile::encodeName(folder + u"/soa.pdf"_s).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0077, 0u) << "the staged statement is readable by others";

    const ProgramRun next =
        run(statement(u"A000002"_s, u"H000002"_s, args("--pdf", out + u"/b.pdf"_s)));
    ASSERT_EQ(next.exitCode, 0) << next.err.toStdString();
    EXPECT_TRUE(stagingFolders(out).isEmpty()) << stagingFolders(out).join(' ').toStdString();
    ASSERT_EQ(::stat(QFile::encodeName(out + u"/b.pdf"_s).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0666u & ~currentUmask()) << "a finished file has the usual mode";
}

} // namespace
