#include "windows/WindowsPart.h"

#include "reportengine/ModuleParts.h"

#include <QCoreApplication>

using namespace Qt::StringLiterals;

// Defined when the part is linked into this program (the window tests); otherwise the
// part is a file of its own beside the module.
extern "C" tavorin::WindowsPart* TavorinWindowsPart() __attribute__((weak));

namespace tavorin {

namespace {

WindowsPart* loaded = nullptr;

// Kept for the life of the process: its windows and the application object it made may
// outlive any one request.
WindowsPart* loadPart() {
    if (&TavorinWindowsPart != nullptr) {
        return TavorinWindowsPart();
    }
    using Factory = WindowsPart* (*)();
    return reinterpret_cast<Factory>(modulePartFactory("prjTavorinWindows.so", "TavorinWindowsPart",
                                                       u"The component's windows"_s))();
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
