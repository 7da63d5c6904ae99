// Several clerks at once, each a process of the tavorin program, on the embedded files and on
// PostgreSQL: builds for one user wait for each other instead of mixing their lines, builds
// for different users do not meet, and a build killed at any point leaves the database whole
// with the user's previous complete set of lines.

#include "ProgramProcess.h"

#include "billingdb/BillingDatabase.h"
#include "support/TestDatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

using tavorin::testing::BackendKind;
using tavorin::testing::TestDatabase;

// The statement command is given both numbers, so they are kept together.
struct Admission {
    QString number;
    QString hospitalNumber;
};

// One billing database of the demo hospital on one backend, with what the program needs to
// reach it and the test's own session to look inside.
class Hospital {
public:
    // Both sizes go to the demo generator, transactions counted per admission. When the backend is
    // unavailable the constructor stops early with a skip reason, so a test has to look at
    // skipReason before ready. The counter gives each object its own connection name, because Qt
    // keeps connections in one table for the process and a repeated name would replace the earlier
    // one.
    Hospital(BackendKind kind, int patients, int transactions)
        : m_kind(kind), m_db(kind, TestDatabase::Contents::Bare),
          m_session(u"hospital-%1"_s.arg(++counter)) {
        if (!m_db.skipReason().isEmpty()) {
            m_skip = m_db.skipReason().toStdString();
            return;
        }
        tavorin::GeneratorOptions options;
        options.patients = patients;
        options.transactionsPerAdmission = transactions;
        m_db.loadDemo(options);
        // On SQLite the test opens a connection of its own to the database file; on PostgreSQL it
        // uses the administrator's connection that TestDatabase holds.
        if (kind == BackendKind::Sqlite) {
            QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, m_session);
            db.setDatabaseName(QDir(folder()).filePath(u"Billing.sqlite"_s));
            m_ready = db.open();
            return;
        }
        m_ready = m_db.adminDatabase().isOpen();
    }
    // The connection is closed before m_db is destroyed, since members go after this body runs.
    // Passing false looks the connection up without opening it again, and the temporary handle is
    // gone before removeDatabase, which needs the connection to be out of use. On PostgreSQL
    // nothing was added under this name, so nothing happens.
    ~Hospital() {
        if (QSqlDatabase::contains(m_session)) {
            QSqlDatabase::database(m_session, false).close();
            QSqlDatabase::removeDatabase(m_session);
        }
    }

    const std::string& skipReason() const { return m_skip; }
    bool ready() const { return m_ready; }
    BackendKind kind() const { return m_kind; }
    QString folder() const { return m_db.folder(); }

    QStringList connection() const {
        return {u"--server"_s, m_db.serverName(), u"--database"_s, m_db.defaultDatabase()};
    }
    // Login data reaches the program through its environment and not its arguments; SQLite needs
    // none.
    QStringList environment() const {
        if (m_kind == BackendKind::Sqlite) {
            return {};
        }
        return m_db.server()->programLogin();
    }

    // Returns the first column of each row, using the query written for the current backend; the
    // other text may be empty. The values are bound in order to the question marks. A failing
    // query records a test failure and returns an empty list, so the caller carries on.
    QStringList column(const QString& sqliteSql, const QString& postgresSql,
                       const QVariantList& values = {}) const {
        QSqlQuery q(session());
        q.prepare(m_kind == BackendKind::Sqlite ? sqliteSql : postgresSql);
        for (const QVariant& v : values) {
            q.addBindValue(v);
        }
        QStringList out;
        if (!q.exec()) {
            ADD_FAILURE() << q.lastError().text().toStdString();
            return out;
        }
        while (q.next()) {
            out << q.value(0).toString();
        }
        return out;
    }

    // The first admissions by number, or the longest ones first.
    std::vector<Admission> admissions(int count, bool longestFirst = false) const {
        // For the longest first on SQLite this gives "(SELECT count(*) FROM tbTransactions t WHERE
        // t.IdNum = p.IdNum) DESC, p.IdNum". The number at the end breaks ties, so the choice is
        // the same on every run.
        auto order = [&](const char* transactions, const char* number) {
            return longestFirst
                       ? u"(SELECT count(*) FROM %1 t WHERE t.%2 = p.%2) "
                         u"DESC, p.%2"_s.arg(QLatin1String(transactions), QLatin1String(number))
                       : u"p.%1"_s.arg(QLatin1String(number));
        };
        // Both numbers are joined with a bar because column returns a single field per row; the
        // loop below splits them at the first bar.
        const QStringList rows =
            column(u"SELECT IdNum || '|' || HospNum FROM tbPatient p ORDER BY "_s +
                       order("tbTransactions", "IdNum"),
                   u"SELECT idnum || '|' || hospnum FROM billing.tbpatient p ORDER BY "_s +
                       order("billing.tbtransactions", "idnum"));
        std::vector<Admission> out;
        // There may be fewer rows than asked for, which is why the tests assert the size of the
        // result.
        for (const QString& row : rows.mid(0, count)) {
            out.push_back({row.section(QLatin1Char('|'), 0, 0), row.section(QLatin1Char('|'), 1)});
        }
        return out;
    }

    // Ordering by line number lets two sets be compared as plain lists.
    QStringList storedLines(const QString& user) const {
        return column(
            u"SELECT LineText FROM tbBillSOALines WHERE UserID = ? ORDER BY LineNo"_s,
            u"SELECT linetext FROM billing.tbbillsoalines WHERE userid = ? ORDER BY lineno"_s,
            {user});
    }

    // Whether a session of the program is writing statement lines right now.
    bool linesBeingWritten() const {
        // SQLite is watched from outside through its write-ahead log: a size other than the one
        // noted means something was written. A new QFileInfo on each call avoids a cached size.
        if (m_kind == BackendKind::Sqlite) {
            const QFileInfo wal(QDir(folder()).filePath(u"Billing.sqlite-wal"_s));
            return wal.exists() && wal.size() != m_walSize;
        }
        // A session of the program inside a transaction that has begun to write.
        return !column(QString(), u"SELECT pid FROM pg_stat_activity WHERE datname = "
                                  u"current_database() AND pid <> pg_backend_pid() AND "
                                  u"backend_xid IS NOT NULL"_s)
                    .isEmpty();
    }
    // Has to be called before the program starts, or its first writes would be part of the
    // baseline. A missing log is noted as -1, so a log that appears later differs even at size 0.
    void noteWriteAheadLog() {
        if (m_kind == BackendKind::Sqlite) {
            const QFileInfo wal(QDir(folder()).filePath(u"Billing.sqlite-wal"_s));
            m_walSize = wal.exists() ? wal.size() : -1;
        }
    }

