/*
 * Passes each step of showing a report straight on to the launching and viewer functions, adding
 * no state or checks of its own.
 */
#include "consolidated/LaunchingReportOutput.h"

#include "reports/ReportLaunching.h"
#include "windows/OutputReport.h"

namespace tavorin {

void LaunchingReportOutput::openReportWithLogon(const QString& path,
                                                const QVariantList& parameters) {
    OpenReportWithLogon(path, parameters);
}

void LaunchingReportOutput::openSubreportWithLogon(const QString& name,
                                                   const QVariantList& parameters) {
    OpenSubreportWithLogon(name, parameters);
}

void LaunchingReportOutput::nameReport(const QString& kind, const QString& admission,
                                       const QString& patient, const QString& part) {
    // This names whichever report is current, so the build calls it after opening both templates
    // and before outputReport shows them.
    nameCurrentReport(kind, admission, patient, part);
}

void LaunchingReportOutput::outputReport(bool showGroupTree, const QString& caption,
                                         bool directToPrinter) {
    OutputReport(showGroupTree, caption, directToPrinter);
}

} // namespace tavorin
