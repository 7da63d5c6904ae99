// The host library: what a front-end links to reach the component by ProgID. It reads
// the registry, loads the module once per path and forwards every call through the
// module's dispatch tables; it never lets an exception out to the caller.

#include "automation/ModuleAbi.h"
#include "automation/Registry.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QString>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <optional>

using tavorin::automation::Registry;

struct TavorinObject {
    TavorinDispatch* dispatch;
};

namespace {

constexpr int32_t FileNotFound = 53;
constexpr int32_t CannotCreateObject = 429;

struct LoadedModule {
    void* handle = nullptr;
    TavorinDllGetClassObjectFn getClassObject = nullptr;
    TavorinModuleSetRunSettingFn setRunSetting = nullptr;
    TavorinModuleGetRunSettingFn getRunSetting = nullptr;
    TavorinModuleUninitializeFn uninitialize = nullptr;
};

// The modules' stop entries, for TavorinInterrupt: a signal handler may call it, so it
// reads a fixed table that is only ever appended to, never the module map.
constexpr int maxInterruptEntries = 16;
std::atomic<TavorinModuleInterruptFn> interruptEntries[maxInterruptEntries];
std::atomic<int> interruptEntryCount{0};
// The stop asked for last, so a module loaded after it hears it too.
std::atomic<int> pendingInterrupt{0};

void addInterruptEntry(TavorinModuleInterruptFn entry) {
    const int n = interruptEntryCount.load();
    if (entry == nullptr || n >= maxInterruptEntries) {
        return;
    }
    interruptEntries[n].store(entry);
    interruptEntryCount.store(n + 1);
    if (const int signal = pendingInterrupt.load()) {
        entry(signal);
    }
}

// The error of the last failed creation, read with a null object.
struct CreationError {
    int32_t number = 0;
    QByteArray description;
};

CreationError& creationError() {
    static thread_local CreationError error;
    return error;
}

void setCreationError(int32_t number, const QString& text) {
    creationError().number = number;
    creationError().description = text.toUtf8();
}

QHash<QString, LoadedModule>& modules() {
    static QHash<QString, LoadedModule> loaded;
    return loaded;
}

// Run settings in the order they were set, so a module loaded later hears them all.
QMap<QString, QString>& runSettings() {
    static QMap<QString, QString> settings;
    return settings;
}

QString hostDirectory() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&hostDirectory), &info) == 0 || info.dli_fname == nullptr) {
        return {};
    }
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
}

QString defaultModulePath() {
    const QString overridden = qEnvironmentVariable("TAVORIN_MODULE");
    if (!overridden.isEmpty()) {
        return overridden;
    }
    // In the build tree the module sits beside this library; installed, this library is in
    // the system's library folder and the module in its own folder below, with its templates.
    const QString beside = hostDirectory() + QStringLiteral("/prjTavorinnew.so");
    if (QFileInfo::exists(beside)) {
        return beside;
    }
    return hostDirectory() + QStringLiteral("/" TAVORIN_MODULE_SUBDIR "/prjTavorinnew.so");
}

