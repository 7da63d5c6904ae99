#pragma once

#include "textstatement/StatementWorkspace.h"

#include <QString>

namespace tavorin {

class LineStore;
class Progress;

// Credits and Total from the gross, the deposit, the payment and the Medicare figures.
void computeStatementTotals(SummaryTotals& totals);

// The amount fields of the summary: A is normalised from the plain number text first (cut
// to two decimals), F is the mask alone; both show a negative amount in parentheses.
QString amountField(double value, int width);
QString maskedField(double value, int width);

// The amount the statement asks the patient to pay as data: the printed figure without its
// grouping, negative for a claim ("1234.50", "-80.00").
QString amountToPayData(const QString& figure, bool claim);
// The amount to pay of the last summary built in this process, empty when the last
// statement built none (a listing alone, or a build that failed before its summary).
QString lastAmountToPay();
void forgetAmountToPay();

// From the deposit lines to the line under PLEASE PAY / PLEASE CLAIM.
void writeSummaryTotals(StatementWorkspace& ws, LineStore& lines, Progress& progress);

} // namespace tavorin
