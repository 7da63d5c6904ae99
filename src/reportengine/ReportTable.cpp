/*
 * Runs the stored procedure behind one report table and hands back its rows by column. A table
 * reads through a connection it opened itself or one borrowed from the caller, and setting either
 * drops the other. One of them must be set before rows are read.
 */
#include "reportengine/ReportTable.h"

#include "data/Connection.h"
#include "data/ConnectionText.h"
#include "data/Recordset.h"
#include "data/Statement.h"

using namespace Qt::StringLiterals;

namespace tavorin {

// Scans from the left, so when names differ only in case the first column wins.
int ReportTable::Rows::column(const QString& name) const {
    for (int i = 0; i < columns.size(); ++i) {
        if (columns[i].compare(name, Qt::CaseInsensitive) == 0) {
            return i;
        }
    }
    return -1;
}

ReportTable::ReportTable(const TableDefinition& definition) : m_definition(definition) {}

ReportTable::~ReportTable() = default;

QString ReportTable::connectionText(const QString& odbcDriver, const QString& server,
                                    const QString& database, const QString& user,
                                    const QString& password) {
    QString driver = odbcDriver;
    // A closing brace would end the braced driver value early, so it is doubled: `A}B` goes out as
    // `{A}}B}`.
    driver.replace(u"}"_s, u"}}"_s);
    // The single multi-argument call fills all places in one pass, so a password containing `%2`
    // stays as typed.
    return u"Driver={%1};Server=%2;Database=%3;UID=%4;PWD=%5;"_s.arg(
        driver, ConnectionText::quote(server), ConnectionText::quote(database),
        ConnectionText::quote(user), ConnectionText::quote(password));
}

void ReportTable::logOn(const QString& server, const QString& database, const QString& user,
                        const QString& password, const QString& odbcDriver) {
    auto connection = std::make_unique<Connection>();
    connection->setCommandTimeout(120);
    connection->open(connectionText(odbcDriver, server, database, user, password));
    if (!database.isEmpty()) {
        connection->setDefaultDatabase(database);
    }
    // Members change only after the open succeeds; if it throws, the table keeps the connection it
    // had.
    m_connection = std::move(connection);
    m_shared = nullptr;
    m_sharedLogon.clear();
}

void ReportTable::shareConnection(Connection& connection, const QString& server,
                                  const QString& database, const QString& user,
                                  const QString& password, const QString& odbcDriver) {
    // `read` prefers the table's own connection, so it must go for the shared one to be used.
    m_connection.reset();
    // Borrowed, not owned: the connection object must outlive its use here, even when closed,
    // since `read` asks it whether it is open.
    m_shared = &connection;
    m_sharedLogon = {server, database, user, password, odbcDriver};
}

ReportTable::Rows ReportTable::read(const QVariantList& arguments) {
    if (!m_connection && m_shared && !m_shared->isOpen()) {
        // `logOn` takes references to these strings and clears `m_sharedLogon`, so the copy keeps
        // them alive during the call.
        const QStringList logon = m_sharedLogon;
        logOn(logon[0], logon[1], logon[2], logon[3], logon[4]);
    }
    Connection& connection = m_connection ? *m_connection : *m_shared;
    Recordset recordset;
    recordset.setCursorLocation(CursorLocation::Client);
    // A template names any procedure it likes; a report reads, and never changes what the
    // clerk or the hospital keeps.
    recordset.openToRead(
        Statement::procedure(m_definition.database, m_definition.procedure, arguments), connection);
    Rows result;
    // Fills just the base part, as `Rows` adds a lookup but no data.
    static_cast<ColumnRows&>(result) = recordset.takeRows();
    return result;
}

} // namespace tavorin
