#include "windows/OutputReport.h"

#include "context/PrintSetup.h"
#include "context/StatementContext.h"
#include "reportengine/Report.h"
#include "values/ComponentError.h"
#include "windows/RunCopies.h"
#include "windows/StatementWindow.h"
#include "windows/frmReportViewer.h"

#include <QApplication>
#include <memory>

namespace tavorin {

void OutputReport(bool showGroupTree, const QString& caption, bool directPrint) {
    StatementContext& state = context();
    if (!state.CurrentReport) {
        throw ComponentError::reportEngine(
            QStringLiteral("No report is open to show as \"%1\"").arg(caption));
    }
    if (directPrint) {
        state.CurrentReport->setDisplayProgressDialog(false);
        recordPrintedJob(state.CurrentReport->printOut(printSettings()));
        writeRunCopies(*state.CurrentReport);
        state.CurrentReport.reset();
        return;
    }
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        throw ComponentError(ComponentError::Application,
                             QStringLiteral("The report viewer window needs a QApplication in "
                                            "the host"));
    }
    RequireScreenFor(QStringLiteral("The report viewer window \"%1\"").arg(caption));
    auto window = std::make_unique<frmReportViewer>();
    window->setShowGroupTree(showGroupTree);
    window->setWindowTitle(caption);
    window->setDirectPrint(false);
    window->prepareForDisplay();
    window->exec();
}

} // namespace tavorin