private:
    QSqlDatabase session() const {
        return m_kind == BackendKind::Sqlite ? QSqlDatabase::database(m_session)
                                             : m_db.adminDatabase();
    }

    static inline int counter = 0;
    BackendKind m_kind;
    TestDatabase m_db;
    QString m_session;
    std::string m_skip;
    bool m_ready = false;
    qint64 m_walSize = -1;
};

class SimultaneousStatements : public ::testing::TestWithParam<BackendKind> {
protected:
    // QProcess and the SQL drivers expect a QCoreApplication to exist, so it is made before any
    // test of the suite.
    static void SetUpTestSuite() { tavorin::apptest::ensureApplication(); }

    void SetUp() override { ASSERT_TRUE(m_scratch.isValid()); }

    std::unique_ptr<Hospital> hospital(int patients, int transactions) {
        return std::make_unique<Hospital>(GetParam(), patients, transactions);
    }

    // Returns as soon as the process has started, which lets a test have several running at once;
    // each needs its own output path. The check is an EXPECT because ASSERT cannot be used in a
    // function that returns a value.
    std::unique_ptr<QProcess> start(const Hospital& h, const Admission& a, const QString& user,
                                    const QString& output) {
        auto p = std::make_unique<QProcess>();
        tavorin::apptest::startProgram(*p,
                                       QStringList{u"statement"_s} + h.connection() +
                                           QStringList{u"--hospital-number"_s, a.hospitalNumber,
                                                       u"--admission"_s, a.number, u"--user"_s,
                                                       user, u"--text"_s, output},
                                       m_scratch.filePath(u"registry.ini"_s), h.environment());
        EXPECT_TRUE(p->waitForStarted());
        return p;
    }

