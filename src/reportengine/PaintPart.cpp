#include "reportengine/PaintPart.h"

#include "values/ComponentError.h"
#include "values/ProcessHooks.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <dlfcn.h>

using namespace Qt::StringLiterals;

// Defined when the part is linked into this program (the tests); otherwise the part is a
// file of its own beside the module.
extern "C" tavorin::PaintPart* TavorinPaintPart() __attribute__((weak));

namespace tavorin {

namespace {

const char* const partFile = "prjTavorinPaint.so";

PaintPart* loaded = nullptr;

// The folder of the object this code is in: the module's folder, where the part lies.
QString ownFolder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&paintPartLoaded), &info) == 0 ||
        info.dli_fname == nullptr) {
        return {};
    }
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
}

PaintPart* loadPart() {
    if (&TavorinPaintPart != nullptr) {
        return TavorinPaintPart();
    }
    const QString path = ownFolder() + QLatin1Char('/') + QLatin1String(partFile);
    const auto cannot = [&](const char* why) {
        return ComponentError(ComponentError::DeviceUnavailable,
                              u"The component's painting cannot be loaded from %1: %2"_s.arg(
                                  path, why ? QString::fromLocal8Bit(why) : u"unknown error"_s));
    };
    // Kept for the life of the process, as Qt's GUI library under it is: the application
    // object it made may outlive any one request. A windowed process has it already (the
    // windows part links it), and gets the same copy.
    void* handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        throw cannot(dlerror());
    }
    using Factory = PaintPart* (*)();
    const auto factory = reinterpret_cast<Factory>(dlsym(handle, "TavorinPaintPart"));
    if (factory == nullptr) {
        throw cannot(dlerror());
    }
    return factory();
}

} // namespace

PaintPart& paintPart() {
    if (loaded == nullptr) {
        loaded = loadPart();
    }
    // Asked every time: after TavorinUninitialize the next object's application is a plain
    // one again.
    hooks::paintingApplication()(*loaded);
    return *loaded;
}

bool paintPartLoaded() {
    return loaded != nullptr;
}

bool hasPaintingApplication() {
    const QCoreApplication* application = QCoreApplication::instance();
    return application != nullptr && application->inherits("QGuiApplication");
}

} // namespace tavorin

namespace tavorin::hooks {

Hook<void(PaintPart& part)>& paintingApplication() {
    static auto* hook = new Hook<void(PaintPart & part)>();
    return *hook;
}

} // namespace tavorin::hooks
