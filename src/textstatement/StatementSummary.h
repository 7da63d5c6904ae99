#pragma once

#include "textstatement/StatementWorkspace.h"

#include <QStringList>

namespace tavorin {

class LineStore;
class Progress;
struct StatementRequest;

void ResetSummaryTables(StatementWorkspace& ws);

// Sorts Grid1's rows into the summary tables and the running totals.
void classifySummaryRows(StatementWorkspace& ws);

// Groups a sorted summary table on column 0: a group's first row gets the group's net
// (column 2 minus column 3 of its members) in column 2, its other rows "$$" in column 0.
void groupSummaryTable(WorkTable& table, Progress& progress);

// The 15 summary header lines (80 wide) for the current page.
QStringList summaryHeaderLines(const StatementWorkspace& ws, const StatementRequest& request);
void WriteSummaryHeader(StatementWorkspace& ws, const StatementRequest& request, LineStore& lines);

// The summary from Grid1 to the pay-or-claim line.
void BuildSummary(StatementWorkspace& ws, const StatementRequest& request, LineStore& lines,
                  Progress& progress, qint16 roomDays);

} // namespace tavorin
