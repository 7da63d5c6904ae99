/*
 * Names the backends for test output and describes the PostgreSQL server that the database tests
 * share. The server's details are read from the environment; without a host, port and user there
 * is no server, and suites can skip with missingReason(). From those details come the addresses
 * and login for the program and the test's own connections.
 */
#include "support/Backend.h"

#include <QSqlQuery>

namespace tavorin::testing {

std::string backendName(BackendKind backend) {
    switch (backend) {
    case BackendKind::Sqlite:
        return "Sqlite";
    case BackendKind::Postgres:
        return "PostgresQPSQL";
    case BackendKind::OdbcPostgres:
        return "PostgresODBC";
    }
    // Reached only by a value outside the three enumerators.
    return "unknown";
}

void PrintTo(BackendKind backend, std::ostream* os) {
    *os << backendName(backend);
}

std::optional<TestServer> TestServer::fromEnvironment() {
    TestServer s;
    s.host = qEnvironmentVariable("TAVORIN_TEST_PG_HOST");
    s.port = qEnvironmentVariableIntValue("TAVORIN_TEST_PG_PORT");
    s.socketDir = qEnvironmentVariable("TAVORIN_TEST_PG_SOCKET");
    s.user = qEnvironmentVariable("TAVORIN_TEST_PG_USER");
    s.password = qEnvironmentVariable("TAVORIN_TEST_PG_PASSWORD");
    s.oddUser = qEnvironmentVariable("TAVORIN_TEST_PG_ODD_USER");
    s.oddPassword = qEnvironmentVariable("TAVORIN_TEST_PG_ODD_PASSWORD");
    s.odbcDriver = qEnvironmentVariable("TAVORIN_TEST_ODBC_DRIVER");
    // An unset or non-numeric port reads as 0. The other fields may stay empty.
    if (s.host.isEmpty() || s.port == 0 || s.user.isEmpty()) {
        return std::nullopt;
    }
    return s;
}

QString TestServer::missingReason() {
    return QStringLiteral("no PostgreSQL server configured: run "
                          "tests/support/postgres.sh start DIR and source DIR/env");
}

QString TestServer::url() const {
    return QStringLiteral("postgresql://%1:%2").arg(host).arg(port);
}

QString TestServer::urlWithUser() const {
    return QStringLiteral("postgresql://%1@%2:%3").arg(user, host).arg(port);
}

QStringList TestServer::programLogin() const {
    return {QStringLiteral("TAVORIN_LOGIN=") + user,
            QStringLiteral("TAVORIN_PASSWORD=") + password};
}

bool TestServer::open(QSqlDatabase& db, const QString& database) const {
    db.setHostName(host);
    db.setPort(port);
    db.setUserName(user);
    db.setPassword(password);
    db.setDatabaseName(database);
    return db.open();
}

void TestServer::dropDatabase(const QString& database) const {
    const QString connection = QStringLiteral("test-server-drop");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection);
        // Connects to the postgres database because PostgreSQL refuses to drop the one a session
        // is connected to.
        if (open(db, QStringLiteral("postgres"))) {
            QSqlQuery(db).exec(
                QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(database));
        }
        db.close();
    }
    // The inner block has ended the handle by now; removing a connection still in use makes Qt
    // warn.
    QSqlDatabase::removeDatabase(connection);
}

} // namespace tavorin::testing
