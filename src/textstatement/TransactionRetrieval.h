#pragma once

#include "textstatement/StatementWorkspace.h"

namespace tavorin {

class Progress;

// Opens the admission's transactions on context().statementRecordset(), with the procedure
// that the sorting type and the admission kind call for, and leaves the result open. A
// sorting type other than 1 and 4 has no procedure: the build cannot go on, so it stops
// with an error that says so.
void SearchStatementTransactions();

// Reads the open result from its first row to its last into grid6 and Grid1; returns the
// room days counted on the way.
qint16 FillWorkTables(StatementWorkspace& ws, Progress& progress);

} // namespace tavorin
