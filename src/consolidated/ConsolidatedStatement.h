#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantList>

namespace tavorin {

class ReportOutput;
struct StatementRequest;

// The two parameter arrays of the last consolidated build: 89 elements for the main
// template and 11 for its subreport, each a QString or a double. Both are empty when
// the last build found no transactions (nothing was shown) or failed before its report.
struct ConsolidatedArrays {
    QVariantList main;
    QVariantList subreport;
};

// Builds the consolidated statement of the request's admission and shows it under
// "Preliminary Statement of Account" through output. Returns when the viewer window closes.
void BuildConsolidatedStatement(const StatementRequest& request, ReportOutput& output);
// The master record kept for every build goes when the component closes.
void releaseConsolidatedMaster();

const ConsolidatedArrays& lastConsolidatedArrays();

// {"main": [...], "subreport": [...]}: texts as JSON strings, numbers as JSON numbers.
QByteArray consolidatedArraysJson(const ConsolidatedArrays& arrays);

} // namespace tavorin
