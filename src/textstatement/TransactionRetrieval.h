#pragma once

#include "textstatement/StatementWorkspace.h"

namespace tavorin {

class Progress;
struct StatementRequest;

// The most transactions one statement lists: its rows are counted in 16 bits.
constexpr int MaxStatementTransactions = 32767;

// Opens the admission's transactions on context().statementRecordset(), with the procedure
// that the sorting type and the admission kind call for, and leaves the result open. A
// sorting type other than 1 and 4 has no procedure: the build cannot go on, so it stops
// with an error that says so. Rows beyond the first MaxStatementTransactions + 1 are not
// read: such an admission is refused whatever follows.
void SearchStatementTransactions(const StatementRequest& request);

// Reads the open result from its first row to its last into grid6 and Grid1; returns the
// room days counted on the way.
qint16 FillWorkTables(StatementWorkspace& ws, const StatementRequest& request, Progress& progress);

} // namespace tavorin
