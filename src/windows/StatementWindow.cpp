#include "windows/StatementWindow.h"

#include "context/StatementContext.h"
#include "values/ComponentError.h"
#include "values/ProcessHooks.h"
#include "windows/UnattendedStatement.h"
#include "windows/WindowsPart.h"

#include <cstdio>

using namespace Qt::StringLiterals;

namespace tavorin {

namespace {

// The window's own values (page state, listing totals, header values) belong to the
// component's one statement window, shown or not: an unattended request and an attended
// one of the same host share them.
StatementWorkspace& statementWorkspace() {
    static StatementWorkspace workspace;
    return workspace;
}

std::optional<ComponentError>& lastStatementError() {
    static std::optional<ComponentError> error;
    return error;
}

void notificationBox(const QString& text, const QString& title) {
    // Where nobody can see the box, nobody could close it either.
    if (context().run.unattended || !hasWidgetApplication() || !hooks::windowless()().isEmpty()) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(text));
        return;
    }
    windowsPart().showNotification(text, title, notificationDetails());
}

// The comma expression runs the installation during static initialisation and then yields true.
const bool g_notificationBoxInstalled = (installNotificationBox(), true);

} // namespace

void destroyStatementWindow() {
    // No part loaded, no window made.
    if (windowsPartLoaded()) {
        windowsPart().releaseStatementWindow();
    }
}

void installNotificationBox() {
    hooks::notification().install(&notificationBox);
}

std::optional<ComponentError> lastStatementFailure() {
    return lastStatementError();
}

void requireScreenFor(const QString& window) {
    if (context().run.unattended) {
        return; // its windows close themselves once their report is out
    }
    const QString why = hooks::windowless()();
    if (!why.isEmpty()) {
        throw ComponentError(ComponentError::DeviceUnavailable,
                             u"%1 cannot be shown: %2. A front-end without a display runs the "
                             u"component unattended (the run setting Unattended), which writes "
                             u"or prints its reports without windows"_s.arg(window, why));
    }
}

void ShowStatementWindow(const StatementRequest& request, const TextStatementBuild& build) {
    (void)g_notificationBoxInstalled;
    if (context().run.unattended) {
        // Nobody reads the window of an unattended request: the statement is built and its
        // reports written without one.
        lastStatementError().reset();
        try {
            UnattendedStatement(statementWorkspace(), request, build).run();
        } catch (const ComponentError& error) {
            lastStatementError() = error;
            throw;
        }
        return;
    }
    requireScreenFor(u"The statement window"_s);
    if (!hasWidgetApplication()) {
        throw ComponentError(ComponentError::Application,
                             u"The statement window needs a QApplication in the "
                             u"host"_s);
    }
    WindowsPart& windows = windowsPart();
    lastStatementError().reset();
    lastStatementError() = windows.showStatementWindow(statementWorkspace(), request, build);
}

} // namespace tavorin

namespace tavorin::hooks {

Hook<QString()>& windowless() {
    static auto* hook = new Hook<QString()>([] { return QString(); });
    return *hook;
}

} // namespace tavorin::hooks
