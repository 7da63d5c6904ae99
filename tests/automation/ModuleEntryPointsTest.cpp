// The module's own entry points, as a host other than ours would call them.

#include "automation/ModuleAbi.h"

#include <cstdlib>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <string>
#include <thread>

namespace {

// Opens the module for each test and looks up the two entry points the tests call. The handle
// stays open, so within one process a later test gets the same loaded module with its state; a
// test therefore has to release the objects it creates, or the canUnloadNow checks of another
// would fail.
class ModuleEntryPoints : public ::testing::Test {
protected:
    void SetUp() override {
        // RTLD_NOW resolves the module's functions at once, so a missing one fails here and not in
        // the middle of a test. RTLD_LOCAL keeps its symbols out of the global scope, which the
        // RTLD_DEFAULT lookup below depends on.
        module = dlopen(TAVORIN_MODULE_FILE, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(module, nullptr) << dlerror();
        getClassObject =
            reinterpret_cast<TavorinDllGetClassObjectFn>(dlsym(module, "DllGetClassObject"));
        canUnloadNow = reinterpret_cast<TavorinDllCanUnloadNowFn>(dlsym(module, "DllCanUnloadNow"));
        // A fatal failure in SetUp makes gtest skip the test body, so the tests can call both
        // pointers without checking them.
        ASSERT_NE(getClassObject, nullptr);
        ASSERT_NE(canUnloadNow, nullptr);
    }

    void* module = nullptr;
    TavorinDllGetClassObjectFn getClassObject = nullptr;
    TavorinDllCanUnloadNowFn canUnloadNow = nullptr;
};

TEST_F(ModuleEntryPoints, OnlyTheEntryPointsAreExported) {
    for (const char* entry :
         {"DllRegisterServer", "DllUnregisterServer", "DllGetClassObject", "DllCanUnloadNow",
          "TavorinModuleSetRunSetting", "TavorinModuleGetRunSetting"}) {
        EXPECT_NE(dlsym(module, entry), nullptr) << entry;
    }
    // The component's own code stays private to the module and the core beside it: a
    // host's own libraries neither see it nor clash with it.
    EXPECT_EQ(dlsym(RTLD_DEFAULT, "_ZN7tavorin7contextEv"), nullptr);
    // The windows part is loaded only when a window is asked for, the paint part only when
    // a page is painted.
    std::string folder = TAVORIN_MODULE_FILE;
    // Keeps the trailing slash: "/a/b.so" gives "/a/". Without a slash, rfind returns npos, and
    // npos + 1 wraps to 0, which leaves an empty folder.
    folder = folder.substr(0, folder.rfind('/') + 1);
    for (const char* file : {"prjTavorinWindows.so", "prjTavorinPaint.so"}) {
        const std::string part = folder + file;
        // RTLD_NOLOAD returns a handle only if the library is already loaded, so the probe doesn't
        // load the part it asks about.
        EXPECT_EQ(dlopen(part.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << part;
    }
}

TEST_F(ModuleEntryPoints, ClassObjectsByClassIdAndTheirInstances) {
    struct Case {
        const char* classId;
        const char* interfaceId;
        int expected;
    };
    // Class ids match without regard to case, and a null interface id is accepted. An unknown
    // class and an unknown interface are told apart by their codes.
    const Case cases[] = {
        {"{6F1C2A40-3B7E-4D8A-9C15-2E4B7A90D101}", "IClassFactory", TAVORIN_OK},
        {"{6f1c2a40-3b7e-4d8a-9c15-2e4b7a90d103}", nullptr, TAVORIN_OK},
        {"{00000000-0000-0000-0000-000000000000}", "IClassFactory", TAVORIN_E_NOTREGISTERED},
        {"{6F1C2A40-3B7E-4D8A-9C15-2E4B7A90D101}", "IUnknownThing", TAVORIN_E_INVALIDARG},
        {nullptr, "IClassFactory", TAVORIN_E_INVALIDARG},
    };
    for (const Case& c : cases) {
        // A made-up non-null pointer, never followed: it shows that a failing call itself sets the
        // result to null.
        TavorinClassFactory* factory = reinterpret_cast<TavorinClassFactory*>(0x1);
        EXPECT_EQ(getClassObject(c.classId, c.interfaceId, &factory), c.expected)
            << (c.classId ? c.classId : "null");
        if (c.expected != TAVORIN_OK) {
            EXPECT_EQ(factory, nullptr);
        }
    }
    EXPECT_EQ(getClassObject("{6F1C2A40-3B7E-4D8A-9C15-2E4B7A90D101}", nullptr, nullptr),
              TAVORIN_E_INVALIDARG);

    TavorinClassFactory* factory = nullptr;
    ASSERT_EQ(getClassObject("{6F1C2A40-3B7E-4D8A-9C15-2E4B7A90D101}", "IClassFactory", &factory),
              TAVORIN_OK);
    // The factory is already held at this point, so a factory alone doesn't count as a live
    // object; 0 means the module may be unloaded.
    EXPECT_EQ(canUnloadNow(), 0) << "no object alive yet";
    TavorinDispatch* soa = nullptr;
    int32_t number = 0;
    char text[256] = {0};
    // The error number and text go into the caller's own variables, since no object exists yet
    // that could hold them.
    ASSERT_EQ(factory->vtbl->createInstance(factory, "_clsSOA", &soa, &number, text, sizeof text),
              TAVORIN_OK)
        << text;
    EXPECT_EQ(canUnloadNow(), 1) << "an object is alive";

    TavorinDispatch* other = nullptr;
    // This class id belongs to the factory that has just made a _clsSOA; asked for another class's
    // interface it refuses, and the text names what was asked for.
    EXPECT_EQ(
        factory->vtbl->createInstance(factory, "_clsMaster", &other, &number, text, sizeof text),
        TAVORIN_E_INVALIDARG);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(number, 430);
    EXPECT_NE(std::string(text).find("_clsMaster"), std::string::npos) << text;

    // Releasing the only instance must bring the answer back to 0.
    soa->vtbl->release(soa);
    factory->vtbl->release(factory);
    EXPECT_EQ(canUnloadNow(), 0);
}

// A host that calls the module straight from a second thread, while the component lives on
// the first: turned away at once with the automation error of a call from the wrong
// thread, and the object stays usable from its own.
TEST_F(ModuleEntryPoints, ACallFromAnotherThreadIsRefusedAtOnce) {
    TavorinClassFactory* factory = nullptr;
    ASSERT_EQ(getClassObject("{6F1C2A40-3B7E-4D8A-9C15-2E4B7A90D103}", nullptr, &factory),
              TAVORIN_OK);
    TavorinDispatch* master = nullptr;
    int32_t number = 0;
    char text[256] = {0};
    ASSERT_EQ(factory->vtbl->createInstance(factory, nullptr, &master, &number, text, sizeof text),
              TAVORIN_OK)
        << text;

    // The second thread only records its results here. They are checked after join, which also
    // guarantees that its writes are visible to this thread.
    int invoked = 0;
    int32_t invokeNumber = 0;
    std::string invokeText;
    int created = 0;
    int32_t createNumber = 0;
    TavorinDispatch* other = nullptr;
    std::thread intruder([&] {
        TavorinVariant result{};
        invoked = master->vtbl->invoke(master, "LastName", TAVORIN_INVOKE_PROPERTYGET, nullptr, 0,
                                       &result);
        // The error is read on the second thread as well, so these two calls have to work from
        // there even though invoke is refused. The text is copied before the thread ends.
        invokeNumber = master->vtbl->errorNumber(master);
        invokeText = master->vtbl->errorDescription(master);
        // Creating an object is refused like calling one, so the factory is bound to the first
        // thread too.
        created = factory->vtbl->createInstance(factory, nullptr, &other, &createNumber, text,
                                                sizeof text);
    });
    intruder.join();
    EXPECT_EQ(invoked, TAVORIN_E_WRONGTHREAD);
    EXPECT_EQ(invokeNumber, -2147417842);
    EXPECT_NE(invokeText.find("marshalled for a different thread"), std::string::npos)
        << invokeText;
    EXPECT_EQ(created, TAVORIN_E_WRONGTHREAD);
    EXPECT_EQ(createNumber, -2147417842);
    EXPECT_EQ(other, nullptr);

    TavorinVariant result{};
    // The same call as the refused one, now from the object's own thread.
    EXPECT_EQ(
        master->vtbl->invoke(master, "LastName", TAVORIN_INVOKE_PROPERTYGET, nullptr, 0, &result),
        TAVORIN_OK);
    EXPECT_EQ(result.type, TAVORIN_VT_BSTR);
    // The returned text belongs to the caller, who frees it with std::free.
    std::free(result.value.text);
    master->vtbl->release(master);
    factory->vtbl->release(factory);
}

} // namespace
