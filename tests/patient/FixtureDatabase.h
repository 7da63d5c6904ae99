#pragma once

#include <QString>
#include <QTemporaryDir>
#include <QVariant>
#include <memory>
#include <ostream>

namespace tavorin::testing {

enum class FixtureBackend { Sqlite, Postgres, OdbcPostgres };

void PrintTo(FixtureBackend backend, std::ostream* os);

// A reference billing database with the component's shared connection open on it, as a
// front-end would have it after EstablishedConnection: embedded files in a temporary
// folder, or a new database on the private PostgreSQL server that
// tests/support/postgres.sh started (its settings in the TAVORIN_TEST_PG_* variables),
// reached through QPSQL or through its ODBC driver.
class FixtureDatabase {
public:
    explicit FixtureDatabase(FixtureBackend backend = FixtureBackend::Sqlite);
    ~FixtureDatabase();
    FixtureDatabase(const FixtureDatabase&) = delete;
    FixtureDatabase& operator=(const FixtureDatabase&) = delete;

    // Why this backend cannot run here; empty when it runs.
    const QString& skipReason() const { return m_skipReason; }
    FixtureBackend backend() const { return m_backend; }
    QString dir() const { return m_dir ? m_dir->path() : QString(); }

    // Runs ;-separated statements in one database ("Billing", "Station", "Build_file")
    // with unqualified table names.
    void run(const QString& database, const QString& sql);
    // Loads a fixture file: "-- database: NAME" lines choose where the statements after
    // them run.
    void load(const QString& fixturePath);
    // Replaces the steps of one procedure of the embedded catalog with a single step.
    void replaceProcedure(const QString& database, const QString& name, const QString& sql);
    // The columns of the first row of a query, read beside the component; date-times as
    // their ISO texts.
    QVariantList row(const QString& database, const QString& sql) const;
    QVariant scalar(const QString& database, const QString& sql) const;

private:
    void connect(const QString& connectionText, const QString& defaultDatabase);

    FixtureBackend m_backend;
    QString m_skipReason;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_serverDatabase; // PostgreSQL: the database made for this fixture
    QString m_adminConnection;
};

// The file of this source tree at a path relative to its root.
QString sourcePath(const QString& relative);

} // namespace tavorin::testing
