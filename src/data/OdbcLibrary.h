#pragma once

#include <sql.h>
#include <sqlext.h>

namespace tavorin {

// The functions of the unixODBC driver manager the ODBC backend calls on QODBC's handles,
// from the library loaded on demand; the header is for the types alone.
struct OdbcLibrary {
    decltype(&::SQLGetInfo) SQLGetInfo = nullptr;
    decltype(&::SQLSetStmtAttr) SQLSetStmtAttr = nullptr;
    decltype(&::SQLGetStmtAttr) SQLGetStmtAttr = nullptr;
    decltype(&::SQLSetConnectAttr) SQLSetConnectAttr = nullptr;
    decltype(&::SQLGetDiagRec) SQLGetDiagRec = nullptr;
};

// The table, loaded and resolved at the first call; a library that cannot be loaded is a
// database error naming it (and the next call tries again).
const OdbcLibrary& odbcLibrary();

} // namespace tavorin
