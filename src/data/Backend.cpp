#include "data/Backend.h"

#include "data/OdbcBackend.h"
#include "data/PostgresBackend.h"
#include "data/ServerName.h"
#include "data/SqliteBackend.h"
#include "data/WriteRefused.h"
#include "values/ComponentError.h"
#include "values/Values.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTime>
#include <atomic>
#include <vector>

using namespace Qt::StringLiterals;

namespace tavorin {

namespace {
std::atomic<int> nextConnection{1};
}

// The counter's address is in the name: a program that links the data layer and loads the
// component, which has its own copy, holds connections of both in Qt's one registry.
Backend::Backend(const QString& driver)
    : m_connectionName(
          u"tavorin-data-%1-%2"_s.arg(reinterpret_cast<quintptr>(&nextConnection), 0, 16)
              .arg(nextConnection++)),
      m_database(QSqlDatabase::addDatabase(driver, m_connectionName)) {}

Backend::~Backend() {
    m_prepared.clear();
    if (m_database.isOpen()) {
        m_database.close();
    }
    // Our handle goes first: Qt would take the registry's last one for a handle in use.
    m_database = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connectionName);
}

std::unique_ptr<Backend> Backend::create(const ConnectionText& text) {
    switch (serverKind(text.valueOr(u"Server"_s))) {
    case ServerKind::Embedded:
        return std::make_unique<SqliteBackend>();
    case ServerKind::Postgres:
        return std::make_unique<PostgresBackend>();
    case ServerKind::Odbc:
        break;
    }
    return std::make_unique<OdbcBackend>();
}

QSqlDatabase Backend::database() const {
    return m_database;
}

bool Backend::isOpen() const {
    return database().isOpen();
}

void Backend::close() {
    m_prepared.clear();
    QSqlDatabase db = database();
    if (db.isOpen()) {
        db.close();
    }
}

QString Backend::scrub(const QString& text) {
    return ConnectionText::maskPasswords(text);
}

QString Backend::driverText(const QSqlError& error) {
    QString text = error.databaseText();
    if (!error.driverText().isEmpty() && !text.contains(error.driverText())) {
        text = text.isEmpty() ? error.driverText() : error.driverText() + u": "_s + text;
    }
    return text;
}

void Backend::fail(const QString& what, const QSqlError& error) const {
    fail(what, driverText(error));
}

void Backend::fail(const QString& what, const QString& driverText) const {
    const QString text =
        driverText.trimmed().isEmpty() ? what : u"%1: %2"_s.arg(what, driverText.trimmed());
    throw ComponentError(ComponentError::Database, scrub(text), kindName());
}

RowSet Backend::runAsOneTransaction(qsizetype count, const StatementSource& statementAt,
                                    bool readLast, const FollowUp& then) {
    QSqlDatabase db = database();
    if (!db.transaction()) {
        fail(u"Starting a transaction failed"_s, db.lastError());
    }
    RowSet last;
    try {
        last = runEach(count, statementAt, readLast, then);
    } catch (...) {
        db.rollback();
        throw;
    }
    if (!db.commit()) {
        const QSqlError error = db.lastError();
        db.rollback();
        fail(u"Committing a transaction failed"_s, error);
    }
    return last;
}

RowSet Backend::runEach(qsizetype count, const StatementSource& statementAt, bool readLast,
                        const FollowUp& then) {
    RowSet last;
    for (qsizetype i = 0; i < count; ++i) {
        last = run(statementAt(i), (readLast || then) && i + 1 == count);
    }
    if (then) {
        last = run(then(last), readLast);
    }
    return last;
}

void Backend::refuseWrite(const Statement& statement, const QString& driverText) const {
    const QString what = statement.displayName();
    QString text = u"%1 tried to change the database in a read that may only read"_s.arg(what);
    if (!driverText.trimmed().isEmpty()) {
        text += u": "_s + driverText.trimmed();
    }
    throw WriteRefused(what, scrub(driverText.trimmed()), scrub(text), kindName());
}

