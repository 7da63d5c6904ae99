#pragma once

#include "context/StatementRequest.h"
#include "reports/ReportOutput.h"
#include "textstatement/Progress.h"
#include "textstatement/StatementWorkspace.h"
#include "textstatement/TextStatement.h"

#include <QElapsedTimer>
#include <utility>

namespace tavorin {

// The statement window's bar where there is no window: it keeps every value the build
// gives, as the window's bar does, and now and then hands the latest one to
// hooks::unattendedProgress() (the terminal's bar, when standard error is one), and once
// more when the build ends.
class UnattendedProgress : public Progress {
public:
    UnattendedProgress();
    ~UnattendedProgress() override;
    UnattendedProgress(const UnattendedProgress&) = delete;
    UnattendedProgress& operator=(const UnattendedProgress&) = delete;

    void setMinimum(int value) override;
    void setMaximum(int value) override;
    void setValue(int value) override;
    void setVisible(bool visible) override;
    int minimum() const override { return m_minimum; }
    int maximum() const override { return m_maximum; }
    int value() const override { return m_value; }
    bool isVisible() const override { return m_visible; }

private:
    void drawNowAndThen();
    void drawLatest();

    // As the window's bar starts each request: reset, 0 to 100.
    int m_minimum = 0;
    int m_maximum = 100;
    int m_value = -1;
    bool m_visible = true;
    int m_drawn = -1;
    QElapsedTimer m_sinceDrawn;
};

// An unattended statement request without its window: the same build on the same work
// tables and values the statement window lends it, its reports printed or laid out and
// written to the run's files straight from the report, and its error thrown to the caller.
// No widget is made, so no widget library needs to be there. build is the text statement's
// build (a test gives another).
class UnattendedStatement : public ReportOutput {
public:
    UnattendedStatement(StatementWorkspace& workspace, const StatementRequest& request,
                        TextStatementBuild build)
        : m_workspace(workspace), m_request(request), m_build(std::move(build)) {}

    // One request; the error of the build is thrown once the request has ended.
    void run();

    void openReportWithLogon(const QString& path, const QVariantList& parameters) override;
    void openSubreportWithLogon(const QString& name, const QVariantList& parameters) override;
    void nameReport(const QString& kind, const QString& admission, const QString& patient,
                    const QString& part) override;
    void outputReport(bool showGroupTree, const QString& caption, bool directToPrinter) override;
    void requestEnded() override {}
    void patientKnown(const QString&, const QString&) override {}

private:
    StatementWorkspace& m_workspace;
    const StatementRequest& m_request;
    TextStatementBuild m_build;
};

// What a viewer window does with CurrentReport in an unattended run, without the window:
// prints it (directPrint, or when the run also prints what is shown), else lays it out as
// showing it would, writes the run's copies and releases it.
void outputUnattendedReport(bool directPrint);

// The statement window's grids are controls of the window: each request starts with empty
// ones, with or without the window.
void resetWorkTables(StatementWorkspace& workspace);

} // namespace tavorin
