#pragma once

#include <QString>
#include <QVariantList>

namespace tavorin {

// The three report calls that end a consolidated build, which the build is handed as the
// text statement's build is handed its StatementOutput. The real one,
// hooks::consolidatedOutput() by default, opens the template through the report launching
// and shows it in a new viewer window; tests install a recorder there, so the parameter
// arrays can be checked without windows.
class ConsolidatedReportOutput {
public:
    virtual ~ConsolidatedReportOutput() = default;
    virtual void openReportWithLogon(const QString& path, const QVariantList& parameters) = 0;
    virtual void openSubreportWithLogon(const QString& name, const QVariantList& parameters) = 0;
    virtual void outputReport(bool showGroupTree, const QString& caption, bool directPrint) = 0;
    // Names the open report after the admission and the patient (print job, PDF, export).
    virtual void nameReport(const QString& admission, const QString& patient) {
        (void)admission;
        (void)patient;
    }
};

} // namespace tavorin
