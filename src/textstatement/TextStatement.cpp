/*
 * Runs one statement request from patient lookup to output. The rows are read once into grid6 and
 * Grid1, and the recordset is closed before the detailed listing is written; the listing then
 * works from grid6 and the summary from Grid1. Lines gather in a store local to the call, while
 * the tables, totals and page counters live in the caller's workspace. A pending reprint number
 * bypasses all of this and prints the archived statement instead.
 */
#include "textstatement/TextStatement.h"

#include "context/StatementArchive.h"
#include "context/StatementContext.h"
#include "context/StatementRequest.h"
#include "data/Recordset.h"
#include "patient/PatientLookups.h"
#include "reports/ReportOutput.h"
#include "textstatement/DetailedListing.h"
#include "textstatement/LineStore.h"
#include "textstatement/Progress.h"
#include "textstatement/StatementFooter.h"
#include "textstatement/StatementSummary.h"
#include "textstatement/StatementTotals.h"
#include "textstatement/TransactionRetrieval.h"
#include "textstatement/WorkTable.h"
#include "values/ComponentError.h"

#include <utility>

using namespace Qt::StringLiterals;

namespace tavorin {

// BuildTextStatement never calls this, so the line and detail counters carry over between requests
// until a caller resets them.
void ResetPageState(PageState& pageState) {
    pageState.PageNo = 0;
    pageState.PageLines = 0;
    pageState.TotalLines = 0;
    pageState.DetailCount = 0;
    pageState.PageLength = 72;
}

void BuildTextStatement(const StatementRequest& request, StatementWorkspace& ws, Progress& progress,
                        ReportOutput& output) {
    StatementContext& c = context();
    LineStore lines(request);
    forgetAmountToPay();
    requireArchiveProcedures(c.run.reprintNumber != 0);
    if (c.run.reprintNumber != 0) {
        // The number is zeroed before the archive is read, so a reprint that throws is not
        // repeated by the next request.
        const qint64 number = std::exchange(c.run.reprintNumber, 0);
        reprintTextStatement(ws, request, lines, output, readArchivedStatement(number));
        return;
    }
    // A build that failed while its result was open (a column missing from the result, say)
    // left it open; opening it again would fail every later request of the process.
    if (c.statementRecordset().isOpen()) {
        c.statementRecordset().close();
    }
    ws.listingTotals = ListingTotals{u""_s, u""_s, u""_s};
    ws.summaryTotals = SummaryTotals{};
    LoadPatientInformation(request.HospitalNumber, request.AdmissionNumber);
    output.patientKnown(request.AdmissionNumber, c.patientInformation.PatientName);

    ws.grid6.setRows(1);
    ws.grid6.setCols(ListingColumns::Count);
    ws.Grid1.setRows(0);
    ws.Grid1.setCols(SummarySourceColumns::Count);
    ws.pageState.PageNo = 1;
    c.statementRecordset().setCursorLocation(CursorLocation::Client);
    lines.ResetSoaLines();
    if (!request.SummaryOnly) {
        WriteFirstPageHeader(ws, request, lines);
    }

    SearchStatementTransactions(request);
    Recordset& rs = c.statementRecordset();
    const int n = rs.recordCount();
    // The query stops at 32,768 rows, so 32,767 passes and 32,768 stands for that many or more.
    // The close comes first because the throw skips the one further down.
    if (n > MaxStatementTransactions) {
        rs.close();
        throw ComponentError::overflow(
            u"the admission has more than 32,767 transactions; a statement holds at most 32,767"_s);
    }
    if (n > 0) {
        SetProgressRange(progress, 1, n);
    }
    ws.grid6.setRows(0);
    const qint16 roomDays = FillWorkTables(ws, request, progress);
    rs.close();

    // Each work table is let go once its lines are written, before the report reads the
    // lines back: a long statement then never holds both at once.
    if (!request.SummaryOnly) {
        WriteDetailedListing(ws, request, lines, progress);
    }
    ws.grid6.release();
    // True ends the run with the listing alone: no summary is built, and the amount to pay stays
    // cleared.
    if (!request.SummaryOnly && outputAfterListing(ws, request, lines, output)) {
        ws.Grid1.release();
        return;
    }
    BuildSummary(ws, request, lines, progress, roomDays);
    ws.Grid1.release();
    WriteStatementFooter(request, lines);
    outputAfterSummary(ws, request, lines, output);
}

} // namespace tavorin
