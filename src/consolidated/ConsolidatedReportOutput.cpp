#include "consolidated/ConsolidatedReportOutput.h"

#include "reports/ReportLaunching.h"
#include "windows/OutputReport.h"

namespace tavorin {

namespace {

// The component's own report launching and viewer window.
class LaunchingReportOutput : public ConsolidatedReportOutput {
public:
    void openReportWithLogon(const QString& path, const QVariantList& parameters) override {
        OpenReportWithLogon(path, parameters);
    }
    void openSubreportWithLogon(const QString& name, const QVariantList& parameters) override {
        OpenSubreportWithLogon(name, parameters);
    }
    void nameReport(const QString& admission, const QString& patient) override {
        NameCurrentReport(QStringLiteral("Preliminary SOA"), admission, patient, QString());
    }
    void outputReport(bool showGroupTree, const QString& caption, bool directPrint) override {
        OutputReport(showGroupTree, caption, directPrint);
    }
};

ConsolidatedReportOutput*& installedOutput() {
    static ConsolidatedReportOutput* output = nullptr;
    return output;
}

} // namespace

void setConsolidatedReportOutput(ConsolidatedReportOutput* output) {
    installedOutput() = output;
}

ConsolidatedReportOutput& consolidatedReportOutput() {
    static LaunchingReportOutput launching;
    return installedOutput() ? *installedOutput() : launching;
}

} // namespace tavorin
