#include "textstatement/TextStatement.h"

#include "context/StatementArchive.h"
#include "context/StatementContext.h"
#include "data/Recordset.h"
#include "patient/PatientLookups.h"
#include "textstatement/DetailedListing.h"
#include "textstatement/LineStore.h"
#include "textstatement/Progress.h"
#include "textstatement/StatementFooter.h"
#include "textstatement/StatementOutput.h"
#include "textstatement/StatementSummary.h"
#include "textstatement/StatementTotals.h"
#include "textstatement/TransactionRetrieval.h"
#include "textstatement/WorkTable.h"
#include "values/ComponentError.h"

#include <utility>

namespace tavorin {

void ResetPageState(PageState& pageState) {
    pageState.PageNo = 0;
    pageState.PageLines = 0;
    pageState.TotalLines = 0;
    pageState.DetailCount = 0;
    pageState.PageLength = 72;
}

namespace {

// Whatever way the build ends, lines it did not show are not left for the next one, and
// the next build for the user may go on.
struct LinesReleased {
    LinesReleased() = default;
    LinesReleased(const LinesReleased&) = delete;
    LinesReleased& operator=(const LinesReleased&) = delete;
    ~LinesReleased() { ReleaseSoaLines(); }
};

} // namespace

void BuildTextStatement(StatementWorkspace& ws, Progress& progress, StatementOutput& output) {
    StatementContext& c = context();
    const LinesReleased released;
    ForgetAmountToPay();
    RequireArchiveProcedures(c.run.reprintNumber != 0);
    if (c.run.reprintNumber != 0) {
        const qint64 number = std::exchange(c.run.reprintNumber, 0);
        ReprintTextStatement(ws, output, ReadArchivedStatement(number));
        return;
    }
    // A build that failed while its result was open (a column missing from the result, say)
    // left it open; opening it again would fail every later request of the process.
    if (c.statementRecordset().isOpen())
        c.statementRecordset().close();
    ws.listingTotals = ListingTotals{QStringLiteral(""), QStringLiteral(""), QStringLiteral("")};
    ws.summaryTotals = SummaryTotals{};
    LoadPatientInformation(c.HospitalNumber, c.AdmissionNumber);
    output.patientKnown(c.AdmissionNumber, c.patientInformation.PatientName);

    ws.grid6.setRows(1);
    ws.grid6.setCols(ListingColumns::Count);
    ws.Grid1.setRows(0);
    ws.Grid1.setCols(SummarySourceColumns::Count);
    ws.pageState.PageNo = 1;
    c.statementRecordset().setCursorLocation(CursorLocation::Client);
    ResetSoaLines();
    if (!c.SummaryOnly)
        WriteFirstPageHeader(ws);

    SearchStatementTransactions();
    Recordset& rs = c.statementRecordset();
    const int n = rs.recordCount();
    if (n > MaxStatementTransactions) {
        rs.close();
        throw ComponentError::overflow(QStringLiteral(
            "the admission has more than 32,767 transactions; a statement holds at most 32,767"));
    }
    if (n > 0)
        SetProgressRange(progress, 1, n);
    ws.grid6.setRows(0);
    const qint16 roomDays = FillWorkTables(ws, progress);
    rs.close();

    // Each work table is let go once its lines are written, before the report reads the
    // lines back: a long statement then never holds both at once.
    if (!c.SummaryOnly)
        WriteDetailedListing(ws, progress);
    ws.grid6.release();
    if (!c.SummaryOnly && OutputAfterListing(ws, output)) {
        ws.Grid1.release();
        return;
    }
    BuildSummary(ws, progress, roomDays);
    ws.Grid1.release();
    WriteStatementFooter();
    OutputAfterSummary(ws, output);
}

} // namespace tavorin
