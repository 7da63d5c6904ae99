/*
 * Looks up the unixODBC functions by name on first use and keeps them in one shared table, which
 * odbcLibrary() returns.
 */
#include "data/OdbcLibrary.h"

#include "data/ClientLibrary.h"

using namespace Qt::StringLiterals;

namespace tavorin {

namespace {

OdbcLibrary loadOdbcLibrary() {
    const ClientLibrary library("libodbc.so.2", u"ODBC driver manager"_s, u"ODBC"_s);
    OdbcLibrary table;
    // The string picks the symbol and the member gives its type, so the two must name the same
    // function.
    library.resolve(table.SQLGetInfo, "SQLGetInfo");
    library.resolve(table.SQLSetStmtAttr, "SQLSetStmtAttr");
    library.resolve(table.SQLGetStmtAttr, "SQLGetStmtAttr");
    library.resolve(table.SQLSetConnectAttr, "SQLSetConnectAttr");
    library.resolve(table.SQLGetDiagRec, "SQLGetDiagRec");
    return table;
}

} // namespace

const OdbcLibrary& odbcLibrary() {
    static const OdbcLibrary table = loadOdbcLibrary();
    return table;
}

} // namespace tavorin
