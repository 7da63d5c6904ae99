#pragma once

#include <QString>
#include <QVariantList>

namespace tavorin {

// Where a statement's reports go: the calls the text build, its reprint and the consolidated
// build make once their figures are ready. Each caller hands its build the output it shows
// with (the statement window, the unattended run, a new viewer window); unit tests hand a
// recorder, so what a build would show can be checked without windows.
class ReportOutput {
public:
    virtual ~ReportOutput() = default;
    // Opens the template at path (folder and name joined) as the current report and gives
    // it the parameters.
    virtual void openReportWithLogon(const QString& path, const QVariantList& parameters) = 0;
    // Gives the named subreport of the current report its parameters.
    virtual void openSubreportWithLogon(const QString& name, const QVariantList& parameters) = 0;
    // Names the current report (print job, PDF, export) after its kind ("SOA"), the admission
    // and the patient; part tells the reports of one request apart ("detailed", "summary";
    // empty for the whole).
    virtual void nameReport(const QString& kind, const QString& admission, const QString& patient,
                            const QString& part) = 0;
    // Views, prints or exports the current report under the caption.
    virtual void outputReport(bool showGroupTree, const QString& caption, bool directToPrinter) = 0;
    // Called when a text statement request ends (mouse pointer back to the default).
    virtual void requestEnded() {}
    // Called once the request's patient is loaded, so a window can say whose statement it
    // is building.
    virtual void patientKnown(const QString& admissionNumber, const QString& patientName) {
        (void)admissionNumber;
        (void)patientName;
    }
};

} // namespace tavorin
