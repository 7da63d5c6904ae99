#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <optional>
#include <string>

namespace tavorin::datatest {

enum class BackendKind { Sqlite, Postgres, OdbcPostgres };

std::string backendName(BackendKind kind);

// The private server that tests/support/postgres.sh started, read from its environment.
struct ServerSettings {
    QString host;
    int port = 0;
    QString socketDir; // the folder of the server's Unix socket
    QString user;
    QString password;
    QString oddUser; // a login whose password holds ';', '{' and '}'
    QString oddPassword;
    QString odbcDriver; // unixODBC name of the PostgreSQL driver, empty when none
    static std::optional<ServerSettings> fromEnvironment();
};

// A fresh, empty billing database on one backend, removed again with the object: the
// embedded files Billing, Station, Build_file and PatientData in a temporary folder, or a
// new database on the private PostgreSQL server with the schemas billing, station and
// build_file. Tests add the tables and procedures they need through it.
class TestDatabase {
public:
    // With `bare`, the embedded folder stays empty and the server database has no schemas,
    // for a loader that makes everything itself.
    explicit TestDatabase(BackendKind kind, bool bare = false);
    ~TestDatabase();

    // Why this backend cannot run here; empty when it can.
    const QString& skipReason() const { return m_skipReason; }
    BackendKind kind() const { return m_kind; }

    // The connection text that opens it, with the default database chosen.
    QString connectionText() const;
    // The same with another login and password (PostgreSQL only; the embedded backend
    // has no logins).
    QString connectionText(const QString& user, const QString& password) const;
    // What the front-end hands to EstablishedConnection.
    QString serverName() const;
    QString defaultDatabase() const;
    QString folder() const; // the embedded backend's folder

    // Runs administrative SQL: on the embedded backend in DIR/<database>.sqlite, on the
    // server in the test database (the SQL names its schemas).
    void exec(const QString& database, const QString& sql) const;
    // One procedure on both kinds of backend: catalog steps for the embedded files, a
    // CREATE FUNCTION for the server.
    void defineProcedure(const QString& database, const QString& name,
                         const QStringList& sqliteSteps, const QString& postgresSql) const;

    // The first column of every row of an administrative query, as texts.
    QStringList column(const QString& database, const QString& sql) const;

    // The administrative session on the server database (not through the data layer).
    QSqlDatabase adminDatabase() const;

private:
    BackendKind m_kind;
    QString m_skipReason;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::optional<ServerSettings> m_server;
    QString m_databaseName;
    QString m_adminConnection;
};

} // namespace tavorin::datatest
