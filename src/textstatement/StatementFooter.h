#pragma once

namespace tavorin {

class LineStore;
class ReportOutput;
struct StatementRequest;
struct StatementWorkspace;
struct ArchivedStatement;

// The bill footer of the admission and the certification lines.
void WriteStatementFooter(const StatementRequest& request, LineStore& lines);

// After the TOTAL DUE TO HOSPITAL line: returns true when the request has ended (sorting
// type 4 or detailed-only), false when the build goes on with the summary.
bool outputAfterListing(StatementWorkspace& ws, const StatementRequest& request, LineStore& lines,
                        ReportOutput& output);

// After the footer: the summary template, viewed or printed; the request ends.
void outputAfterSummary(StatementWorkspace& ws, const StatementRequest& request, LineStore& lines,
                        ReportOutput& output);

// Clears the one-shot output flags and the page state.
void endStatementRequest(StatementWorkspace& ws, ReportOutput& output);

// Shows or prints a kept statement's lines through its own template and caption, exactly as
// they were issued, on the request's user's line store; no new archive entry is kept.
void reprintTextStatement(StatementWorkspace& ws, const StatementRequest& request, LineStore& lines,
                          ReportOutput& output, const ArchivedStatement& kept);

} // namespace tavorin
