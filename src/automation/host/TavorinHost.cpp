// The host library: what a front-end links to reach the component by ProgID. It reads
// the registry, loads the module once per path and forwards every call through the
// module's dispatch tables, each on the component's own thread; it never lets an
// exception out to the caller.

#include "automation/DispatchException.h"
#include "automation/ModuleAbi.h"
#include "automation/Registry.h"
#include "automation/RunSettingValue.h"
#include "automation/VariantConversion.h"
#include "automation/host/ComponentThread.h"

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
#include <mutex>
#include <optional>
#include <unistd.h>
#include <unordered_map>
#include <utility>

using namespace Qt::StringLiterals;

using tavorin::ComponentThread;
using tavorin::DispatchException;
using tavorin::Registry;
using tavorin::RunSettingValue;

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

// What a call gives back from the component's thread to the caller's.
struct Outcome {
    int code = TAVORIN_OK;
    int32_t number = 0;
    QString description;
};

// The error of the last failed call without an object of its own (a creation, a
// registration, a run setting), read with a null object. Per calling thread.
struct ThreadError {
    int32_t number = 0;
    QByteArray description;
};

ThreadError& threadError() {
    static thread_local ThreadError error;
    return error;
}

void setThreadError(int32_t number, const QString& text) {
    threadError().number = number;
    threadError().description = text.toUtf8();
}

int report(const Outcome& outcome) {
    setThreadError(outcome.number, outcome.description);
    return outcome.code;
}

int refused(const ComponentThread::Refusal& refusal) {
    return report({refusal.code, refusal.number, refusal.description});
}

// Runs body on the component's thread; its outcome becomes the calling thread's error.
int runForCaller(const std::function<Outcome()>& body) {
    Outcome outcome;
    const auto refusal = ComponentThread::run([&] {
        try {
            outcome = body();
        } catch (...) {
            outcome = {TAVORIN_E_EXCEPTION, CannotCreateObject,
                       u"The component could not carry out the call"_s};
        }
    });
    return refusal ? refused(*refusal) : report(outcome);
}

// An object handed to the front-end. Its handle is a serial number, never an address: a
// released handle can never come back as somebody else's object, and a call through it
// is told so instead of reaching freed memory.
struct HandleEntry {
    TavorinDispatch* dispatch = nullptr;
    // The error of the object's last call, copied out so that any thread can read it
    // without reaching into the component while another call runs.
    int32_t errorNumber = 0;
    QByteArray errorDescription;
};

struct Handles {
    std::mutex lock;
    std::unordered_map<quintptr, HandleEntry> live;
    quintptr lastIssued = 0;
};

Handles& handles() {
    // Never destroyed: objects a host never released stay reachable to the end.
    static Handles* table = new Handles;
    return *table;
}

quintptr keyOf(const TavorinObject* object) {
    return reinterpret_cast<quintptr>(object);
}

TavorinObject* issueHandle(TavorinDispatch* dispatch) {
    Handles& h = handles();
    std::lock_guard guard(h.lock);
    const quintptr key = ++h.lastIssued;
    h.live.emplace(key, HandleEntry{dispatch, 0, {}});
    return reinterpret_cast<TavorinObject*>(key);
}

TavorinDispatch* dispatchOf(const TavorinObject* object) {
    Handles& h = handles();
    std::lock_guard guard(h.lock);
    const auto it = h.live.find(keyOf(object));
    return it == h.live.end() ? nullptr : it->second.dispatch;
}

void setObjectError(const TavorinObject* object, int32_t number, QByteArray description) {
    Handles& h = handles();
    std::lock_guard guard(h.lock);
    const auto it = h.live.find(keyOf(object));
    if (it != h.live.end()) {
        it->second.errorNumber = number;
        it->second.errorDescription = std::move(description);
    }
}

