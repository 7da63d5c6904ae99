#include "data/OdbcBackend.h"

#include "data/OdbcLibrary.h"
#include "values/ComponentError.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlResult>

using namespace Qt::StringLiterals;

namespace tavorin {

namespace {

SQLHANDLE handleOf(const QVariant& v) {
    // QODBC hands its handles over as void* (SQLHANDLE's own type).
    if (!v.isValid() ||
        (qstrcmp(v.typeName(), "SQLHANDLE") != 0 && qstrcmp(v.typeName(), "void*") != 0)) {
        return nullptr;
    }
    return *static_cast<const SQLHANDLE*>(v.constData());
}

// QODBC passes a name that holds "DRIVER=" or "SERVER=" to the driver manager as it is, and
// puts "DSN=" before any other: a data source's text must reach it without its own "DSN=".
QString qodbcName(const QString& connectionText) {
    const bool passedAsIs =
        connectionText.contains(QLatin1String("DRIVER="), Qt::CaseInsensitive) ||
        connectionText.contains(QLatin1String("SERVER="), Qt::CaseInsensitive);
    if (!passedAsIs && connectionText.startsWith(QLatin1String("DSN="), Qt::CaseInsensitive)) {
        return connectionText.mid(4);
    }
    return connectionText;
}

} // namespace

OdbcBackend::OdbcBackend() : Backend(u"QODBC"_s) {
    setDialect(Dialect(Dialect::Flavor::SqlServer));
}

void* OdbcBackend::connectionHandle() const {
    return handleOf(database().driver()->handle());
}

void OdbcBackend::open(const ConnectionText& text) {
    // The driver manager the session's handles are set through, loaded by the first ODBC
    // session.
    odbcLibrary();
    m_text = text;
    connectWith(text.original());
}

void OdbcBackend::connectWith(const QString& connectionText) {
    forgetPrepared();
    QSqlDatabase db = database();
    if (db.isOpen()) {
        db.close();
    }
    db.setDatabaseName(qodbcName(connectionText));
    const bool ok = db.open();
    // The driver keeps the text; nothing of it must outlive the attempt.
    db.setDatabaseName(QString());
    if (!ok) {
        failToConnect(db.lastError());
    }
    m_dbmsName.clear();
    if (SQLHANDLE hdbc = connectionHandle()) {
        SQLCHAR name[256] = {};
        SQLSMALLINT length = 0;
        if (SQL_SUCCEEDED(
                odbcLibrary().SQLGetInfo(hdbc, SQL_DBMS_NAME, name, sizeof name, &length))) {
            m_dbmsName = QString::fromUtf8(reinterpret_cast<const char*>(name));
        }
    }
    setDialect(Dialect(m_dbmsName.contains(u"PostgreSQL"_s, Qt::CaseInsensitive)
                           ? Dialect::Flavor::PostgreSql
                           : Dialect::Flavor::SqlServer));
    applySessionTimeout();
}

void OdbcBackend::failToConnect(const QSqlError& error) const {
    const QString said = error.databaseText() + QLatin1Char(' ') + error.driverText();
    QString hint;
    const QString driver = m_text.valueOr(u"Driver"_s);
    const QString dsn = m_text.valueOr(u"DSN"_s);
    // The driver manager's own words for the two set-up mistakes an administrator makes;
    // what to do about them is not in its text.
    if (said.contains(QLatin1String("Can't open lib"), Qt::CaseInsensitive)) {
        hint = dsn.isEmpty() ? u" (no ODBC driver \"%1\" is registered with unixODBC: "
                               u"register one under that name in /etc/odbcinst.ini, e.g. "
                               u"FreeTDS, or set OdbcDriver to a name that "
                               u"\"odbcinst -q -d\" lists)"_s.arg(driver)
                             : u" (the driver of data source \"%1\" in odbc.ini is not "
                               u"registered with unixODBC: \"odbcinst -q -d\" lists those "
                               u"that are)"_s.arg(dsn);
    } else if (!dsn.isEmpty() &&
               said.contains(QLatin1String("Data source name not found"), Qt::CaseInsensitive)) {
        hint = u" (no data source \"%1\" in odbc.ini: \"odbcinst -q -s\" lists "
               u"those that are)"_s.arg(dsn);
    }
    fail(u"Connection through the ODBC driver failed"_s, driverText(error).trimmed() + hint);
}

void OdbcBackend::applySessionTimeout() {
    // The statement attribute covers every statement; a PostgreSQL session also gets the
    // server-side limit, which holds whatever the driver does with the attribute.
    if (dialect().flavor() == Dialect::Flavor::PostgreSql) {
        runPrepared(u"SELECT set_config('statement_timeout', ?, false)"_s,
                    {QString::number(qint64(m_timeoutSeconds) * 1000)}, false,
                    u"Setting the statement time-out"_s);
    }
}

void OdbcBackend::prepared(QSqlQuery& query) {
    SQLHANDLE hstmt = handleOf(query.result()->handle());
    if (!hstmt) {
        return;
    }
    const SQLRETURN rc = odbcLibrary().SQLSetStmtAttr(
        hstmt, SQL_ATTR_QUERY_TIMEOUT,
        reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(m_timeoutSeconds)), SQL_IS_UINTEGER);
    if (!SQL_SUCCEEDED(rc)) {
        fail(u"Setting the statement time-out failed"_s, QString());
    }
}

