#include "data/PostgresBackend.h"

#include "values/ComponentError.h"

#include <QSqlError>
#include <QUrl>

namespace tavorin::data {

namespace {
// PostgreSQL has no server-wide "default database" of a login; this one always exists.
const QString loginDatabase = QStringLiteral("postgres");
} // namespace

PostgresBackend::PostgresBackend() : Backend(QStringLiteral("QPSQL")) {
    setDialect(Dialect(Dialect::Flavor::PostgreSql));
}

void PostgresBackend::open(const ConnectionText& text) {
    const QString server = text.valueOr(QStringLiteral("Server"));
    const QUrl url(server, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) {
        fail(QStringLiteral("The server name \"%1\" is no postgresql://host[:port] address")
                 .arg(server),
             QString());
    }
    m_host = url.host();
    m_port = url.port(5432);
    m_user = text.valueOr(QStringLiteral("UID"));
    m_password = text.valueOr(QStringLiteral("PWD"));
    const QString database = text.valueOr(QStringLiteral("Database"));
    connectTo(database.isEmpty() ? loginDatabase : database);
}

void PostgresBackend::connectTo(const QString& databaseName) {
    forgetPrepared();
    QSqlDatabase db = database();
    if (db.isOpen()) {
        db.close();
    }
    db.setHostName(m_host);
    db.setPort(m_port);
    db.setUserName(m_user);
    db.setPassword(m_password);
    db.setDatabaseName(databaseName);
    db.setConnectOptions(QStringLiteral("connect_timeout=30"));
    if (!db.open()) {
        const QSqlError error = db.lastError();
        db.setPassword(QString());
        fail(QStringLiteral("Connection to %1:%2 failed").arg(m_host).arg(m_port), error);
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

RowSet PostgresBackend::run(const Statement& statement, bool readRows) {
    const QString sql = statement.kind == Statement::Kind::Procedure
                            ? dialect().procedureCall(statement, !readRows)
                            : dialect().tableRead(statement.kind);
    return runPrepared(sql, statement.params, readRows, statement.displayName());
}

} // namespace tavorin::data
