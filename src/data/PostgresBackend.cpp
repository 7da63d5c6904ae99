#include "data/PostgresBackend.h"

#include "data/ServerName.h"
#include "values/ComponentError.h"

#include <QSqlError>

namespace tavorin::data {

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

RowSet PostgresBackend::run(const Statement& statement, bool readRows) {
    const QString sql = statement.kind == Statement::Kind::Procedure
                            ? dialect().procedureCall(statement, !readRows)
                            : dialect().tableRead(statement.kind);
    return runPrepared(sql, statement.params, readRows, statement.displayName());
}

} // namespace tavorin::data
