/*
 * Puts the component's shared connection on a fresh reference database and releases it again at
 * the end, so tests can call the component directly.
 */
#include "support/FixtureDatabase.h"

#include "context/StatementContext.h"
#include "data/Connection.h"
#include "data/Recordset.h"

namespace tavorin::testing {

FixtureDatabase::FixtureDatabase(BackendKind backend) : TestDatabase(backend, Contents::Reference) {
    if (!skipReason().isEmpty()) {
        return;
    }
    StatementContext& ctx = context();
    // The context is shared, so a connection left by earlier work is dropped before this one
    // opens.
    ctx.releaseConnection();
    Connection& connection = ctx.sharedConnection();
    connection.open(connectionText());
    connection.setCommandTimeout(120);
    connection.setDefaultDatabase(defaultDatabase());
    ctx.sharedRecordset().setCursorLocation(CursorLocation::Client);
    if (backend == BackendKind::Sqlite) {
        ctx.LogonServer = serverName();
        ctx.LogonDatabase = defaultDatabase();
        ctx.LogonPassword = QString();
    }
}

FixtureDatabase::~FixtureDatabase() {
    context().releaseConnection();
}

} // namespace tavorin::testing
