#pragma once

#include "textstatement/StatementWorkspace.h"

#include <QString>

namespace tavorin {

class LineStore;
class Progress;

// Credits and Total from the gross, the deposit, the payment and the Medicare figures.
void ComputeStatementTotals(SummaryTotals& totals);

// The amount fields of the summary: A is normalised from the plain number text first (cut
// to two decimals), F is the mask alone; both show a negative amount in parentheses.
QString AmountField(double value, int width);
QString MaskedField(double value, int width);

// From the deposit lines to the line under PLEASE PAY / PLEASE CLAIM.
void WriteSummaryTotals(StatementWorkspace& ws, LineStore& lines, Progress& progress);

} // namespace tavorin
