#include "windows/OutputReport.h"

#include "context/StatementContext.h"
#include "reportengine/Report.h"
#include "values/ComponentError.h"
#include "values/ProcessHooks.h"
#include "windows/StatementWindow.h"
#include "windows/UnattendedStatement.h"
#include "windows/WindowsPart.h"

using namespace Qt::StringLiterals;

namespace tavorin {

void OutputReport(bool showGroupTree, const QString& caption, bool directPrint) {
    StatementContext& state = context();
    if (!state.CurrentReport) {
        throw ComponentError::reportEngine(u"No report is open to show as \"%1\""_s.arg(caption));
    }
    // A print needs no window; nor does an unattended run whose windows nobody could see
    // (the component's own offscreen windowing, or no widgets at all). A host that shows
    // its own windows still sees the viewer come and close itself.
    const bool unseen =
        state.run.unattended && (!hasWidgetApplication() || !hooks::windowless()().isEmpty());
    if (directPrint || unseen) {
        outputUnattendedReport(directPrint);
        return;
    }
    requireScreenFor(u"The report viewer window \"%1\""_s.arg(caption));
    if (!hasWidgetApplication()) {
        throw ComponentError(ComponentError::Application,
                             u"The report viewer window needs a QApplication in "
                             u"the host"_s);
    }
    windowsPart().showReportViewer(showGroupTree, caption);
}

} // namespace tavorin