// Loads (once) the module at path; on failure the text says why.
const LoadedModule* loadModule(const QString& path, QString* error) {
    const QString key = QFileInfo(path).absoluteFilePath();
    auto it = modules().find(key);
    if (it != modules().end()) {
        return &it.value();
    }
    if (!QFileInfo::exists(key)) {
        *error = QStringLiteral("The component module %1 does not exist").arg(key);
        return nullptr;
    }
    // RTLD_LOCAL: the module's symbols never mix with the host's.
    void* handle = dlopen(QFile::encodeName(key).constData(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = dlerror();
        *error = QStringLiteral("The component module %1 cannot be loaded: %2")
                     .arg(key, QString::fromLocal8Bit(why != nullptr ? why : "unknown reason"));
        return nullptr;
    }
    LoadedModule module;
    module.handle = handle;
    module.getClassObject =
        reinterpret_cast<TavorinDllGetClassObjectFn>(dlsym(handle, "DllGetClassObject"));
    module.setRunSetting =
        reinterpret_cast<TavorinModuleSetRunSettingFn>(dlsym(handle, "TavorinModuleSetRunSetting"));
    module.getRunSetting =
        reinterpret_cast<TavorinModuleGetRunSettingFn>(dlsym(handle, "TavorinModuleGetRunSetting"));
    module.uninitialize =
        reinterpret_cast<TavorinModuleUninitializeFn>(dlsym(handle, "TavorinModuleUninitialize"));
    const auto interrupt =
        reinterpret_cast<TavorinModuleInterruptFn>(dlsym(handle, "TavorinModuleInterrupt"));
    if (module.getClassObject == nullptr) {
        *error =
            QStringLiteral("The component module %1 has no entry point DllGetClassObject").arg(key);
        dlclose(handle);
        return nullptr;
    }
    addInterruptEntry(interrupt);
    if (module.setRunSetting != nullptr) {
        for (auto s = runSettings().cbegin(); s != runSettings().cend(); ++s) {
            module.setRunSetting(s.key().toUtf8().constData(), s.value().toUtf8().constData());
        }
    }
    // The module stays loaded for the life of the process: its application object and
    // windows must outlive every object it handed out.
    return &modules().insert(key, module).value();
}

int callRegistration(const char* modulePath, const char* entry) {
    const QString path =
        modulePath != nullptr ? QString::fromUtf8(modulePath) : defaultModulePath();
    QString error;
    const LoadedModule* module = loadModule(path, &error);
    if (module == nullptr) {
        setCreationError(FileNotFound, error);
        return TAVORIN_E_MODULE;
    }
    auto fn = reinterpret_cast<TavorinDllRegisterServerFn>(dlsym(module->handle, entry));
    if (fn == nullptr) {
        setCreationError(FileNotFound, QStringLiteral("The component module has no entry point %1")
                                           .arg(QString::fromLatin1(entry)));
        return TAVORIN_E_MODULE;
    }
    const int rc = fn();
    if (rc != TAVORIN_OK) {
        setCreationError(CannotCreateObject,
                         QStringLiteral("%1 failed: the registry file %2 cannot be written")
                             .arg(QString::fromLatin1(entry), Registry::path()));
    }
    return rc;
}

} // namespace

