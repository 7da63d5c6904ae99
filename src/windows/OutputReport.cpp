#include "windows/OutputReport.h"

#include "context/StatementContext.h"
#include "reportengine/Report.h"
#include "values/ComponentError.h"
#include "values/ProcessHooks.h"
#include "windows/StatementWindow.h"
#include "windows/UnattendedStatement.h"
#include "windows/WindowsPart.h"

namespace tavorin {

void OutputReport(bool showGroupTree, const QString& caption, bool directPrint) {
    StatementContext& state = context();
    if (!state.CurrentReport) {
        throw ComponentError::reportEngine(
            QStringLiteral("No report is open to show as \"%1\"").arg(caption));
    }
    // A print needs no window; nor does an unattended run whose windows nobody could see
    // (the component's own offscreen windowing, or no widgets at all). A host that shows
    // its own windows still sees the viewer come and close itself.
    const bool unseen =
        state.run.unattended && (!hasWidgetApplication() || !hooks::windowless()().isEmpty());
    if (directPrint || unseen) {
        OutputUnattendedReport(directPrint);
        return;
    }
    RequireScreenFor(QStringLiteral("The report viewer window \"%1\"").arg(caption));
    if (!hasWidgetApplication()) {
        throw ComponentError(ComponentError::Application,
                             QStringLiteral("The report viewer window needs a QApplication in "
                                            "the host"));
    }
    windowsPart().showReportViewer(showGroupTree, caption);
}

} // namespace tavorin
