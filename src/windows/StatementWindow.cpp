#include "windows/StatementWindow.h"

#include "context/StatementContext.h"
#include "values/ComponentError.h"
#include "values/ProcessHooks.h"
#include "windows/frmReportViewerForSA.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <memory>

namespace tavorin {

namespace {

std::unique_ptr<frmReportViewerForSA>& statementWindow() {
    static std::unique_ptr<frmReportViewerForSA> window;
    return window;
}

// The window is kept for the life of the component, but a widget must go before the
// application object does.
void releaseStatementWindow() {
    statementWindow().reset();
}

void notificationBox(const QString& text, const QString& title) {
    // Where nobody can see the box, nobody could close it either.
    if (context().run.unattended || !qobject_cast<QApplication*>(QCoreApplication::instance()) ||
        !hooks::windowless()().isEmpty()) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(text));
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok);
    // What the driver said is there for the administrator, one click away.
    box.setDetailedText(notificationDetails());
    box.exec();
}

const bool g_notificationBoxInstalled = (installNotificationBox(), true);

} // namespace

void ReleaseStatementWindow() {
    qRemovePostRoutine(&releaseStatementWindow);
    releaseStatementWindow();
}

void installNotificationBox() {
    hooks::notification().install(&notificationBox);
}

std::optional<ComponentError> LastStatementError() {
    const auto& window = statementWindow();
    return window ? window->lastError() : std::nullopt;
}

void RequireScreenFor(const QString& window) {
    if (context().run.unattended) {
        return; // its windows close themselves once their report is out
    }
    const QString why = hooks::windowless()();
    if (!why.isEmpty()) {
        throw ComponentError(
            ComponentError::DeviceUnavailable,
            QStringLiteral("%1 cannot be shown: %2. A front-end without a display runs the "
                           "component unattended (the run setting Unattended), which writes "
                           "or prints its reports without windows")
                .arg(window, why));
    }
}

void ShowStatementWindow() {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        throw ComponentError(ComponentError::Application,
                             QStringLiteral("The statement window needs a QApplication in the "
                                            "host"));
    }
    RequireScreenFor(QStringLiteral("The statement window"));
    (void)g_notificationBoxInstalled;
    auto& window = statementWindow();
    if (!window) {
        window = std::make_unique<frmReportViewerForSA>();
        qAddPostRoutine(&releaseStatementWindow);
    }
    window->showStatement();
    if (context().run.unattended && window->lastError()) {
        throw *window->lastError();
    }
}

} // namespace tavorin

namespace tavorin::hooks {

Hook<QString()>& windowless() {
    static auto* hook = new Hook<QString()>([] { return QString(); });
    return *hook;
}

} // namespace tavorin::hooks