extern "C" {

TAVORIN_API const char* TavorinVersion(void) {
    return PRJTAVORIN_VERSION;
}

TAVORIN_API int TavorinCreateObject(const char* progId, TavorinObject** object) {
    if (object == nullptr) {
        return TAVORIN_E_INVALIDARG;
    }
    *object = nullptr;
    try {
        if (progId == nullptr) {
            setCreationError(CannotCreateObject, QStringLiteral("No ProgID was given"));
            return TAVORIN_E_INVALIDARG;
        }
        const QString name = QString::fromUtf8(progId);
        const std::optional<Registry::Entry> entry = Registry::find(name);
        if (!entry) {
            setCreationError(CannotCreateObject,
                             QStringLiteral("ActiveX component can't create object: %1 is not "
                                            "registered in %2")
                                 .arg(name, Registry::searchPaths().join(QStringLiteral(" or "))));
            return TAVORIN_E_NOTREGISTERED;
        }
        QString error;
        const LoadedModule* module = loadModule(entry->modulePath, &error);
        if (module == nullptr) {
            setCreationError(FileNotFound, error);
            return TAVORIN_E_MODULE;
        }
        TavorinClassFactory* factory = nullptr;
        int rc =
            module->getClassObject(entry->classId.toUtf8().constData(), "IClassFactory", &factory);
        if (rc != TAVORIN_OK || factory == nullptr) {
            setCreationError(CannotCreateObject,
                             QStringLiteral("The component module does not serve %1 (class %2)")
                                 .arg(name, entry->classId));
            return rc != TAVORIN_OK ? rc : TAVORIN_E_MODULE;
        }
        TavorinDispatch* dispatch = nullptr;
        int32_t number = 0;
        char text[1024] = {0};
        rc = factory->vtbl->createInstance(factory, entry->interfaceId.toUtf8().constData(),
                                           &dispatch, &number, text, sizeof text);
        factory->vtbl->release(factory);
        if (rc != TAVORIN_OK || dispatch == nullptr) {
            setCreationError(number != 0 ? number : CannotCreateObject, QString::fromUtf8(text));
            return rc != TAVORIN_OK ? rc : TAVORIN_E_MODULE;
        }
        *object = new TavorinObject{dispatch};
        setCreationError(0, QString());
        return TAVORIN_OK;
    } catch (...) {
        setCreationError(CannotCreateObject, QStringLiteral("The object could not be created"));
        return TAVORIN_E_EXCEPTION;
    }
}

TAVORIN_API int TavorinInvoke(TavorinObject* object, const char* member, int kind,
                              const TavorinVariant* args, int argCount, TavorinVariant* result) {
    if (object == nullptr) {
        return TAVORIN_E_INVALIDARG;
    }
    return object->dispatch->vtbl->invoke(object->dispatch, member, kind, args, argCount, result);
}

TAVORIN_API int32_t TavorinErrorNumber(const TavorinObject* object) {
    if (object == nullptr) {
        return creationError().number;
    }
    return object->dispatch->vtbl->errorNumber(object->dispatch);
}

TAVORIN_API const char* TavorinErrorDescription(const TavorinObject* object) {
    if (object == nullptr) {
        return creationError().description.constData();
    }
    return object->dispatch->vtbl->errorDescription(object->dispatch);
}

TAVORIN_API void TavorinVariantClear(TavorinVariant* variant) {
    if (variant == nullptr) {
        return;
    }
    if (variant->type == TAVORIN_VT_BSTR) {
        std::free(variant->value.text);
    }
    std::memset(variant, 0, sizeof(*variant));
}

TAVORIN_API void TavorinRelease(TavorinObject* object) {
    if (object == nullptr) {
        return;
    }
    object->dispatch->vtbl->release(object->dispatch);
    delete object;
}

TAVORIN_API int TavorinRegisterServer(const char* modulePath) {
    try {
        return callRegistration(modulePath, "DllRegisterServer");
    } catch (...) {
        return TAVORIN_E_EXCEPTION;
    }
}

TAVORIN_API int TavorinUnregisterServer(const char* modulePath) {
    try {
        return callRegistration(modulePath, "DllUnregisterServer");
    } catch (...) {
        return TAVORIN_E_EXCEPTION;
    }
}

TAVORIN_API int TavorinUninitialize(void) {
    try {
        int rc = TAVORIN_OK;
        for (const LoadedModule& m : modules()) {
            if (m.uninitialize != nullptr) {
                const int r = m.uninitialize();
                rc = r != TAVORIN_OK ? r : rc;
            }
        }
        return rc;
    } catch (...) {
        return TAVORIN_E_EXCEPTION;
    }
}

TAVORIN_API int TavorinInterrupt(int signal) {
    pendingInterrupt.store(signal);
    const int n = interruptEntryCount.load();
    for (int i = 0; i < n; ++i) {
        if (const TavorinModuleInterruptFn entry = interruptEntries[i].load()) {
            entry(signal);
        }
    }
    return TAVORIN_OK;
}

TAVORIN_API int TavorinSetRunSetting(const char* name, const char* value) {
    if (name == nullptr) {
        return TAVORIN_E_INVALIDARG;
    }
    try {
        const QString key = QString::fromUtf8(name);
        runSettings().insert(key, value != nullptr ? QString::fromUtf8(value) : QString());
        int rc = TAVORIN_OK;
        for (const LoadedModule& m : modules()) {
            if (m.setRunSetting != nullptr) {
                const int r = m.setRunSetting(name, value != nullptr ? value : "");
                rc = r != TAVORIN_OK ? r : rc;
            }
        }
        return rc;
    } catch (...) {
        return TAVORIN_E_EXCEPTION;
    }
}

TAVORIN_API int TavorinGetRunSetting(const char* name, char* buffer, int size) {
    if (name == nullptr) {
        return TAVORIN_E_INVALIDARG;
    }
    try {
        for (const LoadedModule& m : modules()) {
            if (m.getRunSetting != nullptr) {
                return m.getRunSetting(name, buffer, size);
            }
        }
        // No module yet: what the host was told.
        const auto it = runSettings().constFind(QString::fromUtf8(name));
        if (it == runSettings().cend()) {
            return TAVORIN_E_UNKNOWNNAME;
        }
        const QByteArray utf8 = it.value().toUtf8();
        if (buffer != nullptr && size > 0) {
            const int n = static_cast<int>(std::min<qsizetype>(utf8.size(), size - 1));
            std::memcpy(buffer, utf8.constData(), static_cast<size_t>(n));
            buffer[n] = '\0';
        }
        return static_cast<int>(utf8.size());
    } catch (...) {
        return TAVORIN_E_EXCEPTION;
    }
}

} // extern "C"
