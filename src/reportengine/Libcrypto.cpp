#include "reportengine/Libcrypto.h"

#include "values/ComponentError.h"

#include <QString>
#include <dlfcn.h>

using namespace Qt::StringLiterals;

namespace tavorin::libcrypto {

namespace {
const char* const libraryFile = "libcrypto.so.3";
}

void* symbol(const char* name) {
    // Kept for the life of the process: what it made (keys, certificates) outlives a call.
    static void* const library = dlopen(libraryFile, RTLD_NOW | RTLD_LOCAL);
    const auto cannot = [](const char* why) {
        return ComponentError(ComponentError::Application,
                              u"The signing library %1 cannot be loaded: %2"_s.arg(
                                  QString::fromLatin1(libraryFile),
                                  why ? QString::fromLocal8Bit(why) : u"unknown error"_s));
    };
    if (library == nullptr) {
        throw cannot(dlerror());
    }
    void* function = dlsym(library, name);
    if (function == nullptr) {
        throw cannot(dlerror());
    }
    return function;
}

} // namespace tavorin::libcrypto
