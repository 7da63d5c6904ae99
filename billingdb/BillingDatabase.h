#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QVariantList>
#include <QtGlobal>

namespace tavorin {

// The demo hospital's size and its random seed. The same options give the same hospital,
// row for row, on every backend.
struct GeneratorOptions {
    int patients = 40;                 // patients, each with one admission (some with a visit)
    int transactionsPerAdmission = 60; // ledger rows of an inpatient admission, room days included
    quint32 seed = 1;
};

// "PatientData": the database name the front-end gives EstablishedConnection; on SQLite the
// file DIR/PatientData.sqlite, on PostgreSQL the schema public.
QString defaultDatabaseName();

// Creates DIR (when missing) and the files DIR/{Billing,Station,Build_file,PatientData}.sqlite
// with every table, the procedure catalogs and the rows every hospital has (revenue codes,
// sections, locations, officials, footers, the statement office's reference row). Refuses to
// overwrite an existing file.
void createEmptyDatabase(const QString& dir);

// An empty database plus a generated hospital (see SCHEMA.md for the fixed sample admissions).
void createDemoDatabase(const QString& dir, const GeneratorOptions& options);

// The sample admission of a demo database: "A000001" of hospital number "H000001", a
// discharged inpatient with every kind of charge, credit and fee.
QString demoSampleAdmission();
QString demoSampleHospitalNumber();

// For test fixtures: runs the ;-separated statements of sql in DIR/<database>.sqlite
// ("Billing", "Station", "Build_file" or "PatientData"), inside one transaction. Table names
// are unqualified there.
void runSqlScript(const QString& dir, const QString& database, const QString& sql);

// PostgreSQL: the whole schema (schemas billing, station, build_file; tables; functions,
// the default database's ones in public), dropping what was there.
QString postgresSchemaSql();

// Loads the reference database into an open PostgreSQL connection: the schema, the hospital's
// rows and, when demo is given, the generated hospital.
void loadPostgres(QSqlDatabase& db, const GeneratorOptions* demo);

} // namespace tavorin