    static tavorin::apptest::ProgramRun finish(QProcess& p) {
        return tavorin::apptest::finishProgram(p);
    }

    QString output(const QString& name) const { return m_scratch.filePath(name); }

    // A file that cannot be opened reads as empty, so a test must check that its reference text is
    // not empty before comparing with it.
    static QByteArray contents(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // The build run alone: its output and the lines it left.
    struct Alone {
        QByteArray text;
        QStringList lines;
    };
    // Waits for the program to end before reading the table, since the lines stored until then may
    // be those of an earlier build. The running number gives each call a fresh file, so old output
    // cannot pass for new.
    Alone alone(const Hospital& h, const Admission& a, const QString& user) {
        const QString path = output(u"alone-%1.txt"_s.arg(++m_runs));
        auto p = start(h, a, user, path);
        const tavorin::apptest::ProgramRun f = finish(*p);
        EXPECT_EQ(f.exitCode, 0) << f.err.toStdString();
        return {contents(path), h.storedLines(user)};
    }

    QTemporaryDir m_scratch;
    int m_runs = 0;
};

TEST_P(SimultaneousStatements, EightAtOnceEachGiveWhatTheyGiveAlone) {
    const auto h = hospital(8, 40);
    if (!h->skipReason().empty()) {
        GTEST_SKIP() << h->skipReason();
    }
    ASSERT_TRUE(h->ready());
    const std::vector<Admission> admissions = h->admissions(8);
    ASSERT_EQ(admissions.size(), 8u);
    for (const bool sameUser : {true, false}) {
        SCOPED_TRACE(sameUser ? "one user" : "eight users");
        // Both rounds use the same admissions: first all under CLERK1, where the builds compete
        // for one set of lines, then under CLERK1 to CLERK8, where they should not meet.
        auto userOf = [&](std::size_t i) {
            return sameUser ? u"CLERK1"_s : u"CLERK%1"_s.arg(i + 1);
        };
        std::vector<Alone> expected;
        for (std::size_t i = 0; i < admissions.size(); ++i) {
            // For one user each build replaces the lines of the one before, so they have to be
            // copied now; afterwards only the last set is in the table.
            expected.push_back(alone(*h, admissions[i], userOf(i)));
            ASSERT_FALSE(expected.back().text.isEmpty());
        }
        std::vector<std::unique_ptr<QProcess>> runs;
        QStringList paths;
        // All processes are started before any is waited for; finishing each inside this loop
        // would run them one after another. The flag prints as 1 or 0, so the files are
        // together-1-0.txt to together-1-7.txt, then together-0-0.txt onwards.
        for (std::size_t i = 0; i < admissions.size(); ++i) {
            paths << output(u"together-%1-%2.txt"_s.arg(sameUser).arg(i));
            runs.push_back(start(*h, admissions[i], userOf(i), paths.last()));
        }
        for (std::size_t i = 0; i < runs.size(); ++i) {
            const tavorin::apptest::ProgramRun f = finish(*runs[i]);
            EXPECT_EQ(f.exitCode, 0)
                << admissions[i].number.toStdString() << ": " << f.err.toStdString();
            EXPECT_EQ(contents(paths[int(i)]), expected[i].text)
                << admissions[i].number.toStdString();
        }
        // Each user's lines are one build's whole set.
        if (sameUser) {
            // Which build commits last is not fixed, so the stored lines may equal any one of the
            // expected sets, but must equal one of them completely.
            const QStringList last = h->storedLines(u"CLERK1"_s);
            bool whole = false;
            for (const Alone& e : expected) {
                whole = whole || last == e.lines;
            }
            EXPECT_TRUE(whole) << last.size() << " lines of mixed builds";
        } else {
            for (std::size_t i = 0; i < admissions.size(); ++i) {
                EXPECT_EQ(h->storedLines(userOf(i)), expected[i].lines);
            }
        }
    }
}

// A long statement killed at several points of its build: the database stays whole, the
// user's lines are a complete set (the previous one, or the new one when the kill came after
// its commit), and the next build is right.
TEST_P(SimultaneousStatements, ABuildKilledAnywhereLeavesTheUsersPreviousCompleteSet) {
    // The many transactions make the build long enough to be interrupted; the second admission
    // supplies a different set for the same user.
    const auto h = hospital(2, 1500);
    if (!h->skipReason().empty()) {
        GTEST_SKIP() << h->skipReason();
    }
    ASSERT_TRUE(h->ready());
    const std::vector<Admission> admissions = h->admissions(2, true);
    ASSERT_EQ(admissions.size(), 2u);
    const QString user = u"NIGHTCLERK"_s;
    // The order matters: the large build runs first and the other one second, so the table holds
    // the other admission's lines when the first kill comes.
    const Alone large = alone(*h, admissions[0], user);
    ASSERT_GT(large.lines.size(), 1500);
    QStringList previous = alone(*h, admissions[1], user).lines;
    ASSERT_FALSE(previous.isEmpty());
    // If the sets were equal, the checks in the loop could not tell the old lines from the new
    // ones.
    ASSERT_NE(previous, large.lines);

    // -1: as soon as its lines are being written; otherwise milliseconds after the start.
    for (const int killAt : {-1, 100, 400, -1, 1000}) {
        SCOPED_TRACE(killAt);
        h->noteWriteAheadLog();
        auto p = start(*h, admissions[0], user, output(u"killed.txt"_s));
        if (killAt < 0) {
            // Polls every half millisecond and gives up after 120000 turns, at least 60 seconds of
            // sleep, so a build that is never seen writing cannot hang the test.
            for (int i = 0;
                 i < 120000 && p->state() == QProcess::Running && !h->linesBeingWritten(); ++i) {
                QThread::usleep(500);
            }
        } else {
            // Serves as a pause that ends early if the build is done. The result is not looked at,
            // because a finished build is a valid outcome too.
            p->waitForFinished(killAt);
        }
        // A kill gives the program no chance to roll back, so undoing the half-written build is
        // left to the database. The wait makes sure the process is gone before the tables are
        // read.
        p->kill();
        p->waitForFinished(30000);
        if (GetParam() == BackendKind::Sqlite) {
            EXPECT_EQ(h->column(u"PRAGMA integrity_check"_s, QString()), QStringList{u"ok"_s});
        }
        const QStringList now = h->storedLines(user);
        EXPECT_TRUE(now == previous || now == large.lines)
            << now.size() << " lines, neither the previous set (" << previous.size()
            << ") nor the new one (" << large.lines.size() << ")";
        // When a kill came after the commit, the new set is what the next turn has to preserve.
        previous = now;
    }
    // A full build after the kills shows that no lock or partial data left behind stops it or
    // changes its result.
    const Alone again = alone(*h, admissions[0], user);
    EXPECT_EQ(again.text, large.text);
    EXPECT_EQ(again.lines, large.lines);
}

// Runs each test once for every backend that everyStorage lists, with the backend in the test's
// name.
INSTANTIATE_TEST_SUITE_P(Backends, SimultaneousStatements, tavorin::testing::everyStorage(),
                         tavorin::testing::backendCaseName);

} // namespace
