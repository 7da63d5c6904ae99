/*
 * Picks the stored procedure for a request, opens its result on the context's shared recordset and
 * turns the rows into work table rows. The two public functions are a pair:
 * SearchStatementTransactions must have opened the result before FillWorkTables reads it, and
 * closing it is left to the caller. The sorting type steers both, first as the choice of procedure
 * and then as the choice of whether Grid1 is filled.
 */
#include "textstatement/TransactionRetrieval.h"

#include "context/StatementContext.h"
#include "context/StatementRequest.h"
#include "data/Recordset.h"
#include "data/Statement.h"
#include "patient/PatientLookups.h"
#include "textstatement/LayoutText.h"
#include "textstatement/Progress.h"
#include "textstatement/WorkTableFiller.h"
#include "values/ComponentError.h"
#include "values/Values.h"

using namespace Qt::StringLiterals;

namespace tavorin {

namespace {

const QString ByRoomAndDoctor =
    u"sp_Search_For_Patient_Transactions_In_Billing_Tables_With_Room_And_Doctor_As_Least_Priority"_s;
const QString DetailedConsolidated =
    u"sp_Search_For_Patient_Transactions_In_Billing_Tables_Detailed_Consolidated"_s;
const QString SpecificDepartment = u"sp_Search_For_Patient_Transactions_Specific_Department"_s;

Statement transactionQuery(const StatementRequest& c) {
    const QString admission = NormalizeKey(c.AdmissionNumber);
    const bool outpatient = IsOutpatientNumber(admission);
    const QString kind = outpatient ? u"2"_s : u"1"_s;
    if (c.SortingType == QLatin1String("1")) {
        // Only an inpatient number is checked for a matching outpatient one. With a match, a
        // single call covers both numbers, taking the admission number as requested instead of its
        // normalised key; without one, the inpatient falls through to the same procedure as an
        // outpatient, told apart by kind "1" or "2".
        if (!outpatient) {
            const QString matching = FindMatchingOpdNumber(c.AdmissionNumber);
            if (!matching.isEmpty()) {
                return Statement::procedure(QString(), DetailedConsolidated,
                                            {c.AdmissionNumber, matching});
            }
        }
        return Statement::procedure(QString(), ByRoomAndDoctor, {admission, kind});
    }
    if (c.SortingType == QLatin1String("4")) {
        return Statement::procedure(QString(), SpecificDepartment,
                                    {admission, NormalizeKey(c.DepartmentName), kind});
    }
    // Thrown while the query is still being put together, so the recordset has not been opened
    // yet.
    throw ComponentError(ComponentError::Application,
                         u"Sorting type %1 is not supported"_s.arg(c.SortingType));
}

} // namespace

void SearchStatementTransactions(const StatementRequest& request) {
    Statement query = transactionQuery(request);
    // One row past the most a statement holds is enough to refuse the admission.
    query.rowLimit = MaxStatementTransactions + 1;
    context().statementRecordset().open(query, context().sharedConnection(), CursorType::Dynamic,
                                        LockType::Optimistic);
}

qint16 FillWorkTables(StatementWorkspace& ws, const StatementRequest& request, Progress& progress) {
    Recordset& rs = context().statementRecordset();
    // Compared as a number here but as text in transactionQuery, which has already refused
    // anything other than "1" and "4". Type 4 therefore fills no Grid1 rows.
    const bool withSummaryRows = layout::amountOf(request.SortingType) == 1;
    // A summary-only statement prints no listing: its table would be filled for nobody.
    WorkTableFiller filler(ws.grid6, ws.Grid1, withSummaryRows, !request.SummaryOnly);
    const int n = rs.recordCount();
    // An empty result leaves before the column lookup, with the count of a filler that was given
    // no rows.
    if (n == 0 || rs.eof()) {
        return filler.roomDays();
    }
    // The columns are found once for the result; every row is then read by the indices of
    // its values, each value made into its cells once.
    TransactionColumnPositions at{};
    at.Quantity = rs.fieldIndex(u"Quantity"_s);
    at.DrCr = rs.fieldIndex(u"DrCr"_s);
    at.RevenueID = rs.fieldIndex(u"RevenueID"_s);
    at.Amount = rs.fieldIndex(u"Amount"_s);
    at.TransDate = rs.fieldIndex(u"TransDate"_s);
    at.RefNum = rs.fieldIndex(u"RefNum"_s);
    at.RoomID = rs.fieldIndex(u"RoomID"_s);
    at.UserId = rs.fieldIndex(u"UserId"_s);
    at.ItemID = rs.fieldIndex(u"ItemID"_s);
    at.ItemDesc = rs.fieldIndex(u"ItemDesc"_s);
    at.RevenueName = rs.fieldIndex(u"RevenueName"_s);
    at.RevenueDrcr = rs.fieldIndex(u"RevenueDrcr"_s);
    at.SectionID = rs.fieldIndex(u"SectionID"_s);
    filler.readColumns(rs.columnRows(), at);
    // Every row read becomes at most one row of each table.
    if (!request.SummaryOnly) {
        ws.grid6.reserveRows(n);
    }
    if (withSummaryRows) {
        ws.Grid1.reserveRows(n);
    }
    // Counts from 1 to match the progress range of 1 to n set by the caller. The position must be
    // taken before moveNext, since it tells the filler which row of the columns to read.
    for (int i = 1; i <= n && !rs.eof(); ++i) {
        filler.addTransaction(rs.position());
        progress.setValue(i);
        rs.moveNext();
    }
    return filler.roomDays();
}

} // namespace tavorin
