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

namespace tavorin {

namespace {

QString shortened(const QString& sql) {
    QString s = sql.simplified();
    return s.size() > 160 ? s.left(157) + QStringLiteral("...") : s;
}

ComponentError databaseError(const QString& where, const QString& sql, const QSqlError& error) {
    return ComponentError(ComponentError::Database,
                          QStringLiteral("%1: %2: %3").arg(where, shortened(sql), error.text()),
                          QStringLiteral("billingdb"));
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
        marks.append(QStringLiteral("?"));
    }
    const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                            .arg(table, rows.columns.join(u", "), marks.join(u", "));
    QSqlQuery q(db);
    if (!q.prepare(sql)) {
        throw databaseError(where, sql, q.lastError());
    }
    for (const QVariantList& row : rows.rows) {
        if (row.size() != rows.columns.size()) {
            throw ComponentError(ComponentError::Application,
                                 QStringLiteral("%1: a row of %2 has %3 values for %4 columns")
                                     .arg(where, table)
                                     .arg(row.size())
                                     .arg(rows.columns.size()),
                                 QStringLiteral("billingdb"));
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
    return QDir(dir).filePath(database + QStringLiteral(".sqlite"));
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
    return QStringLiteral("PatientData");
}

QString demoSampleAdmission() {
    return QStringLiteral("A000001");
}
QString demoSampleHospitalNumber() {
    return QStringLiteral("H000001");
}

void createEmptyDatabase(const QString& dir) {
    if (!QDir().mkpath(dir)) {
        throw ComponentError(ComponentError::Application,
                             QStringLiteral("Cannot create the folder %1").arg(dir),
                             QStringLiteral("billingdb"));
    }
    for (const QString& database : allDatabases()) {
        const QString path = filePath(dir, database);
        if (QFileInfo::exists(path)) {
            throw ComponentError(ComponentError::Application,
                                 QStringLiteral("%1 already exists").arg(path),
                                 QStringLiteral("billingdb"));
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
                       QStringLiteral("CREATE TABLE _procedures (\n"
                                      "  name TEXT NOT NULL,\n"
                                      "  step INTEGER NOT NULL,\n"
                                      "  sql  TEXT NOT NULL,\n"
                                      "  PRIMARY KEY (name, step)\n"
                                      ")"));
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
                         QStringLiteral(
                             "INSERT INTO _procedures (name, step, sql) VALUES (?, ?, ?)"),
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
        throw ComponentError(ComponentError::Application,
                             QStringLiteral("The demo hospital needs 0 or more patients and 1 or "
                                            "more transactions per admission (got %1 and %2)")
                                 .arg(options.patients)
                                 .arg(options.transactionsPerAdmission),
                             QStringLiteral("billingdb"));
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
                             QStringLiteral("Unknown database %1 (expected one of %2)")
                                 .arg(database, allDatabases().join(QStringLiteral(", "))),
                             QStringLiteral("billingdb"));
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
    out.append(QStringLiteral(
        "-- The reference billing database for PostgreSQL; generated, do not edit."));
    for (const QString& database : namedDatabases()) {
        out.append(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE;")
                       .arg(SqlDialect::postgresSchema(database)));
    }
    for (const ProcedureDefinition& procedure : billingProcedures()) {
        if (procedure.database.isEmpty()) {
            QStringList types;
            for (const ProcedureParameter& p : procedure.parameters) {
                types.append(SqlDialect::postgresParameterType(p.type));
            }
            out.append(QStringLiteral("DROP FUNCTION IF EXISTS public.%1(%2);")
                           .arg(procedure.name, types.join(u", ")));
        }
    }
    for (const QString& database : namedDatabases()) {
        out.append(QStringLiteral("CREATE SCHEMA %1;").arg(SqlDialect::postgresSchema(database)));
    }
    for (const SchemaTable& table : billingTables()) {
        for (const QString& statement : dialect.createTable(table)) {
            out.append(statement + u';');
        }
    }
    for (const ProcedureDefinition& procedure : billingProcedures()) {
        out.append(dialect.createFunction(procedure) + u';');
    }
    return out.join(QStringLiteral("\n\n")) + u'\n';
}

void loadPostgres(QSqlDatabase& db, const GeneratorOptions* demo) {
    const QString where = QStringLiteral("PostgreSQL %1").arg(db.databaseName());
    if (!db.isOpen()) {
        throw ComponentError(ComponentError::DataAccess,
                             QStringLiteral("%1: the connection is not open").arg(where),
                             QStringLiteral("billingdb"));
    }
    QVector<TableRows> rows = hospitalSeedRows();
    if (demo) {
        checkOptions(*demo);
        rows += DemoGenerator(*demo).generate();
    }
    if (!db.transaction()) {
        throw databaseError(where, QStringLiteral("BEGIN"), db.lastError());
    }
    try {
        // Names longer than 63 characters are cut by the server; it says so in a notice.
        execDirect(db, where, QStringLiteral("SET LOCAL client_min_messages = warning"));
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
                               QStringLiteral("SELECT setval(pg_get_serial_sequence('%1', '%2'), "
                                              "COALESCE(MAX(%2), 0) + 1, false) FROM %1")
                                   .arg(qualified, column.name.toLower()));
                }
            }
        }
    } catch (...) {
        db.rollback();
        throw;
    }
    if (!db.commit()) {
        throw databaseError(where, QStringLiteral("COMMIT"), db.lastError());
    }
}

} // namespace tavorin
