#pragma once

#include "consolidated/ConsolidatedReportOutput.h"
#include "values/ProcessHooks.h"

#include <vector>

namespace tavorin::testing {

// Sends the consolidated report calls to output; nullptr gives them back to the real viewer.
inline void installReportOutput(ConsolidatedReportOutput* output) {
    if (output == nullptr) {
        hooks::consolidatedOutput().install({});
        return;
    }
    hooks::consolidatedOutput().install(
        [output]() -> ConsolidatedReportOutput& { return *output; });
}

// Keeps every report call of a consolidated build in place of the real viewer.
class RecordingReportOutput : public ConsolidatedReportOutput {
public:
    struct Call {
        QString kind; // "report", "subreport" or "output"
        QString name; // template path, subreport name or caption
        QVariantList parameters;
        bool showGroupTree = false;
        bool directPrint = false;
    };

    void openReportWithLogon(const QString& path, const QVariantList& parameters) override {
        calls.push_back({QStringLiteral("report"), path, parameters});
    }
    void openSubreportWithLogon(const QString& name, const QVariantList& parameters) override {
        calls.push_back({QStringLiteral("subreport"), name, parameters});
    }
    void outputReport(bool showGroupTree, const QString& caption, bool directPrint) override {
        calls.push_back({QStringLiteral("output"), caption, {}, showGroupTree, directPrint});
    }

    std::vector<Call> calls;
};

} // namespace tavorin::testing
