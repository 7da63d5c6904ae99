#pragma once

#include <QString>
#include <QTemporaryDir>
#include <QVariant>

namespace tavorin::testing {

// A reference billing database in a temporary folder, with the component's shared
// connection open on it, as a front-end would have it after EstablishedConnection.
class FixtureDatabase {
public:
    FixtureDatabase();
    ~FixtureDatabase();
    FixtureDatabase(const FixtureDatabase&) = delete;
    FixtureDatabase& operator=(const FixtureDatabase&) = delete;

    QString dir() const { return m_dir.path(); }

    // Runs ;-separated statements in one database ("Billing", "Station", "Build_file").
    void run(const QString& database, const QString& sql);
    // Loads a fixture file: "-- database: NAME" lines choose where the statements after
    // them run.
    void load(const QString& fixturePath);
    // Replaces the steps of one procedure of the embedded catalog with a single step.
    void replaceProcedure(const QString& database, const QString& name, const QString& sql);
    // The first column of the first row of a query, read beside the component.
    QVariant scalar(const QString& database, const QString& sql) const;

private:
    QTemporaryDir m_dir;
};

// The file of this source tree at a path relative to its root.
QString sourcePath(const QString& relative);

} // namespace tavorin::testing
