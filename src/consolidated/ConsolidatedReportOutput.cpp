/*
 * Forwards the report calls of a consolidated build to the report launching functions and the
 * viewer window, and supplies the hook through which callers get that forwarding object.
 */
#include "consolidated/ConsolidatedReportOutput.h"

#include "reports/ReportLaunching.h"
#include "values/ProcessHooks.h"
#include "windows/OutputReport.h"

using namespace Qt::StringLiterals;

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
        // This interface carries no report kind or part, so the kind is fixed here and the last
        // argument stays empty.
        nameCurrentReport(u"Preliminary SOA"_s, admission, patient, QString());
    }
    void outputReport(bool showGroupTree, const QString& caption, bool directPrint) override {
        OutputReport(showGroupTree, caption, directPrint);
    }
};

} // namespace

} // namespace tavorin

namespace tavorin::hooks {

Hook<ConsolidatedReportOutput&()>& consolidatedOutput() {
    // Allocated on first use and never deleted, so the hook remains usable while other statics are
    // destroyed at exit.
    static auto* hook = new Hook<ConsolidatedReportOutput&()>([]() -> ConsolidatedReportOutput& {
        static LaunchingReportOutput launching;
        return launching;
    });
    return *hook;
}

} // namespace tavorin::hooks
