// init-db stopped or killed part-way leaves no half-made database: the folder is as it
// was, and the next init-db into it makes a whole one.

#include "ProgramProcess.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <csignal>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using namespace tavorin::apptest;

namespace {

const QStringList databaseFiles = {u"Billing.sqlite"_s, u"Build_file.sqlite"_s,
                                   u"PatientData.sqlite"_s, u"Station.sqlite"_s};

// What the folder named to init-db is before the run.
enum class Place {
    New,           // not there yet
    Empty,         // there and empty
    WithOtherFiles // there, holding the office's own files
};

struct InitCase {
    const char* name;
    Place place;
    int signal;
};

class StoppedInitDb : public ::testing::TestWithParam<InitCase>, protected ProgramSuite {
protected:
    static void SetUpTestSuite() { makeScratch(); }
    static void TearDownTestSuite() { dropScratch(); }

    // Long enough to be stopped while its files are written.
    static QStringList initDb(const QString& dir) {
        return args("init-db", dir, "--patients", "20", "--transactions-per-admission", "3000");
    }

    // Waits until a file of the database is being written in a staging folder of `place`,
    // then holds the run still there; false when it ended first.
    static bool reachWriting(QProcess& p, const QString& place) {
        QDeadlineTimer guard(240000);
        while (p.state() != QProcess::NotRunning && !guard.hasExpired()) {
            for (const QString& staging : stagingFolders(place)) {
                for (const QFileInfo& file :
                     QDir(place + QLatin1Char('/') + staging).entryInfoList(QDir::Files)) {
                    if (file.size() > 0) {
                        ::kill(static_cast<pid_t>(p.processId()), SIGSTOP);
                        return true;
                    }
                }
            }
            p.waitForFinished(1);
        }
        return false;
    }

    static QStringList entries(const QString& dir) {
        return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                   QDir::Name);
    }

    // The database answers: its admissions are listed.
    static void expectWhole(const QString& dir) {
        const ProgramRun listed = run(args("admissions", "--server", u"sqlite:"_s + dir,
                                           "--database", "PatientData", "--json"));
        EXPECT_EQ(listed.exitCode, 0) << listed.err.toStdString();
        EXPECT_TRUE(listed.out.contains(u"\"A000001\""_s)) << listed.out.toStdString();
    }
};

TEST_P(StoppedInitDb, LeavesTheFolderAsItWasAndTheNextRunMakesAWholeDatabase) {
    const InitCase& c = GetParam();
    const QString parent = scratch->filePath(QString::fromLatin1(c.name));
    ASSERT_TRUE(QDir().mkpath(parent));
    const QString dir = parent + u"/db"_s;
    if (c.place != Place::New) {
        ASSERT_TRUE(QDir().mkpath(dir));
    }
    if (c.place == Place::WithOtherFiles) {
        QFile notes(dir + u"/notes.txt"_s);
        ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
        notes.write("the office's own file");
    }
    const QStringList before = c.place == Place::New ? QStringList() : entries(dir);
    const QString place = c.place == Place::New ? parent : dir;

    QProcess p;
    startProgram(p, initDb(dir), registry());
    ASSERT_TRUE(p.waitForStarted());
    ASSERT_TRUE(reachWriting(p, place))
        << "init-db ended before it wrote: " << p.readAllStandardError().toStdString();
    const pid_t pid = static_cast<pid_t>(p.processId());
    ::kill(pid, c.signal);
    ::kill(pid, SIGCONT);
    const ProgramRun stopped = finishProgram(p);

    if (c.signal == SIGKILL) {
        EXPECT_EQ(stopped.exitCode, -1);
        // What it staged is left, hidden, and opens as no database.
        EXPECT_EQ(stagingFolders(place).size(), 1);
    } else {
        EXPECT_EQ(stopped.exitCode, 128 + c.signal) << stopped.err.toStdString();
        EXPECT_TRUE(stagingFolders(place).isEmpty())
            << stagingFolders(place).join(' ').toStdString();
    }
    if (c.place == Place::New) {
        EXPECT_FALSE(QFileInfo::exists(dir)) << "a half-made folder appeared";
    } else {
        QStringList now = entries(dir);
        now = now.filter(QRegularExpression(u"^[^.]"_s));
        EXPECT_EQ(now, before) << now.join(' ').toStdString();
    }

    const ProgramRun again = run(initDb(dir));
    ASSERT_EQ(again.exitCode, 0) << again.err.toStdString();
    EXPECT_TRUE(stagingFolders(place).isEmpty()) << stagingFolders(place).join(' ').toStdString();
    QStringList expected = before + databaseFiles;
    expected.sort();
    EXPECT_EQ(entries(dir), expected);
    expectWhole(dir);
    if (c.place == Place::WithOtherFiles) {
        QFile notes(dir + u"/notes.txt"_s);
        ASSERT_TRUE(notes.open(QIODevice::ReadOnly));
        EXPECT_EQ(notes.readAll(), QByteArray("the office's own file"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Points, StoppedInitDb,
    ::testing::Values(InitCase{"KilledNew", Place::New, SIGKILL},
                      InitCase{"KilledEmpty", Place::Empty, SIGKILL},
                      InitCase{"KilledBesideFiles", Place::WithOtherFiles, SIGKILL},
                      InitCase{"TermNew", Place::New, SIGTERM},
                      InitCase{"IntBesideFiles", Place::WithOtherFiles, SIGINT}),
    [](const auto& info) { return std::string(info.param.name); });

// Two init-db runs into one new folder at once: one makes the database, the other is
// refused, and what is there is the first's, whole.
TEST_F(StoppedInitDb, TwoRunsAtOnceMakeOneDatabase) {
    const QString parent = scratch->filePath(u"together"_s);
    ASSERT_TRUE(QDir().mkpath(parent));
    const QString dir = parent + u"/db"_s;
    QProcess first;
    QProcess second;
    startProgram(first, initDb(dir), registry());
    startProgram(second, initDb(dir), registry());
    const ProgramRun a = finishProgram(first);
    const ProgramRun b = finishProgram(second);
    EXPECT_EQ(QList<int>({a.exitCode, b.exitCode}).count(0), 1)
        << a.err.toStdString() << b.err.toStdString();
    const ProgramRun& refused = a.exitCode == 0 ? b : a;
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains(u" already exists"_s)) << refused.err.toStdString();
    EXPECT_TRUE(stagingFolders(parent).isEmpty()) << stagingFolders(parent).join(' ').toStdString();
    EXPECT_TRUE(stagingFolders(dir).isEmpty()) << stagingFolders(dir).join(' ').toStdString();
    EXPECT_EQ(entries(dir), databaseFiles);
    expectWhole(dir);
}

} // namespace
