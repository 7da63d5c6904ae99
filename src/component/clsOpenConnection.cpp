/*
 * Ties the shared database state to one object's lifetime: construction prepares the shared
 * recordset, a successful logon is recorded in the shared context, and destruction releases the
 * connection.
 */
#include "component/clsOpenConnection.h"

#include "context/StatementContext.h"
#include "data/Recordset.h"

#include "context/OpenDatabase.h"
#include "values/CallNote.h"

using namespace Qt::StringLiterals;

namespace tavorin {

clsOpenConnection::clsOpenConnection(QObject* parent) : QObject(parent) {
    // SearchConsolidatedTransactions opens this same shared recordset without choosing a cursor
    // location itself, so it relies on this setting.
    context().sharedRecordset().setCursorLocation(CursorLocation::Client);
}

clsOpenConnection::~clsOpenConnection() {
    // Runs whether or not a logon through this object ever succeeded.
    context().releaseConnection();
}

bool clsOpenConnection::EstablishedConnection(const QString& ServerName,
                                              const QString& Databasename,
                                              const QString& Password) {
    if (!OpenDatabase(ServerName, Databasename, Password)) {
        // False stays the answer; the object's error number and text say why, so a
        // front-end need not ask the LastConnectionError run setting.
        const QString why = lastConnectionError();
        // Without a reason text the plain sentence is used, which avoids empty parentheses.
        noteCallError(lastConnectionErrorNumber(),
                      why.isEmpty() ? u"Connection to server was not established."_s
                                    : u"Connection to server was not established. "
                                      u"(%1)"_s.arg(why));
        return false;
    }
    // Written only past the early return, so the three logon values come from one successful
    // attempt.
    StatementContext& ctx = context();
    ctx.LogonServer = ServerName;
    ctx.LogonDatabase = Databasename;
    ctx.LogonPassword = Password;
    return true;
}

} // namespace tavorin
