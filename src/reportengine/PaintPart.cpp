#include "reportengine/PaintPart.h"

#include "reportengine/ModuleParts.h"
#include "values/ProcessHooks.h"

#include <QCoreApplication>

using namespace Qt::StringLiterals;

// Defined when the part is linked into this program (the tests); otherwise the part is a
// file of its own beside the module.
extern "C" tavorin::PaintPart* TavorinPaintPart() __attribute__((weak));

namespace tavorin {

namespace {

PaintPart* loaded = nullptr;

PaintPart* loadPart() {
    if (&TavorinPaintPart != nullptr) {
        return TavorinPaintPart();
    }
    using Factory = PaintPart* (*)();
    return reinterpret_cast<Factory>(modulePartFactory("prjTavorinPaint.so", "TavorinPaintPart",
                                                       u"The component's painting"_s))();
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
