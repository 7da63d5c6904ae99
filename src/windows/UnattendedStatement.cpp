#include "windows/UnattendedStatement.h"

#include "context/PrintSetup.h"
#include "context/StatementContext.h"
#include "reportengine/Report.h"
#include "reports/ReportLaunching.h"
#include "values/ComponentError.h"
#include "values/ProcessHooks.h"
#include "windows/RunCopies.h"

#include <exception>
#include <optional>

using namespace Qt::StringLiterals;

namespace tavorin {

namespace {
// As often as the window repaints its bar: a terminal bar that moves, and a build that
// spends its time on its rows.
constexpr int kDrawEveryMs = 50;

// The viewer shows what it printed; showing lays the report out, and a report that cannot
// be laid out fails there, window or not. What can fail is reading its lines; the pages are
// placed (and the font measured) by the output that draws them, if any.
void printOrLayOut(Report& report, bool print) {
    if (print) {
        recordPrintedJob(report.printOut(printSettings()));
    }
    report.lineLayout();
}
} // namespace

UnattendedProgress::UnattendedProgress() {
    m_sinceDrawn.start();
}

UnattendedProgress::~UnattendedProgress() {
    drawLatest();
    hooks::unattendedProgress()(0, 0, -1);
}

void UnattendedProgress::setMinimum(int value) {
    m_minimum = value;
}

void UnattendedProgress::setMaximum(int value) {
    m_maximum = value;
}

void UnattendedProgress::setValue(int value) {
    m_value = value;
    drawNowAndThen();
}

void UnattendedProgress::setVisible(bool visible) {
    m_visible = visible;
    drawNowAndThen();
}

void UnattendedProgress::drawNowAndThen() {
    if (m_sinceDrawn.elapsed() < kDrawEveryMs) {
        return;
    }
    m_sinceDrawn.restart();
    drawLatest();
}

void UnattendedProgress::drawLatest() {
    // A bar shows no value outside its range; the build's own value is still kept.
    if (m_value == m_drawn || m_value < m_minimum || m_value > m_maximum) {
        return;
    }
    m_drawn = m_value;
    hooks::unattendedProgress()(m_minimum, m_maximum, m_value);
}

void resetWorkTables(StatementWorkspace& workspace) {
    workspace.grid6 = WorkTable();
    workspace.grid6.setCols(ListingColumns::Count);
    workspace.Grid1 = WorkTable();
    workspace.Grid1.setCols(SummarySourceColumns::Count);
    workspace.grid2 = WorkTable();
    workspace.Grid3 = WorkTable();
    workspace.Grid4 = WorkTable();
    workspace.grid5 = WorkTable();
}

void UnattendedStatement::run() {
    resetWorkTables(m_workspace);
    std::optional<ComponentError> failed;
    {
        UnattendedProgress progress;
        try {
            m_build(m_request, m_workspace, progress, *this);
        } catch (const ComponentError& error) {
            failed = error;
        } catch (const std::exception& error) {
            failed =
                ComponentError(ComponentError::Application, QString::fromLocal8Bit(error.what()));
        }
    }
    // The request ends as the window's closing ends it: its report goes with it.
    context().CurrentReport.reset();
    if (failed) {
        throw *failed;
    }
}

void UnattendedStatement::openReportWithLogon(const QString& path, const QVariantList& parameters) {
    OpenReportWithLogon(path, parameters);
}

void UnattendedStatement::openSubreportWithLogon(const QString& name,
                                                 const QVariantList& parameters) {
    OpenSubreportWithLogon(name, parameters);
}

void UnattendedStatement::outputReport(bool, const QString&, bool directToPrinter) {
    const std::shared_ptr<Report> report = context().CurrentReport;
    if (!report) {
        throw ComponentError::reportEngine(directToPrinter ? u"The viewer has no report to print"_s
                                                           : u"The viewer has no report to show"_s);
    }
    printOrLayOut(*report, directToPrinter);
    writeRunCopies(*report);
}

void UnattendedStatement::nameReport(const QString& kind, const QString& admission,
                                     const QString& patient, const QString& part) {
    nameCurrentReport(kind, admission, patient, part);
}

void outputUnattendedReport(bool directPrint) {
    StatementContext& state = context();
    const std::shared_ptr<Report> report = state.CurrentReport;
    if (directPrint) {
        report->setDisplayProgressDialog(false);
        recordPrintedJob(report->printOut(printSettings()));
    } else {
        report->lineLayout();
        if (state.run.printShown) {
            recordPrintedJob(report->printOut(printSettings()));
        }
    }
    writeRunCopies(*report);
    state.CurrentReport.reset();
}

} // namespace tavorin

namespace tavorin::hooks {

Hook<void(int minimum, int maximum, int value)>& unattendedProgress() {
    static auto* hook = new Hook<void(int minimum, int maximum, int value)>();
    return *hook;
}

} // namespace tavorin::hooks
