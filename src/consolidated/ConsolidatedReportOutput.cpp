#include "consolidated/ConsolidatedReportOutput.h"

#include "values/ComponentError.h"

#if __has_include("reports/ReportLaunching.h")
#include "reports/ReportLaunching.h"
#define TAVORIN_HAS_REPORTS 1
#endif
#if __has_include("windows/OutputReport.h")
#include "windows/OutputReport.h"
#define TAVORIN_HAS_WINDOWS 1
#endif

namespace tavorin {

namespace {

[[maybe_unused]] ComponentError unavailable(const QString& what) {
    return ComponentError(ComponentError::ReportEngine,
                          QStringLiteral("%1 is not available in this build").arg(what));
}

// The component's own report launching and viewer window.
class LaunchingReportOutput : public ConsolidatedReportOutput {
public:
    void openReportWithLogon(const QString& path, const QVariantList& parameters) override {
#ifdef TAVORIN_HAS_REPORTS
        OpenReportWithLogon(path, parameters);
#else
        Q_UNUSED(path);
        Q_UNUSED(parameters);
        throw unavailable(QStringLiteral("Report launching"));
#endif
    }
    void openSubreportWithLogon(const QString& name, const QVariantList& parameters) override {
#ifdef TAVORIN_HAS_REPORTS
        OpenSubreportWithLogon(name, parameters);
#else
        Q_UNUSED(name);
        Q_UNUSED(parameters);
        throw unavailable(QStringLiteral("Report launching"));
#endif
    }
    void nameReport(const QString& admission, const QString& patient) override {
#ifdef TAVORIN_HAS_REPORTS
        NameCurrentReport(QStringLiteral("Preliminary SOA"), admission, patient, QString());
#else
        Q_UNUSED(admission);
        Q_UNUSED(patient);
#endif
    }
    void outputReport(bool showGroupTree, const QString& caption, bool directPrint) override {
#ifdef TAVORIN_HAS_WINDOWS
        OutputReport(showGroupTree, caption, directPrint);
#else
        Q_UNUSED(showGroupTree);
        Q_UNUSED(caption);
        Q_UNUSED(directPrint);
        throw unavailable(QStringLiteral("The report viewer"));
#endif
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
