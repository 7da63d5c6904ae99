// A front-end that is a Qt program itself: the component shares its application, so it
// lives on that application's thread. A call from any other thread is refused at once
// (nothing can tell whether the application's thread will come back to its event loop to
// serve it); here the application's thread is blocked joining the caller, so a call that
// waited for it would never return.

#include "FrontEnd.h"

#include <QApplication>
#include <gtest/gtest.h>
#include <string>
#include <thread>

namespace {

using namespace frontend;

constexpr int32_t WrongThread = -2147417842; // the automation error RPC_E_WRONG_THREAD

TEST(QtHost, CallsFromOtherThreadsAreRefusedAtOnce) {
    int argc = 1;
    char name[] = "qt-host";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    scratchFolder("tavorin-qt-host");
    ASSERT_EQ(TavorinRegisterServer(TAVORIN_MODULE_FILE), TAVORIN_OK)
        << TavorinErrorDescription(nullptr);
    TavorinObject* soa = nullptr;
    ASSERT_EQ(TavorinCreateObject("prjTavorin.clsSOA", &soa), TAVORIN_OK)
        << TavorinErrorDescription(nullptr);
    ASSERT_EQ(put(soa, "UserId", text("CLERK1")).rc, TAVORIN_OK);

    Outcome fromWorker;
    Outcome creationFromWorker;
    std::thread worker([&] {
        fromWorker = put(soa, "UserId", text("INTRUDER"));
        TavorinObject* other = nullptr;
        creationFromWorker.rc = TavorinCreateObject("prjTavorin.clsMaster", &other);
        creationFromWorker.number = TavorinErrorNumber(nullptr);
        creationFromWorker.description = TavorinErrorDescription(nullptr);
        EXPECT_EQ(other, nullptr);
    });
    worker.join();

    EXPECT_EQ(fromWorker.rc, TAVORIN_E_WRONGTHREAD) << fromWorker;
    EXPECT_EQ(fromWorker.number, WrongThread) << fromWorker;
    EXPECT_NE(fromWorker.description.find("call it from the application's thread"),
              std::string::npos)
        << fromWorker;
    EXPECT_EQ(creationFromWorker.rc, TAVORIN_E_WRONGTHREAD) << creationFromWorker;
    EXPECT_EQ(creationFromWorker.number, WrongThread) << creationFromWorker;

    // The application's own thread goes on as before, and finds the value it set.
    EXPECT_EQ(get(soa, "UserId").value, "\"CLERK1\"");
    TavorinRelease(soa);
}

} // namespace
