#include "component/clsOpenConnection.h"

#include "component/StatementContext.h"
#include "data/Recordset.h"

#if __has_include("component/OpenDatabase.h")
#include "component/OpenDatabase.h"
#define TAVORIN_HAS_OPEN_DATABASE 1
#else
#include "values/ComponentError.h"
#endif

namespace tavorin {

clsOpenConnection::clsOpenConnection(QObject* parent) : QObject(parent) {
    context().sharedRecordset().setCursorLocation(data::CursorLocation::Client);
}

clsOpenConnection::~clsOpenConnection() {
    context().releaseConnection();
}

bool clsOpenConnection::EstablishedConnection(const QString& ServerName,
                                              const QString& Databasename,
                                              const QString& Password) {
#ifdef TAVORIN_HAS_OPEN_DATABASE
    if (!OpenDatabase(ServerName, Databasename, Password)) {
        return false;
    }
    StatementContext& ctx = context();
    ctx.LogonServer = ServerName;
    ctx.LogonDatabase = Databasename;
    ctx.LogonPassword = Password;
    return true;
#else
    Q_UNUSED(ServerName);
    Q_UNUSED(Databasename);
    Q_UNUSED(Password);
    throw ComponentError(ComponentError::DataAccess,
                         QStringLiteral("The database connection is not part of this build"));
#endif
}

} // namespace tavorin
