#include "reportengine/ModuleParts.h"

#include "values/ComponentError.h"
#include "values/SharedLibrary.h"

#include <QFile>
#include <QFileInfo>
#include <dlfcn.h>

using namespace Qt::StringLiterals;

namespace tavorin {

namespace {

// The folder of the object this code is in: the module's folder, where the parts lie.
QString ownFolder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&modulePartFactory), &info) == 0 ||
        info.dli_fname == nullptr) {
        return {};
    }
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
}

} // namespace

void* modulePartFactory(const char* file, const char* symbol, const QString& what) {
    const QString path = ownFolder() + QLatin1Char('/') + QLatin1String(file);
    // A windowed process has the parts already (the windows part links them), and gets
    // the same copies.
    const SharedLibrary part(QFile::encodeName(path).constData());
    void* factory = nullptr;
    if (!part.isOpen() || !part.resolve(factory, symbol)) {
        throw ComponentError(ComponentError::DeviceUnavailable,
                             u"%1 cannot be loaded from %2: %3"_s.arg(what, path, part.why()));
    }
    return factory;
}

} // namespace tavorin
