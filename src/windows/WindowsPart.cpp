#include "windows/WindowsPart.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <dlfcn.h>

using namespace Qt::StringLiterals;

// Defined when the part is linked into this program (the window tests); otherwise the
// part is a file of its own beside the module.
extern "C" tavorin::WindowsPart* TavorinWindowsPart() __attribute__((weak));

namespace tavorin {

namespace {

const char* const partFile = "prjTavorinWindows.so";

WindowsPart* loaded = nullptr;

// The folder of the object this code is in: the module's folder, where the part lies.
QString ownFolder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&windowsPartLoaded), &info) == 0 ||
        info.dli_fname == nullptr) {
        return {};
    }
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
}

WindowsPart* loadPart() {
    if (&TavorinWindowsPart != nullptr) {
        return TavorinWindowsPart();
    }
    const QString path = ownFolder() + QLatin1Char('/') + QLatin1String(partFile);
    const auto cannot = [&](const char* why) {
        return ComponentError(ComponentError::DeviceUnavailable,
                              u"The component's windows cannot be loaded from %1: %2"_s.arg(
                                  path, why ? QString::fromLocal8Bit(why) : u"unknown error"_s));
    };
    // Kept for the life of the process: its windows and the application object it made
    // may outlive any one request.
    void* handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        throw cannot(dlerror());
    }
    using Factory = WindowsPart* (*)();
    const auto factory = reinterpret_cast<Factory>(dlsym(handle, "TavorinWindowsPart"));
    if (factory == nullptr) {
        throw cannot(dlerror());
    }
    return factory();
}

} // namespace

WindowsPart& windowsPart() {
    if (loaded == nullptr) {
        loaded = loadPart();
    }
    return *loaded;
}

bool windowsPartLoaded() {
    return loaded != nullptr;
}

bool hasWidgetApplication() {
    const QCoreApplication* application = QCoreApplication::instance();
    return application != nullptr && application->inherits("QApplication");
}

} // namespace tavorin
