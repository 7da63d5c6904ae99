#pragma once

#include <QString>

namespace tavorin {

// Every call that reaches a database passes here first, through hooks::databaseCall(): a
// function installed there can make the call fail before it reaches the database.
void countDatabaseCall(const QString& what);
// The same for a statement, named only when it is the one made to fail: a phase makes tens
// of thousands of calls.
struct Statement;
void countDatabaseCall(const Statement& statement);

} // namespace tavorin
