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

namespace tavorin {

namespace {

const QString ByRoomAndDoctor = QStringLiteral(
    "sp_Search_For_Patient_Transactions_In_Billing_Tables_With_Room_And_Doctor_As_Least_Priority");
const QString DetailedConsolidated =
    QStringLiteral("sp_Search_For_Patient_Transactions_In_Billing_Tables_Detailed_Consolidated");
const QString SpecificDepartment =
    QStringLiteral("sp_Search_For_Patient_Transactions_Specific_Department");

Statement transactionQuery(const StatementRequest& c) {
    const QString admission = NormalizeKey(c.AdmissionNumber);
    const bool outpatient = IsOutpatientNumber(admission);
    const QString kind = outpatient ? QStringLiteral("2") : QStringLiteral("1");
    if (c.SortingType == QLatin1String("1")) {
        if (!outpatient) {
            const QString matching = FindMatchingOpdNumber(c.AdmissionNumber);
            if (!matching.isEmpty())
                return Statement::procedure(QString(), DetailedConsolidated,
                                            {c.AdmissionNumber, matching});
        }
        return Statement::procedure(QString(), ByRoomAndDoctor, {admission, kind});
    }
    if (c.SortingType == QLatin1String("4"))
        return Statement::procedure(QString(), SpecificDepartment,
                                    {admission, NormalizeKey(c.DepartmentName), kind});
    throw ComponentError(ComponentError::Application,
                         QStringLiteral("Sorting type %1 is not supported").arg(c.SortingType));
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
    const bool withSummaryRows = layout::amountOf(request.SortingType) == 1;
    // A summary-only statement prints no listing: its table would be filled for nobody.
    WorkTableFiller filler(ws.grid6, ws.Grid1, withSummaryRows, !request.SummaryOnly);
    const int n = rs.recordCount();
    if (n == 0 || rs.eof())
        return filler.roomDays();
    // The columns are found once for the result; every row is then read by the indices of
    // its values, each value made into its cells once.
    TransactionColumnPositions at{};
    at.Quantity = rs.fieldIndex(QStringLiteral("Quantity"));
    at.DrCr = rs.fieldIndex(QStringLiteral("DrCr"));
    at.RevenueID = rs.fieldIndex(QStringLiteral("RevenueID"));
    at.Amount = rs.fieldIndex(QStringLiteral("Amount"));
    at.TransDate = rs.fieldIndex(QStringLiteral("TransDate"));
    at.RefNum = rs.fieldIndex(QStringLiteral("RefNum"));
    at.RoomID = rs.fieldIndex(QStringLiteral("RoomID"));
    at.UserId = rs.fieldIndex(QStringLiteral("UserId"));
    at.ItemID = rs.fieldIndex(QStringLiteral("ItemID"));
    at.ItemDesc = rs.fieldIndex(QStringLiteral("ItemDesc"));
    at.RevenueName = rs.fieldIndex(QStringLiteral("RevenueName"));
    at.RevenueDrcr = rs.fieldIndex(QStringLiteral("RevenueDrcr"));
    at.SectionID = rs.fieldIndex(QStringLiteral("SectionID"));
    filler.readColumns(rs.columnRows(), at);
    for (int i = 1; i <= n && !rs.eof(); ++i) {
        filler.addTransaction(rs.position());
        progress.setValue(i);
        rs.moveNext();
    }
    return filler.roomDays();
}

} // namespace tavorin
