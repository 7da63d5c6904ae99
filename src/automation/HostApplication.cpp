#include "automation/HostApplication.h"

#include "values/ProcessHooks.h"

#include <QApplication>
#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace tavorin {

namespace {
bool created = false;
int scheduled = 0;

// A host without a Qt application of its own gets one on the component's thread, on
// purpose: Qt's warning that it is not the main thread would reach the clerk on every run.
QtMessageHandler previousHandler = nullptr;
void withoutThreadWarning(QtMsgType type, const QMessageLogContext& context,
                          const QString& message) {
    if (type == QtWarningMsg &&
        message == QLatin1String("WARNING: QApplication was not created in the main() thread.")) {
        return;
    }
    if (previousHandler) {
        previousHandler(type, context, message);
    } else {
        qt_message_output(type, context, message);
    }
}
} // namespace

void HostApplication::ensureRuntimeDirectory() {
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        return;
    }
    const QByteArray dir = QByteArray("/tmp/runtime-") + QByteArray::number(getuid());
    if (mkdir(dir.constData(), 0700) == 0 || errno == EEXIST) {
        struct stat info;
        // Only a folder of our own that nobody else can enter, as Qt itself demands.
        if (lstat(dir.constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
            info.st_uid == getuid() && (info.st_mode & 0777) == 0700) {
            qputenv("XDG_RUNTIME_DIR", dir);
        }
    }
}

void HostApplication::ensure(bool unattended) {
    if (QCoreApplication::instance() != nullptr) {
        return;
    }
    ensureRuntimeDirectory();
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
    previousHandler = qInstallMessageHandler(withoutThreadWarning);
    new QApplication(argc, argv);
    qInstallMessageHandler(previousHandler);
    created = true;
}

bool HostApplication::createdByModule() {
    return created;
}

void HostApplication::shutdown() {
    hooks::beforeShutdown()();
    if (!created || QCoreApplication::instance() == nullptr) {
        return;
    }
    delete QCoreApplication::instance();
    created = false;
}

void HostApplication::scheduleShutdownAtExit() {
    // Exit handlers run in reverse order of registration, static destructors among them:
    // registering again puts the shutdown before everything that exists so far. A host
    // that creates and releases objects all day registers a bounded number of times.
    constexpr int MostRegistrations = 256;
    if (scheduled >= MostRegistrations) {
        return;
    }
    ++scheduled;
    std::atexit([] { HostApplication::shutdown(); });
}

} // namespace tavorin

namespace tavorin::hooks {

// Never destroyed: shutdown() runs from an exit handler.
Hook<void()>& beforeShutdown() {
    static auto* hook = new Hook<void()>();
    return *hook;
}

} // namespace tavorin::hooks
