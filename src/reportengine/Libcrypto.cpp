#include "reportengine/Libcrypto.h"

#include "values/ComponentError.h"
#include "values/SharedLibrary.h"

#include <QString>

using namespace Qt::StringLiterals;

namespace tavorin::libcrypto {

void* symbol(const char* name) {
    // Kept for the life of the process: what it made (keys, certificates) outlives a call.
    static const SharedLibrary library("libcrypto.so.3");
    void* function = nullptr;
    if (!library.isOpen() || !library.resolve(function, name)) {
        throw ComponentError(
            ComponentError::Application,
            u"The signing library %1 cannot be loaded: %2"_s.arg(library.soname(), library.why()));
    }
    return function;
}

} // namespace tavorin::libcrypto
