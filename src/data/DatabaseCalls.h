#pragma once

#include <QString>

namespace tavorin {

// Every call that reaches a database passes here first: it is counted, and the fault
// switch of failNthDatabaseCall makes the chosen one fail with a database error.
void countDatabaseCall(const QString& what);

} // namespace tavorin
