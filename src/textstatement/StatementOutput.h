#pragma once

#include <QString>
#include <QVariantList>

namespace tavorin {

// The services the statement window lends the build for its two output decisions. The
// window implements them with the real report launching; unit tests use a recorder.
class StatementOutput {
public:
    virtual ~StatementOutput() = default;
    // Opens the template at path (folder and name joined) and gives it the parameters.
    virtual void openReportWithLogon(const QString& path, const QVariantList& parameters) = 0;
    // Views or prints the current report in the statement window.
    virtual void showReportViewerForSA(bool showGroupTree, const QString& caption,
                                       bool directToPrinter) = 0;
    // Names the current report after the statement's admission and patient; part tells
    // the reports of one request apart ("detailed", "summary"; empty for the whole).
    virtual void nameReport(const QString& part) { (void)part; }
    // Called when a request ends (mouse pointer back to the default).
    virtual void requestEnded() {}
    // Called once the request's patient is loaded, so the window can say whose statement
    // it is building.
    virtual void patientKnown(const QString& admissionNumber, const QString& patientName) {
        (void)admissionNumber;
        (void)patientName;
    }
};

} // namespace tavorin
