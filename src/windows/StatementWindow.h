#pragma once

#include "textstatement/TextStatement.h"
#include "values/ComponentError.h"

#include <optional>

namespace tavorin {

struct StatementRequest;

// Shows the one statement window modally (created on first use and kept), which builds
// the text statement of the request and shows or prints it. An error of the
// build is shown in the window; in an unattended run, where nobody reads the window, it
// is thrown again from here once the window has closed. build is the text statement's
// build (a test gives another).
void ShowStatementWindow(const StatementRequest& request,
                         const TextStatementBuild& build = BuildTextStatement);

// The error the last build of the statement window ended with, if it failed: an attended
// host reads it once the window has closed, as the window showed it.
std::optional<ComponentError> lastStatementFailure();

// Destroys the statement window now (it is otherwise destroyed with the application
// object). A module that is unloaded while the host's application lives calls it first.
void destroyStatementWindow();

// Refuses, with error 68, a window that would wait for somebody to close it where nobody
// can see it: an attended run whose windowing found no display (hooks::windowless()).
// `window` names it in the error ("The statement window").
void requireScreenFor(const QString& window);

// The connection-failure notice as a message box ("Notification", OK) for attended runs.
// Linking the statement window installs it; calling it again is harmless.
void installNotificationBox();

} // namespace tavorin
