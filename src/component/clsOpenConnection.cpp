/*
 * Ties the shared database connection to the lifetime of one object: EstablishedConnection opens
 * it and notes the logon values in the shared context, and the destructor releases it.
 */
#include "component/clsOpenConnection.h"

#include "context/StatementContext.h"
#include "data/Recordset.h"

#include "context/OpenDatabase.h"

namespace tavorin {

clsOpenConnection::clsOpenConnection(QObject* parent) : QObject(parent) {
    // Set here so that it is in place before this object can open a connection.
    context().sharedRecordset().setCursorLocation(CursorLocation::Client);
}

clsOpenConnection::~clsOpenConnection() {
    context().releaseConnection();
}

bool clsOpenConnection::EstablishedConnection(const QString& ServerName,
                                              const QString& Databasename,
                                              const QString& Password) {
    if (!OpenDatabase(ServerName, Databasename, Password)) {
        return false;
    }
    StatementContext& ctx = context();
    ctx.LogonServer = ServerName;
    ctx.LogonDatabase = Databasename;
    ctx.LogonPassword = Password;
    return true;
}

} // namespace tavorin
