#include "automation/HostApplication.h"

#include <QApplication>

namespace tavorin::automation {

namespace {
bool created = false;
}

void HostApplication::ensure(bool unattended) {
    if (QCoreApplication::instance() != nullptr) {
        return;
    }
    const bool noDisplay =
        !qEnvironmentVariableIsSet("DISPLAY") && !qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
    // Without a display the default platform aborts the process; offscreen windows keep a
    // host without one alive.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM") && (unattended || noDisplay)) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    static int argc = 1;
    static char name[] = "prjTavorin";
    static char* argv[] = {name, nullptr};
    // Lives until the process ends: windows and timers of any later request need it.
    new QApplication(argc, argv);
    created = true;
}

bool HostApplication::createdByModule() {
    return created;
}

} // namespace tavorin::automation
