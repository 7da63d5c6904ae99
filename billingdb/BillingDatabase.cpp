#include "BillingDatabase.h"

#include "DemoGenerator.h"
#include "Procedures.h"
#include "Schema.h"
#include "SeedData.h"
#include "SqlDialect.h"
#include "SqlScript.h"
#include "SqliteFile.h"

#include "values/ComponentError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace tavorin {

namespace {

QString shortened(const QString& sql) {
    QString s = sql.simplified();
    return s.size() > 160 ? s.left(157) + u"..."_s : s;
}

ComponentError databaseError(const QString& where, const QString& sql, const QSqlError& error) {
    return ComponentError(ComponentError::Database,
                          u"%1: %2: %3"_s.arg(where, shortened(sql), error.text()), u"billingdb"_s);
}

void exec(QSqlDatabase& db, const QString& where, const QString& sql,
          const QVariantList& params = {}) {
    QSqlQuery q(db);
    if (!q.prepare(sql)) {
        throw databaseError(where, sql, q.lastError());
    }
    for (const QVariant& p : params) {
        q.addBindValue(p);
    }
    if (!q.exec()) {
        throw databaseError(where, sql, q.lastError());
    }
}

// Runs a statement without preparing it (DDL, and PostgreSQL function bodies that must not
// have their $n taken for placeholders).
void execDirect(QSqlDatabase& db, const QString& where, const QString& sql) {
    QSqlQuery q(db);
    if (!q.exec(sql)) {
        throw databaseError(where, sql, q.lastError());
    }
}

void insertRows(QSqlDatabase& db, const QString& where, const QString& table,
                const TableRows& rows) {
    if (rows.rows.isEmpty()) {
        return;
    }
    QStringList marks;
    for (qsizetype i = 0; i < rows.columns.size(); ++i) {
        marks.append(u"?"_s);
    }
    const QString sql = u"INSERT INTO %1 (%2) VALUES (%3)"_s.arg(table, rows.columns.join(u", "),
                                                                 marks.join(u", "));
    QSqlQuery q(db);
    if (!q.prepare(sql)) {
        throw databaseError(where, sql, q.lastError());
    }
    for (const QVariantList& row : rows.rows) {
        if (row.size() != rows.columns.size()) {
            throw ComponentError(ComponentError::Application,
                                 u"%1: a row of %2 has %3 values for %4 columns"_s.arg(where, table)
                                     .arg(row.size())
                                     .arg(rows.columns.size()),
                                 u"billingdb"_s);
        }
        for (qsizetype i = 0; i < row.size(); ++i) {
            q.bindValue(int(i), row.at(i));
        }
        if (!q.exec()) {
            throw databaseError(where, sql, q.lastError());
        }
    }
}

QStringList allDatabases() {
    QStringList names = namedDatabases();
    names.append(defaultDatabaseName());
    return names;
}

QString filePath(const QString& dir, const QString& database) {
    return QDir(dir).filePath(database + u".sqlite"_s);
}

// The rows of a database as the generator or the seeds give them, by database.
void writeRows(const QString& dir, const QVector<TableRows>& rows) {
    for (const QString& database : namedDatabases()) {
        SqliteFile file(filePath(dir, database), true);
        QSqlDatabase db = file.db();
        file.begin();
        try {
            for (const TableRows& t : rows) {
                if (t.database == database) {
                    insertRows(db, file.where(), t.table, t);
                }
            }
            file.commit();
        } catch (...) {
            file.rollback();
            throw;
        }
    }
}

void createFiles(const QString& dir);

} // namespace

QString defaultDatabaseName() {
    return u"PatientData"_s;
}

QString demoSampleAdmission() {
    return u"A000001"_s;
}
QString demoSampleHospitalNumber() {
    return u"H000001"_s;
}

void createEmptyDatabase(const QString& dir) {
    if (!QDir().mkpath(dir)) {
        throw ComponentError(ComponentError::Application, u"Cannot create the folder %1"_s.arg(dir),
                             u"billingdb"_s);
    }
    for (const QString& database : allDatabases()) {
        const QString path = filePath(dir, database);
        if (QFileInfo::exists(path)) {
            throw ComponentError(ComponentError::Application, u"%1 already exists"_s.arg(path),
                                 u"billingdb"_s);
        }
    }
    try {
        createFiles(dir);
    } catch (...) {
        // Half a database is worse than none: the next attempt would refuse to overwrite it.
        for (const QString& database : allDatabases()) {
            QFile::remove(filePath(dir, database));
        }
        throw;
    }
}

namespace {

void createFiles(const QString& dir) {
    const SqlDialect dialect(SqlDialect::Kind::Sqlite);
    for (const QString& database : allDatabases()) {
        SqliteFile file(filePath(dir, database), false);
        QSqlDatabase db = file.db();
        file.useWriteAheadLog();
        file.begin();
        try {
            execDirect(db, file.where(),
                       u"CREATE TABLE _procedures (\n"
                       u"  name TEXT NOT NULL,\n"
                       u"  step INTEGER NOT NULL,\n"
                       u"  sql  TEXT NOT NULL,\n"
                       u"  PRIMARY KEY (name, step)\n"
                       u")"_s);
            for (const SchemaTable& table : billingTables()) {
                if (table.database != database) {
                    continue;
                }
                for (const QString& statement : dialect.createTable(table)) {
                    execDirect(db, file.where(), statement);
                }
            }
            const QString ownDatabase = database == defaultDatabaseName() ? QString() : database;
            for (const ProcedureDefinition& procedure : billingProcedures()) {
                if (procedure.database != ownDatabase) {
                    continue;
                }
                for (qsizetype i = 0; i < procedure.steps.size(); ++i) {
                    exec(db, file.where(),
                         u"INSERT INTO _procedures (name, step, sql) VALUES (?, ?, ?)"_s,
                         {procedure.name, int(i + 1), dialect.translate(procedure.steps.at(i))});
                }
            }
            file.commit();
        } catch (...) {
            file.rollback();
            throw;
        }
    }
    writeRows(dir, hospitalSeedRows());
}

} // namespace