ColumnRows columnRowsOf(RowSet rows) {
    ColumnRows out;
    out.columns = std::move(rows.columns);
    const qsizetype width = out.columns.size();
    out.values.assign(std::size_t(width), QVector<QVariant>(1));
    // Each column gets one value a row: its room is taken once, not grown as it fills.
    for (QVector<QVariant>& values : out.values) {
        values.reserve(rows.rows.size() + 1);
    }
    out.cells.reserve(std::size_t(rows.rows.size() * width));
    for (QVariantList& row : rows.rows) {
        for (qsizetype c = 0; c < width; ++c) {
            QVector<QVariant>& values = out.values[std::size_t(c)];
            if (c >= row.size() || !row[c].isValid()) {
                out.cells.push_back(0);
                continue;
            }
            values.push_back(std::move(row[c]));
            out.cells.push_back(quint32(values.size() - 1));
        }
        row = QVariantList();
    }
    return out;
}

ColumnRows Backend::readColumns(const Statement& statement, bool readOnly) {
    RowSet rows = readOnly ? runReadOnly(statement) : run(statement, true);
    // A driver that reads the whole result still gives no row past the limit.
    if (statement.rowLimit >= 0 && rows.rows.size() > statement.rowLimit) {
        rows.rows.resize(statement.rowLimit);
    }
    return columnRowsOf(std::move(rows));
}

RowSet Backend::runCallsAsOneTransaction(qsizetype count, CallSource& calls, bool readLast,
                                         const FollowUp& then) {
    return runAsOneTransaction(
        count, [&](qsizetype i) { return calls.statementAt(i); }, readLast, then);
}

RowSet Backend::runReadOnly(const Statement& statement) {
    RowSet rows;
    inReadOnlyTransaction(statement, [&] { rows = run(statement, true); });
    return rows;
}

void Backend::inReadOnlyTransaction(const Statement& statement, const std::function<void()>& read) {
    QSqlDatabase db = database();
    if (!db.transaction()) {
        fail(u"Starting a read-only transaction failed"_s, db.lastError());
    }
    const bool postgres = dialect().flavor() == Dialect::Flavor::PostgreSql;
    try {
        if (postgres) {
            // Not prepared: the server prepares only statements that touch rows.
            QSqlQuery readOnly(db);
            if (!readOnly.exec(u"SET TRANSACTION READ ONLY"_s)) {
                fail(u"Making the transaction read-only failed"_s, readOnly.lastError());
            }
        }
        m_lastErrorCode.clear();
        read();
    } catch (const ComponentError& error) {
        const QString code = m_lastErrorCode;
        db.rollback();
        // read_only_sql_transaction; the words for a driver that hands no state on.
        if (postgres && (code == QLatin1String("25006") ||
                         error.description().contains(QLatin1String("read-only transaction")))) {
            refuseWrite(statement, error.description());
        }
        throw;
    } catch (...) {
        db.rollback();
        throw;
    }
    // Rolled back, never committed: on a server without read-only transactions whatever
    // the statement changed goes with it.
    if (!db.rollback()) {
        fail(u"Ending a read-only transaction failed"_s, db.lastError());
    }
}

bool Backend::hasProcedure(const QString& database, const QString& name) {
    const Dialect::Probe probe = dialect().procedureProbe(database, name);
    const RowSet rows =
        runPrepared(probe.sql, probe.params, true,
                    u"Looking for %1..%2"_s.arg(Dialect::canonicalDatabase(database), name));
    return !rows.rows.isEmpty() && !rows.rows.front().isEmpty() &&
           rows.rows.front().front().toInt() == 1;
}

bool Backend::tryLock(const QString& name) {
    const RowSet rows = runPrepared(dialect().tryLockCall(), {dialect().lockKey(name)}, true,
                                    u"Taking the lock \"%1\""_s.arg(name));
    return !rows.rows.isEmpty() && !rows.rows.front().isEmpty() &&
           rows.rows.front().front().toInt() == 1;
}

void Backend::unlock(const QString& name) {
    runPrepared(dialect().unlockCall(), {dialect().lockKey(name)}, false,
                u"Giving back the lock \"%1\""_s.arg(name));
}

void Backend::prepared(QSqlQuery&) {}

void Backend::forgetPrepared() {
    m_prepared.clear();
}

