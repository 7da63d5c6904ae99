#pragma once

#include "reports/ReportOutput.h"

namespace tavorin {

// The consolidated statement's real output: the template opened through the report
// launching and shown in a new viewer window. ShowSOA hands it to the build.
class LaunchingReportOutput : public ReportOutput {
public:
    void openReportWithLogon(const QString& path, const QVariantList& parameters) override;
    void openSubreportWithLogon(const QString& name, const QVariantList& parameters) override;
    void nameReport(const QString& kind, const QString& admission, const QString& patient,
                    const QString& part) override;
    void outputReport(bool showGroupTree, const QString& caption, bool directToPrinter) override;
};

} // namespace tavorin
