#pragma once

#include "support/Backend.h"

#include "billingdb/BillingDatabase.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>
#include <memory>
#include <optional>

namespace tavorin::testing {

// A temporary billing database on one backend, removed again with the object: the
// embedded files Billing, Station, Build_file and PatientData in a temporary folder, or a
// new database on the private PostgreSQL server.
class TestDatabase {
public:
    enum class Contents {
        // Each embedded file with its empty procedure catalog, the server database with
        // the schemas billing, station and build_file: tests add what they need.
        Catalogs,
        // Nothing at all, for a loader that makes everything itself.
        Bare,
        // The reference billing database without patients.
        Reference,
    };
    explicit TestDatabase(BackendKind backend, Contents contents = Contents::Catalogs);
    ~TestDatabase();
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    // Why this backend cannot run here; empty when it can.
    const QString& skipReason() const { return m_skipReason; }
    BackendKind kind() const { return m_backend; }
    const std::optional<TestServer>& server() const { return m_server; }

    // Loads the reference database, or the demo hospital the options describe, into a
    // bare database.
    void loadReference();
    void loadDemo(const GeneratorOptions& options);

    // The connection text that opens it, with the default database chosen.
    QString connectionText() const;
    // The same with another login and password (PostgreSQL only; the embedded backend
    // has no logins).
    QString connectionText(const QString& user, const QString& password) const;
    // The server database reached through either of its drivers (QPSQL or ODBC); the
    // embedded files have one way in.
    QString connectionTextThrough(BackendKind driver) const;
    // What the front-end hands to EstablishedConnection.
    QString serverName() const;
    QString defaultDatabase() const;
    QString folder() const; // the embedded backend's folder

    // Runs one administrative statement: on the embedded backend in DIR/<database>.sqlite,
    // on the server in the test database (the SQL names its schemas).
    void exec(const QString& database, const QString& sql) const;
    // One procedure on both kinds of backend: catalog steps for the embedded files, a
    // CREATE FUNCTION for the server.
    void defineProcedure(const QString& database, const QString& name,
                         const QStringList& sqliteSteps, const QString& postgresSql) const;
    // Takes one procedure out of the database, as a hospital's database that never had it:
    // its catalog rows from the embedded file, its function from the server.
    void dropProcedure(const QString& database, const QString& name) const;
    // The first column of every row of an administrative query, as texts.
    QStringList column(const QString& database, const QString& sql) const;

    // Runs ;-separated statements in one database ("Billing", "Station", "Build_file")
    // with unqualified table names.
    void run(const QString& database, const QString& sql);
    // Loads a fixture file: "-- database: NAME" lines choose where the statements after
    // them run.
    void load(const QString& fixturePath);
    // Replaces the steps of one procedure of the embedded catalog with a single step.
    void replaceProcedure(const QString& database, const QString& name, const QString& sql);
    // The columns of the first row of a query in one database with unqualified table
    // names; date-times as their ISO texts.
    QVariantList row(const QString& database, const QString& sql) const;
    QVariant scalar(const QString& database, const QString& sql) const;

    // The administrative session on the server database (not through the data layer).
    QSqlDatabase adminDatabase() const;

private:
    QString serverNameThrough(BackendKind driver) const;
    QString connectionTextThrough(BackendKind driver, const QString& user,
                                  const QString& password) const;
    // Runs `read` on a session of the embedded file or of the server database.
    template <typename Read> void withSession(const QString& database, Read read) const;

    BackendKind m_backend;
    QString m_skipReason;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::optional<TestServer> m_server;
    QString m_databaseName;
    QString m_adminConnection;
};

// An empty folder for the embedded files, for a test that makes them itself.
class EmbeddedFolder : public TestDatabase {
public:
    EmbeddedFolder() : TestDatabase(BackendKind::Sqlite, Contents::Bare) {}
    QString path() const { return folder(); }
};

// The file of this source tree at a path relative to its root.
QString sourcePath(const QString& relative);

} // namespace tavorin::testing
