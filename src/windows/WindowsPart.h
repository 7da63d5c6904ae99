#pragma once

#include "textstatement/TextStatement.h"
#include "values/ComponentError.h"

#include <QString>
#include <optional>

namespace tavorin {

struct StatementRequest;
struct StatementWorkspace;

// What only a window can do: the widget application, the statement window, the viewer
// window and the message box. It lives in a part of the module of its own, with Qt's
// widgets and print support, loaded the first time one of them is asked for; a run that
// shows no window (an unattended statement, its PDF, text or print) never loads it.
class WindowsPart {
public:
    virtual ~WindowsPart() = default;
    // The application object of an attended host that has none (a QApplication).
    virtual void createApplication(int& argc, char** argv) = 0;
    // Shows the one statement window modally (made on first use and kept) for the request,
    // built by build; the error the build ended with, as the window showed it.
    virtual std::optional<ComponentError> showStatementWindow(StatementWorkspace& workspace,
                                                              const StatementRequest& request,
                                                              const TextStatementBuild& build) = 0;
    // Destroys the statement window now, if there is one.
    virtual void releaseStatementWindow() = 0;
    // Shows CurrentReport in a new viewer window, modally, until it is closed.
    virtual void showReportViewer(bool showGroupTree, const QString& caption) = 0;
    // The connection-failure notice as a message box.
    virtual void showNotification(const QString& text, const QString& title,
                                  const QString& details) = 0;
};

// The windows part, loaded on first use from beside the module (or linked in, in a test
// program). A part that cannot be loaded is a ComponentError naming the file and why.
WindowsPart& windowsPart();
// Whether windowsPart() has loaded it in this process.
bool windowsPartLoaded();
// Whether the application object is one that can show widgets (a QApplication), asked
// without loading the widgets.
bool hasWidgetApplication();

} // namespace tavorin

// The one symbol the part exports: it hands out its windows.
extern "C" tavorin::WindowsPart* TavorinWindowsPart();
