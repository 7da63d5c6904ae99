#include "data/PostgresBackend.h"

#include "data/ServerName.h"
#include "values/ComponentError.h"

#include <QDate>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QTime>
#include <deque>
#include <exception>
#include <functional>
#include <libpq-fe.h>
#include <optional>
#include <vector>

namespace tavorin {

namespace {
// PostgreSQL has no server-wide "default database" of a login; this one always exists.
const QString loginDatabase = QStringLiteral("postgres");
} // namespace

PostgresBackend::PostgresBackend() : Backend(QStringLiteral("QPSQL")) {
    setDialect(Dialect(Dialect::Flavor::PostgreSql));
}

void PostgresBackend::open(const ConnectionText& text) {
    const PostgresServer server = parsePostgresServer(text.valueOr(QStringLiteral("Server")));
    m_host = server.host;
    m_port = server.port;
    m_where = server.display();
    // The user of the address is the one the administrator meant for this server.
    m_user = server.user.isEmpty() ? text.valueOr(QStringLiteral("UID")) : server.user;
    m_sslMode = server.sslMode.isEmpty() ? text.valueOr(QStringLiteral("SSLMode")) : server.sslMode;
    if (!m_sslMode.isEmpty() && !isSslMode(m_sslMode)) {
        fail(QStringLiteral("The SslMode setting \"%1\" is none of disable, allow, prefer, "
                            "require, verify-ca and verify-full")
                 .arg(m_sslMode),
             QString());
    }
    m_password = text.valueOr(QStringLiteral("PWD"));
    const QString database = text.valueOr(QStringLiteral("Database"));
    connectTo(database.isEmpty() ? loginDatabase : database);
}

void PostgresBackend::connectTo(const QString& databaseName) {
    forgetPrepared();
    m_pipelined.clear();
    m_lastCallName.clear();
    QSqlDatabase db = database();
    if (db.isOpen()) {
        db.close();
    }
    // An empty host, port or password is left out of the session's parameters, so libpq
    // takes PGHOST, PGPORT, PGPASSWORD or ~/.pgpass as its own clients do.
    db.setHostName(m_host);
    db.setPort(m_port);
    db.setUserName(m_user);
    db.setPassword(m_password);
    db.setDatabaseName(databaseName);
    QString options = QStringLiteral("connect_timeout=30");
    if (!m_sslMode.isEmpty()) {
        options += QStringLiteral(";sslmode=") + m_sslMode;
    }
    db.setConnectOptions(options);
    if (!db.open()) {
        const QSqlError error = db.lastError();
        db.setPassword(QString());
        QString why = driverText(error).trimmed();
        if (m_password.isEmpty() && why.contains(QLatin1String("no password supplied"))) {
            why += QStringLiteral(" (give the password, or put it in PGPASSWORD or ~/.pgpass)");
        }
        fail(QStringLiteral("Connection to %1 as user \"%2\" failed").arg(m_where, m_user), why);
    }
    db.setPassword(QString());
    m_databaseName = databaseName;
    applyTimeout();
}

void PostgresBackend::applyTimeout() {
    runPrepared(QStringLiteral("SELECT set_config('statement_timeout', ?, false)"),
                {QString::number(qint64(m_timeoutSeconds) * 1000)}, false,
                QStringLiteral("Setting the statement time-out"));
}

void PostgresBackend::setCommandTimeout(int seconds) {
    m_timeoutSeconds = seconds > 0 ? seconds : 0;
    if (isOpen()) {
        applyTimeout();
    }
}

int PostgresBackend::timeoutInEffect() {
    const RowSet rows = runPrepared(
        QStringLiteral("SELECT CAST(setting AS integer) FROM pg_settings WHERE name = ?"),
        {QStringLiteral("statement_timeout")}, true, QStringLiteral("Reading the time-out"));
    return rows.rows.isEmpty() ? 0 : rows.rows.front().front().toInt() / 1000;
}

void PostgresBackend::setDefaultDatabase(const QString& name) {
    if (name == m_databaseName) {
        return;
    }
    const QString previous = m_databaseName;
    try {
        connectTo(name);
    } catch (const ComponentError&) {
        // A refused name leaves the session where it was, as a server would.
        try {
            connectTo(previous);
        } catch (const ComponentError&) {
        }
        throw;
    }
}

// Qt's driver reads a forward-only result one row at a time, each row a result of its own
// (a search of 20,000 transactions made 20,000 of them); the whole result at once costs
// one, and every row is read into the row set in any case.
void PostgresBackend::prepared(QSqlQuery& query) {
    query.setForwardOnly(false);
}

RowSet PostgresBackend::run(const Statement& statement, bool readRows) {
    const QString sql = statement.kind == Statement::Kind::Procedure
                            ? dialect().procedureCall(statement, !readRows)
                            : dialect().tableRead(statement.kind);
    return runPrepared(sql, statement.params, readRows, statement.displayName());
}

namespace {

// The statements of a pipeline go to the server in batches, each ended by a sync. The
// results of a batch are read once the batch after it has gone, so the server always has
// calls to run while ours are spelled, and never more than two batches of results wait
// to be read. (libpq reads what the server sends while it waits to send, so a full socket
// stalls neither side.)
constexpr int pipelineBatch = 256;

PGconn* pgConnection(const QVariant& handle) {
    // Qt names the type as libpq declares it (struct pg_conn).
    if (!handle.isValid() || (qstrcmp(handle.typeName(), "PGconn*") != 0 &&
                              qstrcmp(handle.typeName(), "pg_conn*") != 0)) {
        return nullptr;
    }
    return *static_cast<PGconn* const*>(handle.constData());
}

// libpq numbers its parameters $1..$n where the dialect writes "?".
QByteArray numberedPlaceholders(const QString& sql) {
    QByteArray out;
    int n = 0;
    bool quoted = false;
    for (const QChar c : sql) {
        if (c == QLatin1Char('\'')) {
            quoted = !quoted;
        }
        if (c == QLatin1Char('?') && !quoted) {
            out += '$' + QByteArray::number(++n);
        } else {
            out += QString(c).toUtf8();
        }
    }
    return out;
}

// A bound value as the text the server parses; no value for a null.
std::optional<QByteArray> parameterText(const QVariant& value) {
    if (value.isNull()) {
        return std::nullopt;
    }
    switch (value.typeId()) {
    case QMetaType::Bool:
        return QByteArray(value.toBool() ? "t" : "f");
    case QMetaType::Double:
    case QMetaType::Float:
        return QByteArray::number(value.toDouble(), 'g', 17);
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd")).toUtf8();
    case QMetaType::QTime:
        return value.toTime().toString(QStringLiteral("HH:mm:ss")).toUtf8();
    default:
        return value.toString().toUtf8();
    }
}

// What one queued request is, to read its result.
struct Queued {
    QString what;          // the call, for an error text
    QByteArray preparing;  // the statement name when this is its preparation
    bool keepRows = false; // the transaction's last call, whose rows the caller reads
};

// The rows of a result as the texts the server sent; a null stays null.
RowSet rowsOf(const PGresult* result) {
    RowSet rows;
    const int columns = PQnfields(result);
    for (int c = 0; c < columns; ++c) {
        rows.columns << QString::fromUtf8(PQfname(result, c));
    }
    for (int r = 0; r < PQntuples(result); ++r) {
        QVariantList row;
        for (int c = 0; c < columns; ++c) {
            row << (PQgetisnull(result, r, c)
                        ? QVariant()
                        : QVariant(QString::fromUtf8(PQgetvalue(result, r, c))));
        }
        rows.rows << row;
    }
    return rows;
}

} // namespace

QByteArray PostgresBackend::pipelinedName(const Statement& statement, bool readRows,
                                          bool* prepareFirst) {
    // A phase is thousands of calls of one procedure: the one before is the likely one.
    bool same = !m_lastCallName.isEmpty() && readRows == m_lastCallRows &&
                statement.kind == m_lastCall.kind && statement.name == m_lastCall.name &&
                statement.database == m_lastCall.database &&
                statement.params.size() == m_lastCall.params.size();
    for (qsizetype i = 0; same && i < statement.params.size(); ++i) {
        same = statement.params[i].typeId() == m_lastCall.params[i].typeId();
    }
    *prepareFirst = false;
    if (same) {
        return m_lastCallName;
    }
    m_lastCallSql = statement.kind == Statement::Kind::Procedure
                        ? dialect().procedureCall(statement, !readRows)
                        : dialect().tableRead(statement.kind);
    m_lastCall = statement;
    m_lastCallRows = readRows;
    m_lastCallWhat = statement.displayName();
    auto it = m_pipelined.find(m_lastCallSql);
    *prepareFirst = it == m_pipelined.end();
    if (*prepareFirst) {
        it = m_pipelined
                 .emplace(m_lastCallSql,
                          QByteArray("tavorin_pipelined_") + QByteArray::number(++m_pipelinedNames))
                 .first;
    }
    m_lastCallName = it->second;
    return m_lastCallName;
}

namespace {

// One transaction's calls on a session in pipeline mode: queued in batches, each ended by a
// sync that sends it, the answers of the batch before read while the next is queued, so the
// server is never idle waiting for the client.
class PipelinedCalls {
public:
    using ParameterText = std::function<std::optional<QByteArray>(const QVariant&)>;
    using Unprepare = std::function<void(const QByteArray&)>;

