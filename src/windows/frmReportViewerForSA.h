#pragma once

#include "context/StatementRequest.h"
#include "reports/ReportOutput.h"
#include "textstatement/StatementWorkspace.h"
#include "textstatement/TextStatement.h"
#include "values/ComponentError.h"

#include <QDialog>
#include <QString>
#include <optional>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTimer;

namespace tavorin {

class ProgressBarAdapter;

class ReportViewer;

// The statement window: it carries one text statement request from its "Loading..." label
// and progress bar (centred, with the admission and the patient's name once known) to the
// report in its own viewer; a failed build shows its error in the loading text's place. The object
// lives for the component; each request shows it afresh with its controls in their design state,
// while its own values (page state, listing totals, header values) stay.
class frmReportViewerForSA : public QDialog, public ReportOutput {
    Q_OBJECT
public:
    explicit frmReportViewerForSA(QWidget* parent = nullptr);
    // A window that lends the build the component's own values, kept beside it.
    explicit frmReportViewerForSA(StatementWorkspace& workspace, QWidget* parent = nullptr);
    ~frmReportViewerForSA() override;

    // One request, built by build: resets the controls, shows the window modally and
    // returns when it is closed.
    int showStatement(const StatementRequest& request,
                      TextStatementBuild build = BuildTextStatement);

    // Views or prints CurrentReport in this window, maximised with the caption.
    void ShowReportViewerForSA(bool blnShowGroupTree, const QString& strCaption,
                               bool blnDirectToPrinter);

    // ReportOutput, for the build.
    void openReportWithLogon(const QString& path, const QVariantList& parameters) override;
    void openSubreportWithLogon(const QString& name, const QVariantList& parameters) override;
    void nameReport(const QString& kind, const QString& admission, const QString& patient,
                    const QString& part) override;
    void outputReport(bool showGroupTree, const QString& caption, bool directToPrinter) override;
    void requestEnded() override;
    void patientKnown(const QString& admissionNumber, const QString& patientName) override;

    // Write-only in the published interface; the getters serve tests.
    void setShowGroupTree(bool show) { m_showGroupTree = show; }
    void setDirectPrint(bool directPrint) { m_directPrint = directPrint; }
    bool showGroupTree() const { return m_showGroupTree; }
    bool directPrint() const { return m_directPrint; }

    StatementWorkspace& workspace() { return *m_workspace; }
    bool isBuilding() const { return m_building; }
    int buildsStarted() const { return m_buildsStarted; }
    // The error that ended the last build, if one did.
    const std::optional<ComponentError>& lastError() const { return m_lastError; }

    QLabel* lblComment = nullptr;
    QProgressBar* pb1 = nullptr;
    QTimer* tmr1 = nullptr;
    ReportViewer* CRViewer1 = nullptr;
    // A failed build's error, as a message box shows one: its icon, the text, the details
    // to copy, and Close, the default button.
    QWidget* errorPanel = nullptr;
    QLabel* errorIcon = nullptr;
    QLabel* lblError = nullptr;
    QPlainTextEdit* errorDetails = nullptr;
    QPushButton* errorClose = nullptr;
    // Whose statement is loading: the admission number, then the patient's name.
    QLabel* lblPatient = nullptr;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;

private:
    void resetControls();
    void tick();
    void layoutLoading();
    void buildErrorPanel();
    void showError(const ComponentError& error);

    StatementWorkspace m_ownWorkspace;
    StatementWorkspace* m_workspace = &m_ownWorkspace;
    StatementRequest m_request; // what the build of the showing makes
    TextStatementBuild m_build; // and how
    bool m_showGroupTree = false;
    bool m_directPrint = false;
    bool m_armedThisShowing = false;
    bool m_building = false;
    int m_buildsStarted = 0;
    std::optional<ComponentError> m_lastError;
};

} // namespace tavorin
