/*
 * Fills a table of libpq function pointers at run time, so the rest of the program calls
 * PostgreSQL's client library through libpq() instead of linking to it. The first call opens the
 * library and resolves each entry by name; later calls return the same table.
 */
#include "data/Libpq.h"

#include "data/ClientLibrary.h"

using namespace Qt::StringLiterals;

namespace tavorin {

namespace {

// Every member of Libpq needs its own resolve line here: the members start as nullptr, so one that
// is left out compiles but crashes when it is called through the table.
Libpq loadLibpq() {
    const ClientLibrary library("libpq.so.5", u"PostgreSQL client library"_s, u"PostgreSQL"_s);
    Libpq table;
    library.resolve(table.PQclear, "PQclear");
    library.resolve(table.PQenterPipelineMode, "PQenterPipelineMode");
    library.resolve(table.PQerrorMessage, "PQerrorMessage");
    library.resolve(table.PQexec, "PQexec");
    library.resolve(table.PQexitPipelineMode, "PQexitPipelineMode");
    library.resolve(table.PQfname, "PQfname");
    library.resolve(table.PQfreemem, "PQfreemem");
    library.resolve(table.PQftype, "PQftype");
    library.resolve(table.PQgetResult, "PQgetResult");
    library.resolve(table.PQgetisnull, "PQgetisnull");
    library.resolve(table.PQgetlength, "PQgetlength");
    library.resolve(table.PQgetvalue, "PQgetvalue");
    library.resolve(table.PQnfields, "PQnfields");
    library.resolve(table.PQntuples, "PQntuples");
    library.resolve(table.PQparameterStatus, "PQparameterStatus");
    library.resolve(table.PQpipelineStatus, "PQpipelineStatus");
    library.resolve(table.PQpipelineSync, "PQpipelineSync");
    library.resolve(table.PQresultErrorField, "PQresultErrorField");
    library.resolve(table.PQresultErrorMessage, "PQresultErrorMessage");
    library.resolve(table.PQresultStatus, "PQresultStatus");
    library.resolve(table.PQsendPrepare, "PQsendPrepare");
    library.resolve(table.PQsendQuery, "PQsendQuery");
    library.resolve(table.PQsendQueryParams, "PQsendQueryParams");
    library.resolve(table.PQsendQueryPrepared, "PQsendQueryPrepared");
    library.resolve(table.PQstatus, "PQstatus");
    library.resolve(table.PQtransactionStatus, "PQtransactionStatus");
    library.resolve(table.PQunescapeBytea, "PQunescapeBytea");
    library.resolve(table.PQsetSingleRowMode, "PQsetSingleRowMode");
    library.resolve(table.PQfnumber, "PQfnumber");
    return table;
}

} // namespace

const Libpq& libpq() {
    // C++ runs this initializer once even when threads race to it. If loading throws, the static
    // stays uninitialized, which is why a later call starts the load again.
    static const Libpq table = loadLibpq();
    return table;
}

} // namespace tavorin