const char* releasedObjectText() {
    return "Object variable not set: the object was released (TavorinRelease) and no longer "
           "exists, or it was never an object of the component";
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
    const QString beside = hostDirectory() + u"/prjTavorinnew.so"_s;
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
        *error = u"The component module %1 does not exist"_s.arg(key);
        return nullptr;
    }
    // RTLD_LOCAL: the module's symbols never mix with the host's.
    void* handle = dlopen(QFile::encodeName(key).constData(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = dlerror();
        *error = u"The component module %1 cannot be loaded: %2"_s.arg(
            key, QString::fromLocal8Bit(why != nullptr ? why : "unknown reason"));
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
        *error = u"The component module %1 has no entry point DllGetClassObject"_s.arg(key);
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

Outcome callRegistration(const char* modulePath, const char* entry) {
    const QString path =
        modulePath != nullptr ? QString::fromUtf8(modulePath) : defaultModulePath();
    QString error;
    const LoadedModule* module = loadModule(path, &error);
    if (module == nullptr) {
        return {TAVORIN_E_MODULE, FileNotFound, error};
    }
    auto fn = reinterpret_cast<TavorinDllRegisterServerFn>(dlsym(module->handle, entry));
    if (fn == nullptr) {
        return {TAVORIN_E_MODULE, FileNotFound,
                u"The component module has no entry point %1"_s.arg(QString::fromLatin1(entry))};
    }
    const int rc = fn();
    if (rc != TAVORIN_OK) {
        return {rc, CannotCreateObject,
                u"%1 failed: the registry file %2 cannot be written"_s.arg(
                    QString::fromLatin1(entry), Registry::path())};
    }
    return {};
}

Outcome createObject(const QString& name, TavorinObject** object) {
    const std::optional<Registry::Entry> entry = Registry::find(name);
    if (!entry) {
        return {TAVORIN_E_NOTREGISTERED, CannotCreateObject,
                u"ActiveX component can't create object: %1 is not registered in "
                u"%2. Register the component with `tavorin register`, or by "
                u"calling DllRegisterServer of the module prjTavorinnew.so "
                u"(TavorinRegisterServer)"_s.arg(name, Registry::searchPaths().join(u" or "_s))};
    }
    QString error;
    const LoadedModule* module = loadModule(entry->modulePath, &error);
    if (module == nullptr) {
        return {TAVORIN_E_MODULE, FileNotFound, error};
    }
    TavorinClassFactory* factory = nullptr;
    int rc = module->getClassObject(entry->classId.toUtf8().constData(), "IClassFactory", &factory);
    if (rc != TAVORIN_OK || factory == nullptr) {
        return {rc != TAVORIN_OK ? rc : TAVORIN_E_MODULE, CannotCreateObject,
                u"The component module does not serve %1 (class %2)"_s.arg(name, entry->classId)};
    }
    TavorinDispatch* dispatch = nullptr;
    int32_t number = 0;
    char text[1024] = {0};
    rc = factory->vtbl->createInstance(factory, entry->interfaceId.toUtf8().constData(), &dispatch,
                                       &number, text, sizeof text);
    factory->vtbl->release(factory);
    if (rc != TAVORIN_OK || dispatch == nullptr) {
        return {rc != TAVORIN_OK ? rc : TAVORIN_E_MODULE, number != 0 ? number : CannotCreateObject,
                QString::fromUtf8(text)};
    }
    *object = issueHandle(dispatch);
    return {};
}

int uninitializeModules() {
    int rc = TAVORIN_OK;
    for (const LoadedModule& m : std::as_const(modules())) {
        if (m.uninitialize != nullptr) {
            const int r = m.uninitialize();
            rc = r != TAVORIN_OK ? r : rc;
        }
    }
    return rc;
}

// A host that ends without TavorinUninitialize: the component's application and windows
// must go before any static of the process does. The exiting thread's own thread-local
// objects are destroyed before every exit handler and static destructor, so the main
// thread carries one; exit handlers stand in when another thread ends the process.
void endOfProcess() {
    ComponentThread::finish([] {
        try {
            uninitializeModules();
        } catch (...) {
        }
    });
}

struct MainThreadEnd {
    void watch() {}
    ~MainThreadEnd() {
        if (gettid() == getpid()) {
            endOfProcess();
        }
    }
};

thread_local MainThreadEnd mainThreadEnd;

__attribute__((constructor)) void watchProcessEnd() {
    mainThreadEnd.watch();
    std::atexit(endOfProcess);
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
    if (progId == nullptr) {
        return report({TAVORIN_E_INVALIDARG, CannotCreateObject, u"No ProgID was given"_s});
    }
    const QString name = QString::fromUtf8(progId);
    TavorinObject* made = nullptr;
    const int rc = runForCaller([&] { return createObject(name, &made); });
    *object = made;
    return rc;
}

TAVORIN_API int TavorinInvoke(TavorinObject* object, const char* member, int kind,
                              const TavorinVariant* args, int argCount, TavorinVariant* result) {
    if (object == nullptr) {
        return TAVORIN_E_INVALIDARG;
    }
    if (result != nullptr) {
        result->type = TAVORIN_VT_EMPTY;
        result->value.r8 = 0;
    }
    if (dispatchOf(object) == nullptr) {
        return report({TAVORIN_E_RELEASED, DispatchException::ObjectNotSet,
                       QString::fromLatin1(releasedObjectText())});
    }
    int rc = TAVORIN_E_RELEASED;
    const auto refusal = ComponentThread::run([&] {
        // Looked up again here: another thread may have released it while this call
        // waited for its turn.
        TavorinDispatch* dispatch = dispatchOf(object);
        if (dispatch == nullptr) {
            return;
        }
        rc = dispatch->vtbl->invoke(dispatch, member, kind, args, argCount, result);
        setObjectError(object, dispatch->vtbl->errorNumber(dispatch),
                       QByteArray(dispatch->vtbl->errorDescription(dispatch)));
    });
    if (refusal) {
        setObjectError(object, refusal->number, refusal->description.toUtf8());
        return refused(*refusal);
    }
    if (rc == TAVORIN_E_RELEASED) {
        return report({TAVORIN_E_RELEASED, DispatchException::ObjectNotSet,
                       QString::fromLatin1(releasedObjectText())});
    }
    return rc;
}

TAVORIN_API int32_t TavorinErrorNumber(const TavorinObject* object) {
    if (object == nullptr) {
        return threadError().number;
    }
    Handles& h = handles();
    std::lock_guard guard(h.lock);
    const auto it = h.live.find(keyOf(object));
    return it == h.live.end() ? DispatchException::ObjectNotSet : it->second.errorNumber;
}

TAVORIN_API const char* TavorinErrorDescription(const TavorinObject* object) {
    if (object == nullptr) {
        return threadError().description.constData();
    }
    Handles& h = handles();
    std::lock_guard guard(h.lock);
    const auto it = h.live.find(keyOf(object));
    return it == h.live.end() ? releasedObjectText() : it->second.errorDescription.constData();
}

TAVORIN_API void TavorinVariantClear(TavorinVariant* variant) {
    tavorin::clearTavorinVariant(variant);
}

TAVORIN_API void TavorinRelease(TavorinObject* object) {
    if (object == nullptr) {
        return;
    }
    HandleEntry entry;
    {
        Handles& h = handles();
        std::lock_guard guard(h.lock);
        const auto it = h.live.find(keyOf(object));
        if (it == h.live.end()) {
            return; // released before: nothing to do
        }
        entry = std::move(it->second);
        h.live.erase(it);
    }
    const auto refusal =
        ComponentThread::run([&] { entry.dispatch->vtbl->release(entry.dispatch); });
    if (refusal && refusal->code == TAVORIN_E_WRONGTHREAD) {
        // Still the host's to release, from the right thread.
        Handles& h = handles();
        std::lock_guard guard(h.lock);
        entry.errorNumber = refusal->number;
        entry.errorDescription = refusal->description.toUtf8();
        h.live.emplace(keyOf(object), std::move(entry));
    }
}

TAVORIN_API int TavorinRegisterServer(const char* modulePath) {
    return runForCaller([&] { return callRegistration(modulePath, "DllRegisterServer"); });
}

TAVORIN_API int TavorinUnregisterServer(const char* modulePath) {
    return runForCaller([&] { return callRegistration(modulePath, "DllUnregisterServer"); });
}

TAVORIN_API int TavorinUninitialize(void) {
    return runForCaller([] {
        const int rc = uninitializeModules();
        return Outcome{rc, 0, {}};
    });
}

// Straight to the modules, never through the component's thread: it is meant for the
// moment that thread is busy with the request to stop.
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
    const QString key = QString::fromUtf8(name);
    const QString text = value != nullptr ? QString::fromUtf8(value) : QString();
    // Checked before it is kept: a module loaded later must not hear a value it refuses.
    const QString mismatch = RunSettingValue::mismatch(key, text);
    if (!mismatch.isEmpty()) {
        return report({TAVORIN_E_TYPEMISMATCH, DispatchException::TypeMismatch, mismatch});
    }
    return runForCaller([&] {
        Outcome outcome;
        for (const LoadedModule& m : std::as_const(modules())) {
            if (m.setRunSetting != nullptr) {
                const int r = m.setRunSetting(name, text.toUtf8().constData());
                if (r != TAVORIN_OK) {
                    outcome = {r, 0, u"The component does not take the run setting %1"_s.arg(key)};
                }
            }
        }
        if (outcome.code == TAVORIN_OK) {
            runSettings().insert(key, text);
        }
        return outcome;
    });
}

TAVORIN_API int TavorinGetRunSetting(const char* name, char* buffer, int size) {
    if (name == nullptr) {
        return TAVORIN_E_INVALIDARG;
    }
    int length = TAVORIN_E_UNKNOWNNAME;
    const auto refusal = ComponentThread::run([&] {
        for (const LoadedModule& m : std::as_const(modules())) {
            if (m.getRunSetting != nullptr) {
                length = m.getRunSetting(name, buffer, size);
                return;
            }
        }
        // No module yet: what the host was told.
        const auto it = runSettings().constFind(QString::fromUtf8(name));
        if (it == runSettings().cend()) {
            return;
        }
        length = RunSettingValue::copyOut(it.value(), buffer, size);
    });
    return refusal ? refused(*refusal) : length;
}

} // extern "C"
