// Storing the lines of a long statement: the deletion of the user's old lines and 20,000
// calls of sp_billing_soa_add_line through the data layer as one transaction, as the line
// store writes a phase, against a bare prepared DELETE and INSERT of the same rows in one
// transaction on the same database settings, in the same run. The line store makes one call
// per statement line, so its overhead over the insert itself is what a user waits for.

#include "billingdb/BillingDatabase.h"
#include "data/CallSource.h"
#include "data/Connection.h"
#include "data/Statement.h"
#include "values/ComponentError.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <sqlite3.h>
#include <vector>

using namespace Qt::StringLiterals;

using namespace tavorin;
using namespace tavorin;

namespace {

// Line numbers run from 2 to lineCount + 1, here 20001, and are held in a qint16, so a count above
// 32766 would no longer fit.
constexpr int lineCount = 20000;
constexpr int rounds = 5;

struct Line {
    QString text;
    qint16 number;
};

// Builds the same lines on every run from the index alone. Index 30, for example, gives the date
// 12/03/2026 (1 + 30 % 28 = 3), the number 100030 and the amount 375.00 (30 * 12.5), padded with
// blanks to 120 characters.
std::vector<Line> makeLines() {
    std::vector<Line> lines;
    lines.reserve(lineCount);
    for (int i = 0; i < lineCount; ++i) {
        QString text = u"%1 %2 PHARMACY  PARACETAMOL 500MG TAB        %3"_s
                           .arg(u"12/%1/2026"_s.arg(1 + i % 28, 2, 10, QLatin1Char('0')))
                           .arg(100000 + i)
                           .arg(double(i % 997) * 12.5, 12, 'f', 2);
        lines.push_back({text.leftJustified(120, QLatin1Char(' ')), qint16(i + 2)});
    }
    return lines;
}

// Times the call once per round and takes the middle value after sorting, with five rounds the
// third smallest, so that one slow round does not move the figure. Warming up is left to the
// caller.
double medianMs(const std::function<void()>& once) {
    std::vector<double> times;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer t;
        t.start();
        once();
        times.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Prints one result as a JSON object on a line of its own. The strings go in without escaping, so
// names and targets must hold no quote or backslash. A maxRatio of 0 leaves out the max_ratio key,
// for a figure that is reported without a limit.
void printResult(const char* name, double ours, double peer, const char* peerName,
                 const char* target, double maxRatio) {
    std::printf("{\"benchmark\": \"%s\", \"ours\": %.2f, \"peer\": %.2f, \"unit\": \"ms\", "
                "\"peer_name\": \"%s\", \"target\": \"%s\"",
                name, ours, peer, peerName, target);
    if (maxRatio > 0) {
        std::printf(", \"max_ratio\": %.2f", maxRatio);
    }
    std::printf("}\n");
    std::fflush(stdout);
}

// The line store's write of one phase: the deletion, then every line, one call each.
void storePhase(Connection& connection, const std::vector<Line>& lines, const QString& user) {
    // One call more than there are lines: index 0 is the deletion and index i stores line i - 1,
    // so 20,000 lines make 20,001 calls. The deletion has to come first, or it would remove the
    // lines just written.
    connection.executeAsOneTransaction(qsizetype(lines.size()) + 1, [&](qsizetype i) {
        if (i == 0) {
            return Statement::procedure(u"billing"_s, u"sp_billing_soa_delete_lines"_s, {user});
        }
        const Line& l = lines[std::size_t(i - 1)];
        return Statement::procedure(u"Billing"_s, u"sp_billing_soa_add_line"_s,
                                    {l.text, QVariant::fromValue(l.number), user});
    });
}

// The same phase as the line store gives it: each line's UTF-8 (kept as the line was
// written) and number bound as they are, without a Statement for each line.
class BoundPhase : public CallSource {
public:
    // Keeps references to both vectors, so they must outlive the phase, and texts must hold the
    // UTF-8 of the line at the same index. The user is converted once here instead of at each
    // call.
    BoundPhase(const std::vector<Line>& lines, const std::vector<QByteArray>& texts,
               const QString& user)
        : m_lines(lines), m_texts(texts), m_user(user), m_userUtf8(user.toUtf8()) {}

    // Uses the same numbering as storePhase, with the deletion at index 0, and is the number the
    // caller hands to executeAsOneTransaction.
    qsizetype count() const { return qsizetype(m_lines.size()) + 1; }
    // Hands out one of two statements built with the object; they carry no arguments, which come
    // from values() for the same index.
    const Statement& procedureAt(qsizetype i) override { return i == 0 ? m_delete : m_add; }
    // Fills the arguments of call i and returns how many it set: one for the deletion, three for a
    // line. The array therefore needs room for three, and the order must be that of storePhase:
    // text, number, user.
    int values(qsizetype i, CallValue* values) override {
        if (i == 0) {
            values[0] = {m_userUtf8, 0, true};
            return 1;
        }
        values[0] = {m_texts[std::size_t(i - 1)], 0, true};
        // The number travels in the second member with the flag false; the texts use the first
        // member with the flag true.
        values[1] = {{}, m_lines[std::size_t(i - 1)].number, false};
        values[2] = {m_userUtf8, 0, true};
        return 3;
    }
    // Gives the same call as a complete Statement with its arguments as variants. It has to agree
    // with procedureAt() and values() for every index, so a change to the arguments belongs in
    // both places.
    Statement statementAt(qsizetype i) override {
        if (i == 0) {
            return Statement::procedure(m_delete.database, m_delete.name, {m_user});
        }
        const Line& l = m_lines[std::size_t(i - 1)];
        return Statement::procedure(m_add.database, m_add.name,
                                    {l.text, QVariant::fromValue(l.number), m_user});
    }

private:
    const std::vector<Line>& m_lines;
    const std::vector<QByteArray>& m_texts;
    // The user is kept in two forms: the QString for statementAt() and the UTF-8 for values().
    const QString m_user;
    const QByteArray m_userUtf8;
    const Statement m_delete = Statement::procedure(u"billing"_s, u"sp_billing_soa_delete_lines"_s);
    const Statement m_add = Statement::procedure(u"Billing"_s, u"sp_billing_soa_add_line"_s);
};

// One test serves several SQLite calls: open, prepare and exec answer SQLITE_OK, while a step
// answers SQLITE_DONE or SQLITE_ROW. With any other code the program ends with status 1.
void check(int rc, sqlite3* db, const char* what) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
        std::exit(1);
    }
}