void OdbcBackend::setCommandTimeout(int seconds) {
    m_timeoutSeconds = seconds > 0 ? seconds : 0;
    if (isOpen()) {
        forgetPrepared(); // each statement takes the new limit when it is prepared again
        applySessionTimeout();
    }
}

int OdbcBackend::timeoutInEffect() {
    QSqlQuery query(database());
    if (!query.prepare(u"SELECT 1"_s)) {
        fail(u"Reading the time-out failed"_s, query.lastError());
    }
    prepared(query);
    if (!query.exec()) {
        fail(u"Reading the time-out failed"_s, query.lastError());
    }
    SQLHANDLE hstmt = handleOf(query.result()->handle());
    SQLULEN value = 0;
    if (!hstmt || !SQL_SUCCEEDED(odbcLibrary().SQLGetStmtAttr(hstmt, SQL_ATTR_QUERY_TIMEOUT, &value,
                                                              SQL_IS_UINTEGER, nullptr))) {
        fail(u"Reading the time-out failed"_s, QString());
    }
    return int(value);
}

void OdbcBackend::setDefaultDatabase(const QString& name) {
    if (dialect().flavor() == Dialect::Flavor::PostgreSql) {
        // A PostgreSQL session cannot change database: connect again with the name.
        ConnectionText text = m_text;
        text.set(u"Database"_s, name);
        try {
            connectWith(text.toString());
        } catch (const ComponentError&) {
            try {
                connectWith(m_text.toString());
            } catch (const ComponentError&) {
            }
            throw;
        }
        m_text = text;
        return;
    }
    // The catalog is a connection attribute: the name never becomes SQL text.
    SQLHANDLE hdbc = connectionHandle();
    QByteArray catalog = name.toUtf8();
    if (!hdbc) {
        fail(u"Cannot open database \"%1\""_s.arg(name), QString());
    }
    if (!SQL_SUCCEEDED(odbcLibrary().SQLSetConnectAttr(
            hdbc, SQL_ATTR_CURRENT_CATALOG, catalog.data(), SQLINTEGER(catalog.size())))) {
        SQLCHAR state[6] = {};
        SQLCHAR message[512] = {};
        SQLINTEGER nativeError = 0;
        SQLSMALLINT length = 0;
        QString driverText;
        if (SQL_SUCCEEDED(odbcLibrary().SQLGetDiagRec(SQL_HANDLE_DBC, hdbc, 1, state, &nativeError,
                                                      message, sizeof message, &length))) {
            driverText = QString::fromUtf8(reinterpret_cast<const char*>(message));
        }
        fail(u"Cannot open database \"%1\""_s.arg(name), driverText);
    }
}

RowSet OdbcBackend::run(const Statement& statement, bool readRows) {
    const QString sql = statement.kind == Statement::Kind::Procedure
                            ? dialect().procedureCall(statement, !readRows)
                            : dialect().tableRead(statement.kind);
    return runPrepared(sql, statement.params, readRows, statement.displayName());
}

} // namespace tavorin
