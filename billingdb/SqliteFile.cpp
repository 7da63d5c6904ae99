/*
 * Holds one SQLite connection under a generated name and looks it up by that name for each
 * operation, so no handle is stored in the object. Statements go through one helper that turns a
 * failure into an exception, except for the rollback, which reports nothing.
 */
#include "SqliteFile.h"

#include "values/ComponentError.h"

#include <QAtomicInt>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

namespace tavorin {

namespace {

QString uniqueConnectionName() {
    static QAtomicInt counter;
    return QStringLiteral("tavorin-billingdb-%1").arg(counter.fetchAndAddRelaxed(1));
}

} // namespace

SqliteFile::SqliteFile(const QString& path, bool mustExist)
    : m_name(uniqueConnectionName()), m_where(QFileInfo(path).fileName()) {
    // SQLite creates a missing file on open, so a file that must be there is checked first.
    if (mustExist && !QFileInfo::exists(path)) {
        throw ComponentError(ComponentError::Application,
                             QStringLiteral("No database file %1").arg(path),
                             QStringLiteral("billingdb"));
    }
    // Carried out of the block, because the handle must be gone before the connection is removed.
    // The removal is done here since the destructor does not run when a constructor throws.
    QString error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        if (!db.open()) {
            error = db.lastError().text();
        }
    }
    if (!error.isEmpty()) {
        QSqlDatabase::removeDatabase(m_name);
        throw ComponentError(ComponentError::Database,
                             QStringLiteral("Cannot open %1: %2").arg(path, error),
                             QStringLiteral("billingdb"));
    }
}

SqliteFile::~SqliteFile() {
    {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        if (db.isOpen()) {
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(m_name);
}

// Returns a handle on the shared connection, without opening it. Callers must let go of it before
// this object ends.
QSqlDatabase SqliteFile::db() const {
    return QSqlDatabase::database(m_name, false);
}

void SqliteFile::run(const QString& sql) {
    QSqlDatabase d = db();
    QSqlQuery q(d);
    if (!q.exec(sql)) {
        throw ComponentError(ComponentError::Database,
                             QStringLiteral("%1: %2: %3").arg(m_where, sql, q.lastError().text()),
                             QStringLiteral("billingdb"));
    }
}

void SqliteFile::useWriteAheadLog() {
    QSqlDatabase d = db();
    QSqlQuery q(d);
    if (!q.exec(QStringLiteral("PRAGMA journal_mode=WAL")) || !q.next() ||
        q.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0) {
        throw ComponentError(ComponentError::Database,
                             QStringLiteral("%1: the write-ahead log could not be switched on: %2")
                                 .arg(m_where, q.lastError().text()),
                             QStringLiteral("billingdb"));
    }
}

// SQLite does not nest transactions: a second begin before commit or rollback throws.
void SqliteFile::begin() {
    run(QStringLiteral("BEGIN"));
}

void SqliteFile::commit() {
    run(QStringLiteral("COMMIT"));
}

// The result is ignored, so with no transaction open this does nothing, and a failed ROLLBACK does
// not throw over the error being handled.
void SqliteFile::rollback() {
    QSqlDatabase d = db();
    QSqlQuery(d).exec(QStringLiteral("ROLLBACK"));
}

} // namespace tavorin