QVariant Backend::columnValue(const QVariant& value) {
    if (value.isNull()) {
        return QVariant();
    }
    switch (value.typeId()) {
    case QMetaType::QDate:
        return value.toDate().toString(u"yyyy-MM-dd"_s);
    case QMetaType::QTime:
        return value.toTime().toString(u"HH:mm:ss"_s);
    case QMetaType::QDateTime: {
        // A server value with a zone is shown in the component's own local time, as a
        // server date without one already is.
        QDateTime dt = value.toDateTime();
        if (dt.timeSpec() != Qt::LocalTime) {
            dt = dt.toLocalTime();
        }
        return dt.toString(DateTimeMask);
    }
    case QMetaType::Float:
        return double(value.toFloat());
    default:
        return value;
    }
}

QVariant Backend::boundValue(const QVariant& value) const {
    switch (value.typeId()) {
    case QMetaType::QString:
        // The component's texts are never null; the server drivers would send a null
        // QString as NULL where the embedded database stores an empty text.
        return value.toString().isNull() ? QVariant(QString(QLatin1String(""))) : value;
    case QMetaType::QDateTime: {
        // Qt's PostgreSQL driver sends the instant converted to UTC, and the server reads
        // it back in its own session zone: a cut-off could move by hours. The component
        // means the wall-clock time, as the embedded database stores it. (SQL Server gets
        // the typed value: the ODBC driver sends its fields as they are, and a text would
        // be read by the login's date format.)
        const QDateTime dt = value.toDateTime();
        if (!dt.isValid()) {
            return QVariant();
        }
        if (m_dialect.flavor() == Dialect::Flavor::PostgreSql) {
            return dt.toString(DateTimeMask);
        }
        return value;
    }
    default:
        return value;
    }
}

RowSet Backend::runPrepared(const QString& sql, const QVariantList& params, bool readRows,
                            const QString& what) {
    auto it = m_prepared.find(sql);
    if (it == m_prepared.end()) {
        auto query = std::make_unique<QSqlQuery>(database());
        query->setForwardOnly(true);
        query->setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
        if (!query->prepare(sql)) {
            fail(u"%1 could not be prepared"_s.arg(what), query->lastError());
        }
        prepared(*query);
        it = m_prepared.emplace(sql, std::move(query)).first;
    }
    QSqlQuery& query = *it->second;
    for (int i = 0; i < params.size(); ++i) {
        query.bindValue(i, boundValue(params[i]));
    }
    if (!query.exec()) {
        const QSqlError error = query.lastError();
        m_lastErrorCode = error.nativeErrorCode();
        // A statement that failed may have left the session's prepared plan unusable
        // (a dropped connection, a changed schema): prepare it afresh next time.
        m_prepared.erase(it);
        fail(u"%1 failed"_s.arg(what), error);
    }
    RowSet result;
    // A server procedure that changes rows before it selects may first hand back the
    // counts of those changes; its row set is the first result that has columns.
    while (readRows && !query.isSelect() && query.nextResult()) {
    }
    if (readRows && query.isSelect()) {
        const QSqlRecord record = query.record();
        // Drivers that hand a numeric over as its text still mean a number.
        std::vector<bool> numeric;
        for (int c = 0; c < record.count(); ++c) {
            result.columns << record.fieldName(c);
            numeric.push_back(record.field(c).metaType().id() == QMetaType::Double);
        }
        while (query.next()) {
            QVariantList row;
            row.reserve(record.count());
            for (int c = 0; c < record.count(); ++c) {
                QVariant v = query.value(c);
                if (numeric[std::size_t(c)] && !v.isNull() && v.typeId() == QMetaType::QString) {
                    bool ok = false;
                    const double d = v.toString().toDouble(&ok);
                    if (ok) {
                        v = d;
                    }
                }
                row << columnValue(v);
            }
            result.rows << row;
        }
        if (query.lastError().isValid()) {
            const QSqlError error = query.lastError();
            m_lastErrorCode = error.nativeErrorCode();
            query.finish();
            fail(u"%1 failed while reading rows"_s.arg(what), error);
        }
    }
    query.finish();
    return result;
}

} // namespace tavorin