static void checkOptions(const GeneratorOptions& options) {
    if (options.patients < 0 || options.transactionsPerAdmission < 1) {
        throw ComponentError(
            ComponentError::Application,
            u"The demo hospital needs 0 or more patients and 1 or "
            u"more transactions per admission (got %1 and %2)"_s.arg(options.patients)
                .arg(options.transactionsPerAdmission),
            u"billingdb"_s);
    }
}

void createDemoDatabase(const QString& dir, const GeneratorOptions& options) {
    checkOptions(options);
    const QVector<TableRows> rows = DemoGenerator(options).generate();
    createEmptyDatabase(dir);
    try {
        writeRows(dir, rows);
    } catch (...) {
        for (const QString& database : allDatabases()) {
            QFile::remove(filePath(dir, database));
        }
        throw;
    }
}

void runSqlScript(const QString& dir, const QString& database, const QString& sql) {
    if (!allDatabases().contains(database)) {
        throw ComponentError(ComponentError::Application,
                             u"Unknown database %1 (expected one of %2)"_s.arg(
                                 database, allDatabases().join(u", "_s)),
                             u"billingdb"_s);
    }
    SqliteFile file(filePath(dir, database), true);
    QSqlDatabase db = file.db();
    file.begin();
    try {
        for (const QString& statement : splitSqlStatements(sql)) {
            execDirect(db, file.where(), statement);
        }
        file.commit();
    } catch (...) {
        file.rollback();
        throw;
    }
}

QString postgresSchemaSql() {
    const SqlDialect dialect(SqlDialect::Kind::Postgres);
    QStringList out;
    out.append(u"-- The reference billing database for PostgreSQL; generated, do not edit."_s);
    for (const QString& database : namedDatabases()) {
        out.append(
            u"DROP SCHEMA IF EXISTS %1 CASCADE;"_s.arg(SqlDialect::postgresSchema(database)));
    }
    for (const ProcedureDefinition& procedure : billingProcedures()) {
        if (procedure.database.isEmpty()) {
            QStringList types;
            for (const ProcedureParameter& p : procedure.parameters) {
                types.append(SqlDialect::postgresParameterType(p.type));
            }
            out.append(
                u"DROP FUNCTION IF EXISTS public.%1(%2);"_s.arg(procedure.name, types.join(u", ")));
        }
    }
    for (const QString& database : namedDatabases()) {
        out.append(u"CREATE SCHEMA %1;"_s.arg(SqlDialect::postgresSchema(database)));
    }
    for (const SchemaTable& table : billingTables()) {
        for (const QString& statement : dialect.createTable(table)) {
            out.append(statement + u';');
        }
    }
    for (const ProcedureDefinition& procedure : billingProcedures()) {
        out.append(dialect.createFunction(procedure) + u';');
    }
    return out.join(u"\n\n"_s) + u'\n';
}

void loadPostgres(QSqlDatabase& db, const GeneratorOptions* demo) {
    const QString where = u"PostgreSQL %1"_s.arg(db.databaseName());
    if (!db.isOpen()) {
        throw ComponentError(ComponentError::DataAccess,
                             u"%1: the connection is not open"_s.arg(where), u"billingdb"_s);
    }
    QVector<TableRows> rows = hospitalSeedRows();
    if (demo) {
        checkOptions(*demo);
        rows += DemoGenerator(*demo).generate();
    }
    if (!db.transaction()) {
        throw databaseError(where, u"BEGIN"_s, db.lastError());
    }
    try {
        // Names longer than 63 characters are cut by the server; it says so in a notice.
        execDirect(db, where, u"SET LOCAL client_min_messages = warning"_s);
        for (const QString& statement : splitSqlStatements(postgresSchemaSql())) {
            execDirect(db, where, statement);
        }
        for (const TableRows& t : rows) {
            insertRows(db, where, SqlDialect::postgresSchema(t.database) + u'.' + t.table, t);
        }
        // Rows written with their own keys leave the identity counters behind.
        for (const SchemaTable& table : billingTables()) {
            for (const ColumnDefinition& column : table.columns) {
                if (column.type == ColumnType::Serial) {
                    const QString qualified =
                        SqlDialect::postgresSchema(table.database) + u'.' + table.name.toLower();
                    execDirect(db, where,
                               u"SELECT setval(pg_get_serial_sequence('%1', '%2'), "
                               u"COALESCE(MAX(%2), 0) + 1, false) FROM %1"_s.arg(
                                   qualified, column.name.toLower()));
                }
            }
        }
    } catch (...) {
        db.rollback();
        throw;
    }
    if (!db.commit()) {
        throw databaseError(where, u"COMMIT"_s, db.lastError());
    }
}

} // namespace tavorin
