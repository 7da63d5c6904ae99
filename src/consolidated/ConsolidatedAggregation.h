#pragma once

#include "consolidated/ConsolidatedTotals.h"
#include "consolidated/ConsolidatedTransaction.h"

#include <QString>
#include <optional>

namespace tavorin {
class Recordset;

// The total a transaction goes to, or none when its line does not count it.
std::optional<ConsolidatedTotal> routeConsolidatedTransaction(const ConsolidatedTransaction& row);

// Opens the admission's transactions (with those of its matching outpatient number) on
// SharedRecordset. An executive package id chooses the package procedures; no request
// sets one today, so callers pass none.
void SearchConsolidatedTransactions(const QString& admissionNumber,
                                    const QString& executivePackageId = QString());

// Routes every row of the open recordset from the first and adds its Amount to its total.
// The row count is a 16-bit count (overflow above 32,767). Does not close the recordset.
void aggregateConsolidatedTransactions(Recordset& rs, ConsolidatedTotals& totals);

// A plan check that fails takes the doctors' total out of the statement.
void applyHospitalizationPlanAdjustment(const QString& admissionNumber, ConsolidatedTotals& totals);

// Adds the executive package's amount to MISC when the package query returns a row.
void applyExecutivePackageAdjustment(const QString& executivePackageId, ConsolidatedTotals& totals);

// An amount that is counted must be a number: null is error 94, other texts error 13.
double countedAmount(const QVariant& amount);

} // namespace tavorin
