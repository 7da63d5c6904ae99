#include "data/PostgresBackend.h"

#include "data/Libpq.h"
#include "data/ServerName.h"
#include "values/ComponentError.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QTime>
#include <algorithm>
#include <cmath>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

using namespace Qt::StringLiterals;

namespace tavorin {

namespace {
// PostgreSQL has no server-wide "default database" of a login; this one always exists.
const QString loginDatabase = u"postgres"_s;
} // namespace

PostgresBackend::PostgresBackend() : Backend(u"QPSQL"_s) {
    setDialect(Dialect(Dialect::Flavor::PostgreSql));
}

void PostgresBackend::open(const ConnectionText& text) {
    // The library the session's calls go through, loaded by the first PostgreSQL session.
    libpq();
    const PostgresServer server = parsePostgresServer(text.valueOr(u"Server"_s));
    m_host = server.host;
    m_port = server.port;
    m_where = server.display();
    // The user of the address is the one the administrator meant for this server.
    m_user = server.user.isEmpty() ? text.valueOr(u"UID"_s) : server.user;
    m_sslMode = server.sslMode.isEmpty() ? text.valueOr(u"SSLMode"_s) : server.sslMode;
    if (!m_sslMode.isEmpty() && !isSslMode(m_sslMode)) {
        fail(u"The SslMode setting \"%1\" is none of disable, allow, prefer, "
             u"require, verify-ca and verify-full"_s.arg(m_sslMode),
             QString());
    }
    m_password = text.valueOr(u"PWD"_s);
    const QString database = text.valueOr(u"Database"_s);
    connectTo(database.isEmpty() ? loginDatabase : database);
}

void PostgresBackend::connectTo(const QString& databaseName) {
    forgetPrepared();
    m_pipelined.clear();
    m_reads.clear();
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
    QString options = u"connect_timeout=30"_s;
    if (!m_sslMode.isEmpty()) {
        options += u";sslmode="_s + m_sslMode;
    }
    db.setConnectOptions(options);
    if (!db.open()) {
        const QSqlError error = db.lastError();
        db.setPassword(QString());
        QString why = driverText(error).trimmed();
        if (m_password.isEmpty() && why.contains(QLatin1String("no password supplied"))) {
            why += u" (give the password, or put it in PGPASSWORD or ~/.pgpass)"_s;
        }
        fail(u"Connection to %1 as user \"%2\" failed"_s.arg(m_where, m_user), why);
    }
    db.setPassword(QString());
    m_databaseName = databaseName;
    applyTimeout();
}

void PostgresBackend::applyTimeout() {
    runPrepared(u"SELECT set_config('statement_timeout', ?, false)"_s,
                {QString::number(qint64(m_timeoutSeconds) * 1000)}, false,
                u"Setting the statement time-out"_s);
}

void PostgresBackend::setCommandTimeout(int seconds) {
    m_timeoutSeconds = seconds > 0 ? seconds : 0;
    if (isOpen()) {
        applyTimeout();
    }
}

int PostgresBackend::timeoutInEffect() {
    const RowSet rows =
        runPrepared(u"SELECT CAST(setting AS integer) FROM pg_settings WHERE name = ?"_s,
                    {u"statement_timeout"_s}, true, u"Reading the time-out"_s);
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

namespace {

PGconn* pgConnection(const QVariant& handle);

// The session Qt's driver opened, when it can take a statement of ours now: connected,
// not in a pipeline, and no result of the driver's still to be read.
PGconn* readySession(const QVariant& handle) {
    PGconn* conn = pgConnection(handle);
    if (!conn || libpq().PQstatus(conn) != CONNECTION_OK ||
        libpq().PQpipelineStatus(conn) != PQ_PIPELINE_OFF) {
        return nullptr;
    }
    if (libpq().PQtransactionStatus(conn) == PQTRANS_ACTIVE) {
        // What Qt's driver left unread of a result it has read in full (see
        // runAsOneTransaction); its next statement would discard it the same way.
        while (PGresult* r = libpq().PQgetResult(conn)) {
            libpq().PQclear(r);
        }
    }
    return libpq().PQtransactionStatus(conn) == PQTRANS_ACTIVE ? nullptr : conn;
}

// Whether a parameter is one whose text for the server is known here; any other goes
// through Qt's driver.
bool readableParameter(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::QString:
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::QDate:
    case QMetaType::QTime:
        return true;
    default:
        return false;
    }
}

} // namespace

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
        return value.toDate().toString(u"yyyy-MM-dd"_s).toUtf8();
    case QMetaType::QTime:
        return value.toTime().toString(u"HH:mm:ss"_s).toUtf8();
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
    const int columns = libpq().PQnfields(result);
    for (int c = 0; c < columns; ++c) {
        rows.columns << QString::fromUtf8(libpq().PQfname(result, c));
    }
    for (int r = 0; r < libpq().PQntuples(result); ++r) {
        QVariantList row;
        for (int c = 0; c < columns; ++c) {
            row << (libpq().PQgetisnull(result, r, c)
                        ? QVariant()
                        : QVariant(QString::fromUtf8(libpq().PQgetvalue(result, r, c))));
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
        if (!libpq().PQsendPrepare(m_conn, name.constData(), sql.constData(), 0, nullptr)) {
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
    const int sent = name.isEmpty()
                         ? libpq().PQsendQueryParams(m_conn, sql.constData(), 0, nullptr, nullptr,
                                                     nullptr, nullptr, 0)
                         : libpq().PQsendQueryPrepared(m_conn, name.constData(), int(values.size()),
                                                       values.data(), nullptr, nullptr, 0);
    if (!sent) {
        m_lost = true;
        return;
    }
    m_queued.push_back({what, QByteArray(), keepRows});
}

void PipelinedCalls::endBatch() {
    if (!libpq().PQpipelineSync(m_conn)) {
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
    while (PGresult* r = m_lost ? nullptr : libpq().PQgetResult(m_conn)) {
        const ExecStatusType status = libpq().PQresultStatus(r);
        if (q.keepRows && status == PGRES_TUPLES_OK) {
            m_last = rowsOf(r);
        }
        if (status == PGRES_FATAL_ERROR && !m_error) {
            m_error = u"%1 failed: %2"_s.arg(
                q.what, QString::fromUtf8(libpq().PQresultErrorMessage(r)).trimmed());
        }
        if (!q.preparing.isEmpty() && status != PGRES_COMMAND_OK) {
            // Not prepared after all: prepare it again next time.
            m_unprepare(q.preparing);
        }
        libpq().PQclear(r);
    }
    if (libpq().PQstatus(m_conn) == CONNECTION_BAD) {
        m_lost = true;
    }
}

void PipelinedCalls::readToSync() {
    while (!m_lost) {
        PGresult* r = libpq().PQgetResult(m_conn);
        if (!r) {
            m_lost = libpq().PQstatus(m_conn) == CONNECTION_BAD;
            if (m_lost) {
                break;
            }
            continue;
        }
        const bool sync = libpq().PQresultStatus(r) == PGRES_PIPELINE_SYNC;
        libpq().PQclear(r);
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
    if (conn && libpq().PQtransactionStatus(conn) == PQTRANS_ACTIVE) {
        // Qt's driver reads a result row by row and leaves its end (the command's
        // completion) unread until its next statement, which discards it first. Every row
        // was read by then; discarding it here lets the session take a pipeline.
        while (PGresult* r = libpq().PQgetResult(conn)) {
            libpq().PQclear(r);
        }
    }
    if (!conn || libpq().PQtransactionStatus(conn) != PQTRANS_IDLE ||
        !libpq().PQenterPipelineMode(conn)) {
        return Backend::runAsOneTransaction(count, statementAt, readLast, then);
    }
    PipelinedCalls calls(
        conn, [this](const QVariant& p) { return parameterText(boundValue(p)); },
        [this](const QByteArray& name) { forgetPipelined(name); });
    std::exception_ptr thrown; // a failure of ours while queuing
    calls.send(u"Starting a transaction"_s, QByteArray(), QByteArrayLiteral("BEGIN"), {});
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
        calls.send(u"Committing a transaction"_s, QByteArray(), QByteArrayLiteral("COMMIT"), {});
    }
    calls.finish();
    const QString driverText =
        calls.lost() ? QString::fromUtf8(libpq().PQerrorMessage(conn)).trimmed() : QString();
    libpq().PQexitPipelineMode(conn);
    if (libpq().PQtransactionStatus(conn) != PQTRANS_IDLE) {
        libpq().PQclear(libpq().PQexec(conn, "ROLLBACK"));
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
        fail(u"The connection was lost during a transaction"_s, driverText);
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

namespace {

// A parameter as the literal Qt's driver writes for it in its EXECUTE, so that a call
// reads the same rows either way and a value the server refuses is named as it would be
// there. Texts are quoted; numbers stand as they are (a double in its shortest exact form).
QByteArray parameterLiteral(const QVariant& value, bool backslashEscapes) {
    if (!value.isValid() || value.isNull()) {
        return QByteArrayLiteral("NULL");
    }
    switch (value.typeId()) {
    case QMetaType::QString: {
        QString text = value.toString();
        if (text.isNull()) {
            return QByteArrayLiteral("NULL");
        }
        text.replace(QLatin1Char('\''), u"''"_s);
        if (backslashEscapes) {
            text.replace(QLatin1Char('\\'), u"\\\\"_s);
        }
        return '\'' + text.toUtf8() + '\'';
    }
    case QMetaType::Bool:
        return value.toBool() ? QByteArrayLiteral("TRUE") : QByteArrayLiteral("FALSE");
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        if (std::isnan(d)) {
            return QByteArrayLiteral("'NaN'");
        }
        if (std::isinf(d)) {
            return d < 0 ? QByteArrayLiteral("'-Infinity'") : QByteArrayLiteral("'Infinity'");
        }
        return value.toString().toUtf8();
    }
    case QMetaType::QDate: {
        const QDate date = value.toDate();
        return date.isValid() ? '\'' + date.toString(Qt::ISODate).toUtf8() + '\''
                              : QByteArrayLiteral("NULL");
    }
    case QMetaType::QTime: {
        const QTime time = value.toTime();
        return time.isValid() ? '\'' + QLocale::c().toString(time, u"hh:mm:ss.zzz").toUtf8() + '\''
                              : QByteArrayLiteral("NULL");
    }
    default:
        return value.toString().toUtf8();
    }
}

// How Qt's driver reads a column of each type (by its type's number in the server's
// catalogue); any type it does not name is a text.
enum class ColumnKind { Text, Bool, Int, BigInt, Double, Date, Time, DateTime, Bytes };

ColumnKind columnKind(Oid type) {
    switch (type) {
    case 16:
        return ColumnKind::Bool;
    case 20:
        return ColumnKind::BigInt;
    case 21:   // int2
    case 23:   // int4
    case 24:   // regproc
    case 28:   // xid
    case 29:   // cid
    case 2278: // void, which Qt's driver takes for an oid
        return ColumnKind::Int;
    case 700:
    case 701:
    case 1700:
        return ColumnKind::Double;
    case 702:
    case 703:
    case 1082:
        return ColumnKind::Date;
    case 1083:
    case 1266:
        return ColumnKind::Time;
    case 1114:
    case 1184:
        return ColumnKind::DateTime;
    case 17:
        return ColumnKind::Bytes;
    default:
        return ColumnKind::Text;
    }
}

bool isDigits(const char* text, int from, int to) {
    for (int i = from; i < to; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
    }
    return true;
}

int digitsValue(const char* text, int from, int to) {
    int n = 0;
    for (int i = from; i < to; ++i) {
        n = n * 10 + (text[i] - '0');
    }
    return n;
}

// A server date in its ISO text as the component reads a date (Qt's date, then its
// yyyy-MM-dd text) is that same text for a valid day of a four-digit year, which is what
// nearly every date is; the rest go through Qt's own reading.
bool isPlainDate(const char* text, int length) {
    return length == 10 && text[4] == '-' && text[7] == '-' && text[0] != '0' &&
           isDigits(text, 0, 4) && isDigits(text, 5, 7) && isDigits(text, 8, 10) &&
           QDate::isValid(digitsValue(text, 0, 4), digitsValue(text, 5, 7),
                          digitsValue(text, 8, 10));
}

// What is made from the texts that repeat down a column (an item's name, a revenue's, a
// clerk's id) is made once and shared by every row that has them, which saves decoding and a
// copy per cell; a column whose texts mostly differ (the lines of a statement) soon stops
// looking them up. Value is what a text makes: the cell's QString, or its value's index.
template <typename Value> class RepeatedTexts {
public:
    template <typename Make> Value valueOf(const char* data, int length, const Make& make) {
        if (!m_lookingUp || length > longestShared) {
            return make();
        }
        const std::string_view key(data, std::size_t(length));
        if (const auto it = m_seen.find(key); it != m_seen.end()) {
            ++m_found;
            return it->second;
        }
        Value made = make();
        if (m_seen.size() < mostShared) {
            m_seen.emplace(key, made);
        }
        if (++m_made % 256 == 0 && m_found < m_made) {
            m_lookingUp = false;
            m_seen.clear();
        }
        return made;
    }

private:
    static constexpr int longestShared = 80;
    static constexpr std::size_t mostShared = 4096;
    // The keys point into the result, which outlives this.
    std::unordered_map<std::string_view, Value> m_seen;
    int m_found = 0;
    int m_made = 0;
    bool m_lookingUp = true;
};

// A column's texts, each made once however many rows repeat it.
class ColumnTexts {
public:
    QString text(const char* data, int length) {
        return m_texts.valueOf(data, length, [&] { return QString::fromUtf8(data, length); });
    }

private:
    RepeatedTexts<QString> m_texts;
};

// One cell of a kind read here as Qt's driver gives it (with the precision policy the
// backend sets: a numeric is a double), then as the component reads it
// (Backend::columnValue). Texts are made by the caller, who may share them.
QVariant cellValue(const char* text, int length, ColumnKind kind) {
    switch (kind) {
    case ColumnKind::Text:
        return QString::fromUtf8(text, length);
    case ColumnKind::Bool:
        return text[0] == 't';
    case ColumnKind::Int:
        return std::atoi(text);
    case ColumnKind::BigInt:
        if (text[0] == '-') {
            return QByteArray::fromRawData(text, length).toLongLong();
        }
        return QByteArray::fromRawData(text, length).toULongLong();
    case ColumnKind::Double: {
        bool ok = false;
        double d = QByteArray::fromRawData(text, length).toDouble(&ok);
        if (!ok) {
            if (qstricmp(text, "NaN") == 0) {
                d = qQNaN();
            } else if (qstricmp(text, "Infinity") == 0) {
                d = qInf();
            } else if (qstricmp(text, "-Infinity") == 0) {
                d = -qInf();
            } else {
                return QVariant();
            }
        }
        return d;
    }
    case ColumnKind::Date:
    case ColumnKind::Time:
    case ColumnKind::DateTime:
    case ColumnKind::Bytes:
        break;
    }
    return QVariant(); // the kinds read through Qt's own types, by the caller
}

// The words of a failure as Qt's driver puts them, so that an error reads the same
// whichever way the rows were read.
QString driverWords(const char* what, PGconn* conn, const PGresult* result) {
    QString message = QString::fromUtf8(libpq().PQerrorMessage(conn));
    if (result) {
        message += u"(%1)"_s.arg(
            QString::fromLatin1(libpq().PQresultErrorField(result, PG_DIAG_SQLSTATE)));
    }
    const QString driver = u"QPSQL: "_s + QLatin1String(what);
    if (message.isEmpty()) {
        return driver;
    }
    return message.contains(driver) ? message : driver + u": "_s + message;
}

QString sqlState(const PGresult* result) {
    return result ? QString::fromLatin1(libpq().PQresultErrorField(result, PG_DIAG_SQLSTATE))
                  : QString();
}

struct ResultDeleter {
    void operator()(PGresult* r) const { libpq().PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

// The session's strings take a backslash as it stands unless the server says otherwise.
bool takesBackslashEscapes(PGconn* conn) {
    const char* conforming = libpq().PQparameterStatus(conn, "standard_conforming_strings");
    return !conforming || qstrcmp(conforming, "on") != 0;
}

// The EXECUTE of a prepared read with its (bound) parameters written in as Qt's driver
// writes them.
QByteArray executeText(const QByteArray& name, const QVariantList& boundParams,
                       bool backslashEscapes) {
    QByteArray execute = QByteArray("EXECUTE ") + name;
    for (qsizetype i = 0; i < boundParams.size(); ++i) {
        execute += (i == 0 ? " (" : ", ") + parameterLiteral(boundParams[i], backslashEscapes);
    }
    if (!boundParams.isEmpty()) {
        execute += ')';
    }
    return execute;
}

// Every result of the statement sent last, to its end.
std::vector<Result> allResults(PGconn* conn) {
    std::vector<Result> results;
    while (PGresult* r = libpq().PQgetResult(conn)) {
        results.emplace_back(r);
    }
    return results;
}

// A call's rows are the first result that has them, as through the driver; a result that
// failed before it is the call's failure.
struct ReadResults {
    const PGresult* rows = nullptr;
    const PGresult* failure = nullptr;
};

ReadResults rowsAmong(const std::vector<Result>& results) {
    for (const Result& r : results) {
        const ExecStatusType status = libpq().PQresultStatus(r.get());
        if (status == PGRES_TUPLES_OK) {
            return {r.get(), nullptr};
        }
        if (status != PGRES_COMMAND_OK) {
            return {nullptr, r.get()};
        }
    }
    return {};
}

// Server values as the component reads them (Backend::columnValue).
using ColumnValue = QVariant (*)(const QVariant&);

// A cell of a kind Qt's driver reads through Qt's own types (a date other than a plain one,
// a time, a time stamp, bytes), as it gives it and then as the component reads it.
QVariant typedCell(const char* text, int length, ColumnKind kind, ColumnValue columnValue) {
    switch (kind) {
    case ColumnKind::Date:
        return columnValue(
            QVariant(QDate::fromString(QString::fromLatin1(text, length), Qt::ISODate)));
    case ColumnKind::Time:
        return columnValue(
            QVariant(QTime::fromString(QString::fromLatin1(text, length), Qt::ISODate)));
    case ColumnKind::DateTime: {
        // Qt's driver takes a zone's "+hh" for "+hh:00", and shows every stamp in the
        // local time.
        QString stamp = QString::fromLatin1(text, length);
        if (stamp.size() < 10) {
            return columnValue(QVariant(QDateTime()));
        }
        const QChar sign = stamp[stamp.size() - 3];
        if (sign == QLatin1Char('-') || sign == QLatin1Char('+')) {
            stamp += u":00"_s;
        }
        return columnValue(QVariant(QDateTime::fromString(stamp, Qt::ISODate).toLocalTime()));
    }
    case ColumnKind::Bytes: {
        std::size_t size = 0;
        unsigned char* bytes =
            libpq().PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &size);
        QVariant value(QByteArray(reinterpret_cast<const char*>(bytes), qsizetype(size)));
        libpq().PQfreemem(bytes);
        return value;
    }
    default:
        return QVariant();
    }
}

// One cell that is not null, as Qt's driver gives it and the component reads it; textOf
// makes the cell's text.
template <typename TextOf>
QVariant driverCell(const char* text, int length, ColumnKind kind, ColumnValue columnValue,
                    const TextOf& textOf) {
    switch (kind) {
    case ColumnKind::Text:
        return textOf();
    case ColumnKind::Date:
        // The days of a statement repeat down the column as its texts do.
        if (isPlainDate(text, length)) {
            return textOf();
        }
        return typedCell(text, length, kind, columnValue);
    case ColumnKind::Time:
    case ColumnKind::DateTime:
    case ColumnKind::Bytes:
        return typedCell(text, length, kind, columnValue);
    default:
        return cellValue(text, length, kind);
    }
}

// What a result's read takes from its columns: how many of its rows are read (the first
// rowLimit, all of them when it is negative) and each column's kind; their names go to
// names.
struct ResultShape {
    int rows = 0;
    std::vector<ColumnKind> kinds;
};
ResultShape shapeOf(const PGresult* result, qsizetype rowLimit, QStringList& names) {
    const Libpq& pq = libpq();
    ResultShape shape;
    const int columns = pq.PQnfields(result);
    shape.rows = rowLimit >= 0 ? int(std::min<qsizetype>(pq.PQntuples(result), rowLimit))
                               : pq.PQntuples(result);
    shape.kinds.reserve(std::size_t(columns));
    for (int c = 0; c < columns; ++c) {
        names << QString::fromUtf8(pq.PQfname(result, c));
        shape.kinds.push_back(columnKind(pq.PQftype(result, c)));
    }
    return shape;
}

// The first rowLimit rows of a result (all of them when it is negative) as Qt's driver
// gives them and the component reads them. The server sends every row, but only those
// asked for become values.
RowSet driverRows(const PGresult* result, qsizetype rowLimit, ColumnValue columnValue) {
    const Libpq& pq = libpq();
    RowSet rows;
    const ResultShape shape = shapeOf(result, rowLimit, rows.columns);
    const int count = shape.rows;
    const std::vector<ColumnKind>& kinds = shape.kinds;
    const int columns = int(kinds.size());
    std::vector<ColumnTexts> texts(static_cast<std::size_t>(columns));
    rows.rows.reserve(count);
    for (int r = 0; r < count; ++r) {
        QVariantList row;
        row.reserve(columns);
        for (int c = 0; c < columns; ++c) {
            const char* text = pq.PQgetvalue(result, r, c);
            const int length = pq.PQgetlength(result, r, c);
            // A null is an empty value; only an empty one needs asking.
            if (length == 0 && pq.PQgetisnull(result, r, c)) {
                row.emplaceBack();
                continue;
            }
            ColumnTexts& columnTexts = texts[std::size_t(c)];
            row.emplaceBack(driverCell(text, length, kinds[std::size_t(c)], columnValue,
                                       [&] { return columnTexts.text(text, length); }));
        }
        rows.rows << std::move(row);
    }
    return rows;
}

// The values of one column of a result, each made once however many rows repeat it (the
// same text from the server is always the same value).
class ColumnValues {
public:
    // The index among values of the cell's value, made by make the first time it is seen;
    // a cell that makes no value is the column's null.
    template <typename Make>
    quint32 indexOf(const char* data, int length, QVector<QVariant>& values, const Make& make) {
        return m_indexes.valueOf(data, length, [&] { return added(values, make()); });
    }

private:
    static quint32 added(QVector<QVariant>& values, QVariant value) {
        if (!value.isValid()) {
            return 0;
        }
        values.push_back(std::move(value));
        return quint32(values.size() - 1);
    }

    RepeatedTexts<quint32> m_indexes;
};

// The same rows as driverRows, by column: each cell the index of its value among its
// column's, so that a value the rows repeat is made and held once.
ColumnRows driverColumns(const PGresult* result, qsizetype rowLimit, ColumnValue columnValue) {
    const Libpq& pq = libpq();
    ColumnRows rows;
    const ResultShape shape = shapeOf(result, rowLimit, rows.columns);
    const int count = shape.rows;
    const std::vector<ColumnKind>& kinds = shape.kinds;
    const int columns = int(kinds.size());
    rows.values.assign(std::size_t(columns), QVector<QVariant>(1));
    std::vector<ColumnValues> interned(static_cast<std::size_t>(columns));
    rows.cells.resize(std::size_t(count) * std::size_t(columns));
    quint32* cell = rows.cells.data();
    for (int r = 0; r < count; ++r) {
        for (int c = 0; c < columns; ++c, ++cell) {
            const char* text = pq.PQgetvalue(result, r, c);
            const int length = pq.PQgetlength(result, r, c);
            if (length == 0 && pq.PQgetisnull(result, r, c)) {
                *cell = 0;
                continue;
            }
            const ColumnKind kind = kinds[std::size_t(c)];
            *cell =
                interned[std::size_t(c)].indexOf(text, length, rows.values[std::size_t(c)], [&] {
                    return driverCell(text, length, kind, columnValue,
                                      [&] { return QString::fromUtf8(text, length); });
                });
        }
    }
    return rows;
}

} // namespace

// One read on the session in the text format: every value the server sends is the text Qt's
// driver would read, so taking it the same way gives the same values, a numeric's exact
// digits included (the binary format would need the server's own numeric and date forms
// turned into ours, for no measurable gain over parsing these short texts).
void PostgresBackend::readWithLibpq(PGconn* conn, const QString& sql, const QVariantList& params,
                                    const QString& what, const RowsTaker& take) {
    auto it = m_reads.find(sql);
    if (it == m_reads.end()) {
        const QByteArray name = QByteArray("tavorin_read_") + QByteArray::number(++m_readNames);
        // Prepared as Qt's driver prepares, so that a failure reads as it would there.
        const Result prepared(libpq().PQexec(
            conn,
            (QByteArray("PREPARE ") + name + " AS " + numberedPlaceholders(sql)).constData()));
        if (libpq().PQresultStatus(prepared.get()) != PGRES_COMMAND_OK) {
            fail(u"%1 could not be prepared"_s.arg(what),
                 driverWords("Unable to prepare statement", conn, prepared.get()));
        }
        it = m_reads.emplace(sql, name).first;
    }
    const QByteArray name = it->second;
    QVariantList bound;
    bound.reserve(params.size());
    for (const QVariant& p : params) {
        bound << boundValue(p);
    }
    const auto failed = [&](const char* words, const PGresult* result) {
        setLastErrorCode(sqlState(result));
        const QString text = driverWords(words, conn, result);
        // A statement that failed may have left its plan unusable (a changed schema):
        // prepare it afresh next time, as the driver's path does.
        m_reads.erase(sql);
        if (libpq().PQstatus(conn) == CONNECTION_OK &&
            libpq().PQtransactionStatus(conn) == PQTRANS_IDLE) {
            libpq().PQclear(libpq().PQexec(conn, (QByteArray("DEALLOCATE ") + name).constData()));
        }
        fail(u"%1 failed"_s.arg(what), text);
    };
    if (!libpq().PQsendQuery(conn,
                             executeText(name, bound, takesBackslashEscapes(conn)).constData())) {
        failed("Unable to send query", nullptr);
    }
    const std::vector<Result> results = allResults(conn);
    const ReadResults read = rowsAmong(results);
    if (read.failure) {
        failed("Unable to create query", read.failure);
    }
    if (results.empty()) {
        failed("Unable to create query", nullptr);
    }
    if (read.rows) {
        take(read.rows);
    }
}

PGconn* PostgresBackend::libpqSession(const Statement& statement) {
    if (!m_readsWithLibpq ||
        !std::all_of(statement.params.begin(), statement.params.end(), readableParameter)) {
        return nullptr;
    }
    return readySession(database().driver()->handle());
}

RowSet PostgresBackend::run(const Statement& statement, bool readRows) {
    const QString sql = statement.kind == Statement::Kind::Procedure
                            ? dialect().procedureCall(statement, !readRows)
                            : dialect().tableRead(statement.kind);
    // Rows are read with libpq: Qt's driver reads every cell through its generic result
    // and makes every text anew, where a read here shares the texts that repeat.
    if (readRows) {
        if (PGconn* conn = libpqSession(statement)) {
            RowSet rows;
            readWithLibpq(
                conn, sql, statement.params, statement.displayName(), [&](const PGresult* result) {
                    rows = driverRows(result, statement.rowLimit, &PostgresBackend::columnValue);
                });
            return rows;
        }
    }
    return runPrepared(sql, statement.params, readRows, statement.displayName());
}

ColumnRows PostgresBackend::readColumns(const Statement& statement, bool readOnly) {
    const auto read = [&] {
        PGconn* conn = libpqSession(statement);
        if (!conn) {
            return Backend::readColumns(statement, false);
        }
        const QString sql = statement.kind == Statement::Kind::Procedure
                                ? dialect().procedureCall(statement, false)
                                : dialect().tableRead(statement.kind);
        ColumnRows rows;
        readWithLibpq(
            conn, sql, statement.params, statement.displayName(), [&](const PGresult* result) {
                rows = driverColumns(result, statement.rowLimit, &PostgresBackend::columnValue);
            });
        return rows;
    };
    if (!readOnly) {
        return read();
    }
    ColumnRows rows;
    inReadOnlyTransaction(statement, [&] { rows = read(); });
    return rows;
}

} // namespace tavorin
