/*
 * Names the backends for the tests, and reads the private server's settings once from the
 * environment into a value from which its addresses, logins and connections are then built.
 */
#include "support/Backend.h"

#include <QSqlQuery>

using namespace Qt::StringLiterals;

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
    // Host, port and user decide whether there is a server. An unset or non-numeric port reads as
    // 0 and so counts as none, while an empty password or driver name passes.
    if (s.host.isEmpty() || s.port == 0 || s.user.isEmpty()) {
        return std::nullopt;
    }
    return s;
}

QString TestServer::missingReason() {
    return u"no PostgreSQL server configured: run "
           u"tests/support/postgres.sh start DIR and source DIR/env"_s;
}

QString TestServer::url() const {
    return u"postgresql://%1:%2"_s.arg(host).arg(port);
}

QString TestServer::urlWithUser() const {
    return u"postgresql://%1@%2:%3"_s.arg(user, host).arg(port);
}

QStringList TestServer::programLogin() const {
    return {u"TAVORIN_LOGIN="_s + user, u"TAVORIN_PASSWORD="_s + password};
}

bool TestServer::open(QSqlDatabase& db, const QString& database) const {
    db.setHostName(host);
    db.setPort(port);
    db.setUserName(user);
    db.setPassword(password);
    db.setDatabaseName(database);
    return db.open();
}

// The session logs on to the postgres database because PostgreSQL refuses to drop the database a
// session is connected to. The name goes in unquoted, so the server folds its capitals to lower
// case.
void TestServer::dropDatabase(const QString& database) const {
    const QString connection = u"test-server-drop"_s;
    {
        // The block ends the life of db before removeDatabase, which would otherwise warn that the
        // connection is still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QPSQL"_s, connection);
        if (open(db, u"postgres"_s)) {
            QSqlQuery(db).exec(u"DROP DATABASE IF EXISTS %1 WITH (FORCE)"_s.arg(database));
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
}

} // namespace tavorin::testing
