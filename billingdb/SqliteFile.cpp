/*
 * Wraps one named Qt connection to an SQLite file, from the constructor that opens it to the
 * destructor that removes it. The object keeps just the connection's name, and each method looks
 * the handle up again.
 */
#include "SqliteFile.h"

#include "values/ComponentError.h"

#include <QAtomicInt>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace tavorin {

namespace {

QString uniqueConnectionName() {
    static QAtomicInt counter;
    return u"tavorin-billingdb-%1"_s.arg(counter.fetchAndAddRelaxed(1));
}

} // namespace

SqliteFile::SqliteFile(const QString& path, bool mustExist)
    : m_name(uniqueConnectionName()), m_where(QFileInfo(path).fileName()) {
    // SQLite creates a missing file on opening, so this has to be tested beforehand.
    if (mustExist && !QFileInfo::exists(path)) {
        throw ComponentError(ComponentError::Application, u"No database file %1"_s.arg(path),
                             u"billingdb"_s);
    }
    QString error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, m_name);
        db.setDatabaseName(path);
        if (!db.open()) {
            error = db.lastError().text();
        }
    }
    // The destructor does not run when a constructor throws, so the connection is removed here,
    // after the block above has released its handle.
    if (!error.isEmpty()) {
        QSqlDatabase::removeDatabase(m_name);
        throw ComponentError(ComponentError::Database, u"Cannot open %1: %2"_s.arg(path, error),
                             u"billingdb"_s);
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

QSqlDatabase SqliteFile::db() const {
    return QSqlDatabase::database(m_name, false);
}

void SqliteFile::run(const QString& sql) {
    QSqlDatabase d = db();
    QSqlQuery q(d);
    if (!q.exec(sql)) {
        throw ComponentError(ComponentError::Database,
                             u"%1: %2: %3"_s.arg(m_where, sql, q.lastError().text()),
                             u"billingdb"_s);
    }
}

void SqliteFile::useWriteAheadLog() {
    QSqlDatabase d = db();
    QSqlQuery q(d);
    if (!q.exec(u"PRAGMA journal_mode=WAL"_s) || !q.next() ||
        q.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0) {
        throw ComponentError(ComponentError::Database,
                             u"%1: the write-ahead log could not be switched on: %2"_s.arg(
                                 m_where, q.lastError().text()),
                             u"billingdb"_s);
    }
}

void SqliteFile::begin() {
    run(u"BEGIN"_s);
}

void SqliteFile::commit() {
    run(u"COMMIT"_s);
}

// Unlike begin and commit this ignores a failure, so it does not throw when no transaction is open
// or while another error is being handled.
void SqliteFile::rollback() {
    QSqlDatabase d = db();
    QSqlQuery(d).exec(u"ROLLBACK"_s);
}

} // namespace tavorin
