#include "textstatement/TransactionRetrieval.h"

#include "component/StatementContext.h"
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

data::Statement transactionQuery() {
    const StatementContext& c = context();
    const QString admission = NormalizeKey(c.AdmissionNumber);
    const bool outpatient = IsOutpatientNumber(admission);
    const QString kind = outpatient ? QStringLiteral("2") : QStringLiteral("1");
    if (c.SortingType == QLatin1String("1")) {
        if (!outpatient) {
            const QString matching = FindMatchingOpdNumber(c.AdmissionNumber);
            if (!matching.isEmpty())
                return data::Statement::procedure(QString(), DetailedConsolidated,
                                                  {c.AdmissionNumber, matching});
        }
        return data::Statement::procedure(QString(), ByRoomAndDoctor, {admission, kind});
    }
    if (c.SortingType == QLatin1String("4"))
        return data::Statement::procedure(QString(), SpecificDepartment,
                                          {admission, NormalizeKey(c.DepartmentName), kind});
    throw ComponentError(ComponentError::Application,
                         QStringLiteral("Sorting type %1 is not supported").arg(c.SortingType));
}

} // namespace

void SearchStatementTransactions() {
    context().statementRecordset().open(transactionQuery(), context().sharedConnection(),
                                        data::CursorType::Dynamic, data::LockType::Optimistic);
}

qint16 FillWorkTables(StatementWorkspace& ws, Progress& progress) {
    data::Recordset& rs = context().statementRecordset();
    const bool withSummaryRows = layout::amountOf(context().SortingType) == 1;
    WorkTableFiller filler(ws.grid6, ws.Grid1, withSummaryRows);
    const int n = rs.recordCount();
    for (int i = 1; i <= n && !rs.eof(); ++i) {
        TransactionFields row;
        row.Quantity = rs.field(QStringLiteral("Quantity"));
        row.DrCr = rs.field(QStringLiteral("DrCr"));
        row.RevenueID = rs.field(QStringLiteral("RevenueID"));
        row.Amount = rs.field(QStringLiteral("Amount"));
        row.TransDate = rs.field(QStringLiteral("TransDate"));
        row.RefNum = rs.field(QStringLiteral("RefNum"));
        row.RoomID = rs.field(QStringLiteral("RoomID"));
        row.UserId = rs.field(QStringLiteral("UserId"));
        row.ItemID = rs.field(QStringLiteral("ItemID"));
        row.ItemDesc = rs.field(QStringLiteral("ItemDesc"));
        row.RevenueName = rs.field(QStringLiteral("RevenueName"));
        row.RevenueDrcr = rs.field(QStringLiteral("RevenueDrcr"));
        row.SectionID = rs.field(QStringLiteral("SectionID"));
        filler.addTransaction(row);
        progress.setValue(i);
        rs.moveNext();
    }
    return filler.roomDays();
}

} // namespace tavorin