    PipelinedCalls(PGconn* conn, ParameterText parameterText, Unprepare unprepare)
        : m_conn(conn), m_parameterText(std::move(parameterText)),
          m_unprepare(std::move(unprepare)) {}

    // Queues a call: with a name, a prepared statement (prepared first when sql is given),
    // else sql as it stands.
    void send(const QString& what, const QByteArray& name, const QByteArray& sql,
              const QVariantList& params, bool keepRows = false);
    // Sends the batch being queued, and reads the one before once two are on their way.
    void sendFullBatch() {
        if (int(m_queued.size()) >= pipelineBatch) {
            endBatch();
            if (m_unread.size() > 1) {
                readOldest();
            }
        }
    }
    // Sends what is queued and reads every answer still due.
    void finish() {
        endBatch();
        while (!m_unread.empty()) {
            readOldest();
        }
    }

    bool stopped() const { return m_error.has_value() || m_lost; }
    bool lost() const { return m_lost; }
    const std::optional<QString>& error() const { return m_error; }
    RowSet takeLast() { return std::move(m_last); }

private:
    void endBatch();
    void readOldest();
    void readResults(const Queued& q);
    void readToSync();

    PGconn* m_conn;
    ParameterText m_parameterText;
    Unprepare m_unprepare;
    std::vector<Queued> m_queued;             // the batch being queued
    std::deque<std::vector<Queued>> m_unread; // the batches sent, oldest first
    RowSet m_last;                            // what the last call returned, when it is read
    std::optional<QString> m_error;           // the first failure the server reported
    bool m_lost = false;
};

void PipelinedCalls::send(const QString& what, const QByteArray& name, const QByteArray& sql,
                          const QVariantList& params, bool keepRows) {
    if (!name.isEmpty() && !sql.isEmpty()) {
        if (!PQsendPrepare(m_conn, name.constData(), sql.constData(), 0, nullptr)) {
            m_lost = true;
            return;
        }
        m_queued.push_back({what, name});
    }
    std::vector<std::optional<QByteArray>> texts;
    texts.reserve(std::size_t(params.size()));
    std::vector<const char*> values;
    for (const QVariant& p : params) {
        texts.push_back(m_parameterText(p));
    }
    values.reserve(texts.size());
    for (const auto& t : texts) {
        values.push_back(t ? t->constData() : nullptr);
    }
    const int sent =
        name.isEmpty()
            ? PQsendQueryParams(m_conn, sql.constData(), 0, nullptr, nullptr, nullptr, nullptr, 0)
            : PQsendQueryPrepared(m_conn, name.constData(), int(values.size()), values.data(),
                                  nullptr, nullptr, 0);
    if (!sent) {
        m_lost = true;
        return;
    }
    m_queued.push_back({what, QByteArray(), keepRows});
}

void PipelinedCalls::endBatch() {
    if (!PQpipelineSync(m_conn)) {
        m_lost = true;
    }
    m_unread.push_back(std::move(m_queued));
    m_queued.clear();
}

// Reads the results of the oldest batch sent, up to its sync.
void PipelinedCalls::readOldest() {
    const std::vector<Queued> batch = std::move(m_unread.front());
    m_unread.pop_front();
    for (const Queued& q : batch) {
        readResults(q);
    }
    readToSync();
}

void PipelinedCalls::readResults(const Queued& q) {
    while (PGresult* r = m_lost ? nullptr : PQgetResult(m_conn)) {
        const ExecStatusType status = PQresultStatus(r);
        if (q.keepRows && status == PGRES_TUPLES_OK) {
            m_last = rowsOf(r);
        }
        if (status == PGRES_FATAL_ERROR && !m_error) {
            m_error = QStringLiteral("%1 failed: %2")
                          .arg(q.what, QString::fromUtf8(PQresultErrorMessage(r)).trimmed());
        }
        if (!q.preparing.isEmpty() && status != PGRES_COMMAND_OK) {
            // Not prepared after all: prepare it again next time.
            m_unprepare(q.preparing);
        }
        PQclear(r);
    }
    if (PQstatus(m_conn) == CONNECTION_BAD) {
        m_lost = true;
    }
}

void PipelinedCalls::readToSync() {
    while (!m_lost) {
        PGresult* r = PQgetResult(m_conn);
        if (!r) {
            m_lost = PQstatus(m_conn) == CONNECTION_BAD;
            if (m_lost) {
                break;
            }
            continue;
        }
        const bool sync = PQresultStatus(r) == PGRES_PIPELINE_SYNC;
        PQclear(r);
        if (sync) {
            break;
        }
    }
}

} // namespace

// The calls of one transaction are pipelined through libpq on the session Qt's driver
// opened (the driver has no pipeline of its own): BEGIN, every call, COMMIT, without waiting
// for each call's answer. The server still runs each call on its own, in order, and an error
// aborts the transaction there; the calls after it are not run, and the transaction is
// rolled back.
RowSet PostgresBackend::runAsOneTransaction(qsizetype count, const StatementSource& statementAt,
                                            bool readLast, const FollowUp& then) {
    PGconn* conn = pgConnection(database().driver()->handle());
    if (conn && PQtransactionStatus(conn) == PQTRANS_ACTIVE) {
        // Qt's driver reads a result row by row and leaves its end (the command's
        // completion) unread until its next statement, which discards it first. Every row
        // was read by then; discarding it here lets the session take a pipeline.
        while (PGresult* r = PQgetResult(conn)) {
            PQclear(r);
        }
    }
    if (!conn || PQtransactionStatus(conn) != PQTRANS_IDLE || !PQenterPipelineMode(conn)) {
        return Backend::runAsOneTransaction(count, statementAt, readLast, then);
    }
    PipelinedCalls calls(
        conn, [this](const QVariant& p) { return parameterText(boundValue(p)); },
        [this](const QByteArray& name) { forgetPipelined(name); });
    std::exception_ptr thrown; // a failure of ours while queuing
    calls.send(QStringLiteral("Starting a transaction"), QByteArray(), QByteArrayLiteral("BEGIN"),
               {});
    const auto sendCall = [&](const Statement& statement, bool keepRows) {
        bool prepareFirst = false;
        const QByteArray name = pipelinedName(statement, keepRows, &prepareFirst);
        calls.send(m_lastCallWhat, name,
                   prepareFirst ? numberedPlaceholders(m_lastCallSql) : QByteArray(),
                   statement.params, keepRows);
    };
    for (qsizetype i = 0; i < count && !calls.stopped(); ++i) {
        try {
            sendCall(statementAt(i), (readLast || then) && i + 1 == count);
        } catch (...) {
            thrown = std::current_exception();
            break;
        }
        calls.sendFullBatch();
    }
    if (then && !thrown && !calls.stopped()) {
        // The last call is made from what the one before returned: the pipeline is read to
        // its end first. The transaction goes on (BEGIN opened it; a sync does not end it).
        calls.finish();
        if (!calls.stopped()) {
            try {
                sendCall(then(calls.takeLast()), readLast);
            } catch (...) {
                thrown = std::current_exception();
            }
        }
    }
    if (!thrown && !calls.stopped()) {
        calls.send(QStringLiteral("Committing a transaction"), QByteArray(),
                   QByteArrayLiteral("COMMIT"), {});
    }
    calls.finish();
    const QString driverText =
        calls.lost() ? QString::fromUtf8(PQerrorMessage(conn)).trimmed() : QString();
    PQexitPipelineMode(conn);
    if (PQtransactionStatus(conn) != PQTRANS_IDLE) {
        PQclear(PQexec(conn, "ROLLBACK"));
    }
    if (thrown) {
        std::rethrow_exception(thrown);
    }
    if (calls.error()) {
        fail(*calls.error(), QString());
    }
    if (calls.lost()) {
        m_pipelined.clear();
        m_lastCallName.clear();
        fail(QStringLiteral("The connection was lost during a transaction"), driverText);
    }
    return calls.takeLast();
}

void PostgresBackend::forgetPipelined(const QByteArray& name) {
    for (auto it = m_pipelined.begin(); it != m_pipelined.end(); ++it) {
        if (it->second == name) {
            m_pipelined.erase(it);
            m_lastCallName.clear();
            return;
        }
    }
}

} // namespace tavorin
