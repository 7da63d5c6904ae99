#pragma once

// The backends every database suite runs its rows over, and the private PostgreSQL server
// that tests/support/postgres.sh starts for them.

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <string>

namespace tavorin::testing {

// Where a test's billing database lives and how the component reaches it: the embedded
// files, the server through Qt's PostgreSQL driver, or the same server through its ODBC
// driver.
enum class BackendKind { Sqlite, Postgres, OdbcPostgres };

// The row's name in test names: Sqlite, PostgresQPSQL, PostgresODBC.
std::string backendName(BackendKind backend);
void PrintTo(BackendKind backend, std::ostream* os);
inline std::string backendCaseName(const ::testing::TestParamInfo<BackendKind>& info) {
    return backendName(info.param);
}

// The rows of a suite that runs on every backend, and of one that runs once per kind of
// storage (the program reaches the server through one driver only).
inline constexpr BackendKind allBackends[] = {BackendKind::Sqlite, BackendKind::Postgres,
                                              BackendKind::OdbcPostgres};
inline constexpr BackendKind allStorages[] = {BackendKind::Sqlite, BackendKind::Postgres};
inline auto everyBackend() {
    return ::testing::ValuesIn(allBackends);
}
inline auto everyStorage() {
    return ::testing::ValuesIn(allStorages);
}

// The private server of the test run, read from the TAVORIN_TEST_PG_* variables.
struct TestServer {
    QString host;
    int port = 0;
    QString socketDir; // the folder of the server's Unix socket
    QString user;
    QString password;
    QString oddUser; // a login whose password holds ';', '{' and '}'
    QString oddPassword;
    QString odbcDriver; // unixODBC name of the PostgreSQL driver, empty when none

    // Empty when no server was started for this run.
    static std::optional<TestServer> fromEnvironment();
    // Why a suite on the server skips when there is none.
    static QString missingReason();

    // The server name the component is given: postgresql://HOST:PORT.
    QString url() const;
    // The same with the test login in it, as an administrator writes it for init-db.
    QString urlWithUser() const;
    // What a started program needs in its environment to log on (NAME=VALUE).
    QStringList programLogin() const;
    // Opens `database` on the server as the test login.
    bool open(QSqlDatabase& db, const QString& database) const;
    // Drops a scratch database, even while a session still uses it.
    void dropDatabase(const QString& database) const;
};

} // namespace tavorin::testing