// Creates a fresh billing database in a temporary directory, then opens it twice: through the
// Connection being measured and through a plain sqlite3 handle for the peer. Both write the same
// table of the same file.
void embedded(const std::vector<Line>& lines) {
    // TAVORIN_BENCH_DIR chooses the disk that is measured. The directory is created first because
    // QTemporaryDir does not make missing parents.
    const QString base = qEnvironmentVariable("TAVORIN_BENCH_DIR", QDir::tempPath());
    QDir().mkpath(base);
    QTemporaryDir dir(base + u"/linestore-XXXXXX"_s);
    const QByteArray billing = QDir(dir.path()).filePath(u"Billing.sqlite"_s).toUtf8();

    // The reference billing database, as the component meets it.
    createEmptyDatabase(dir.path());
    sqlite3* db = nullptr;
    check(sqlite3_open(billing.constData(), &db), db, "open");
    // The same settings the embedded backend gives a file made with the write-ahead log.
    check(sqlite3_exec(db, "PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr), db, "pragmas");
    // Two connections write to one file, so a lock still held by the other is waited for, up to
    // 120 seconds, instead of failing at once with SQLITE_BUSY.
    sqlite3_busy_timeout(db, 120000);

    Connection connection;
    connection.open(u"Driver={SQL Server};Server=sqlite:%1;UID=sa;PWD=;"_s.arg(dir.path()));
    connection.setCommandTimeout(120);

    sqlite3_stmt* insert = nullptr;
    // The placeholders are numbered so that 1 is the text, 2 the number and 3 the user, the
    // argument order of the procedure. The statement is prepared once and reused for every row of
    // every round.
    check(sqlite3_prepare_v2(db,
                             "INSERT INTO tbBillSOALines (UserID, LineNo, LineText) VALUES (?3, "
                             "?2, ?1)",
                             -1, &insert, nullptr),
          db, "prepare");

    // The peer writes under this same name, so after the first run each phase deletes the 20,000
    // lines the previous one left and the table keeps its size. A change here must also be made in
    // the peer's SQL and its third binding.
    const QString user = u"BENCHUSER"_s;
    auto ours = [&] { storePhase(connection, lines, user); };
    // The conversion to UTF-8 happens once, ahead of the timed rounds of the bound path.
    std::vector<QByteArray> texts;
    texts.reserve(lines.size());
    for (const Line& l : lines) {
        texts.push_back(l.text.toUtf8());
    }
    auto bound = [&] {
        // A new phase is made in each round, so building its two statements counts in the time.
        BoundPhase phase(lines, texts, user);
        connection.executeAsOneTransaction(phase.count(), phase);
    };
    auto peer = [&] {
        // The explicit BEGIN holds the deletion and the inserts together until the COMMIT below;
        // without it each insert would commit on its own.
        check(sqlite3_exec(db, "BEGIN; DELETE FROM tbBillSOALines WHERE UserID = 'BENCHUSER'",
                           nullptr, nullptr, nullptr),
              db, "delete");
        for (const Line& l : lines) {
            const QByteArray text = l.text.toUtf8();
            // The reset has to precede the bindings: SQLite refuses to bind to a statement that
            // has been stepped and not reset. Before the first row it does nothing.
            sqlite3_reset(insert);
            // SQLITE_TRANSIENT makes SQLite take its own copy of the text, which goes out of scope
            // with this iteration. The user name is a literal and can be bound as static.
            sqlite3_bind_text(insert, 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int(insert, 2, l.number);
            sqlite3_bind_text(insert, 3, "BENCHUSER", -1, SQLITE_STATIC);
            check(sqlite3_step(insert), db, "insert");
        }
        check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
    };
    ours(); // warm both paths: prepared steps, page cache, WAL
    peer();
    std::fprintf(stderr, "linestore: SQLite, %d rounds of %d lines each\n", rounds, lineCount);
    const double peerMs = medianMs(peer);
    const double oursMs = medianMs(ours);
    // A call made as a Statement each, as the connection's other transactions are: no
    // longer the line store's way (the row below), so only reported.
    printResult("store 20,000 statement lines, a Statement each call (SQLite)", oursMs, peerMs,
                "bare prepared INSERT in one transaction, sqlite3 API, same file and pragmas",
                "reported beside its floor", 0);
    // The bound path beside the bare insert measured again next to it, the file as the
    // rounds above left it.
    bound();
    const double boundMs = medianMs(bound);
    // The limit compares these two neighbouring figures: with a peer of 20 ms the bound path may
    // take up to 26 ms.
    const double boundPeerMs = medianMs(peer);
    printResult("store 20,000 statement lines bound from UTF-8, as the line store does (SQLite)",
                boundMs, boundPeerMs,
                "bare prepared INSERT in one transaction, sqlite3 API, same file and pragmas",
                "ratio <= 1.3", 1.3);
    // The statement is finalized before its handle is closed, since sqlite3_close refuses a handle
    // that still has statements.
    sqlite3_finalize(insert);
    connection.close();
    sqlite3_close(db);
}

void server(const std::vector<Line>& lines) {
    const QString host = qEnvironmentVariable("TAVORIN_TEST_PG_HOST");
    const int port = qEnvironmentVariableIntValue("TAVORIN_TEST_PG_PORT");
    const QString user = qEnvironmentVariable("TAVORIN_TEST_PG_USER");
    const QString password = qEnvironmentVariable("TAVORIN_TEST_PG_PASSWORD");
    // Host, port and user are needed, while the password may be empty. A port that is not a number
    // reads as 0 and also skips the server part.
    if (host.isEmpty() || port == 0 || user.isEmpty()) {
        std::fprintf(stderr, "linestore: no PostgreSQL server configured (TAVORIN_TEST_PG_*); "
                             "the server figure is left out\n");
        return;
    }
    // A database of this name on the server is dropped at the start and again at the end, so the
    // name must stay reserved for this benchmark.
    const QString database = u"tavorin_bench_linestore"_s;
    {
        // The handle and its queries live in a block of their own so that they are gone before
        // removeDatabase is called for the connection name.
        QSqlDatabase admin = QSqlDatabase::addDatabase(u"QPSQL"_s, u"admin"_s);
        admin.setHostName(host);
        admin.setPort(port);
        admin.setUserName(user);
        admin.setPassword(password);
        // The session starts in the postgres database because PostgreSQL cannot drop the database
        // a session is connected to.
        admin.setDatabaseName(u"postgres"_s);
        if (!admin.open()) {
            std::fprintf(stderr, "linestore: PostgreSQL does not answer: %s\n",
                         qPrintable(admin.lastError().text()));
            return;
        }
        QSqlQuery q(admin);
        // FORCE ends sessions still connected to a leftover database, which would otherwise block
        // the drop.
        q.exec(u"DROP DATABASE IF EXISTS %1 WITH (FORCE)"_s.arg(database));
        q.exec(u"CREATE DATABASE %1"_s.arg(database));
        // A PostgreSQL session belongs to one database, so moving to the new one takes a close and
        // a second open.
        admin.close();
        admin.setDatabaseName(database);
        admin.open();
        QSqlQuery s(admin);
        try {
            // A failed load ends only the server part: the error is printed here, and the SQLite
            // rows are already out.
            loadPostgres(admin, nullptr);
        } catch (const ComponentError& e) {
            std::fprintf(stderr, "linestore: %s\n", qPrintable(e.description()));
            return;
        }
        QSqlQuery insert(admin);
        insert.prepare(u"INSERT INTO billing.tbbillsoalines (userid, lineno, linetext) "
                       u"VALUES (?, ?, ?)"_s);
        QSqlQuery clear(admin);

        Connection connection;
        // The last three values are put in by one arg call, so a percent sign followed by a digit
        // in the user or password is not taken for a placeholder.
        connection.open(u"Driver={SQL Server};Server=postgresql://%1:%2;Database=%3;"
                        u"UID=%4;PWD=%5;"_s.arg(host)
                            .arg(port)
                            .arg(database, user, password));
        // Unlike in the SQLite part, the two sides use different users, so each deletes and
        // rewrites only its own lines while the table holds both sets.
        const QString lineUser = u"BENCHUSER"_s;
        auto ours = [&] { storePhase(connection, lines, lineUser); };
        auto peer = [&] {
            admin.transaction();
            clear.exec(u"DELETE FROM billing.tbbillsoalines WHERE userid = 'PEER'"_s);
            for (const Line& l : lines) {
                insert.bindValue(0, u"PEER"_s);
                insert.bindValue(1, int(l.number));
                insert.bindValue(2, l.text);
                if (!insert.exec()) {
                    std::fprintf(stderr, "linestore: %s\n", qPrintable(insert.lastError().text()));
                    std::exit(1);
                }
            }
            admin.commit();
        };
        // The untimed first runs leave 20,000 lines for each user, so every timed round has a full
        // set to delete.
        ours();
        peer();
        std::fprintf(stderr, "linestore: PostgreSQL, %d rounds of %d lines each\n", rounds,
                     lineCount);
        const double peerMs = medianMs(peer);
        const double oursMs = medianMs(ours);
        printResult("store 20,000 statement lines (PostgreSQL)", oursMs, peerMs,
                    "bare prepared INSERT in one transaction, QPSQL, same server",
                    "reported beside its floor", 0);
        connection.close();
        insert.clear(); // its prepared statement belongs to this session
        clear.clear();
        s.clear();
        admin.close();
        // The session goes back to the postgres database so that the benchmark's own can be
        // dropped.
        admin.setDatabaseName(u"postgres"_s);
        if (admin.open()) {
            QSqlQuery(admin).exec(u"DROP DATABASE IF EXISTS %1 WITH (FORCE)"_s.arg(database));
        }
    }
    QSqlDatabase::removeDatabase(u"admin"_s);
}

} // namespace

int main() {
    try {
        const std::vector<Line> lines = makeLines();
        embedded(lines);
        server(lines);
    } catch (const ComponentError& e) {
        std::fprintf(stderr, "linestore: %s\n", qPrintable(e.description()));
        return 1;
    }
    return 0;
}
