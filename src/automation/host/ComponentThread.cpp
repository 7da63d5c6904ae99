#include "automation/host/ComponentThread.h"

#include "automation/DispatchException.h"
#include "prjTavorin.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <pthread.h>
#include <thread>

using namespace Qt::StringLiterals;

namespace tavorin {

namespace {

enum class Mode { Undecided, OwnThread, HostApplication };

struct State {
    // Held by the calling thread for the whole call: calls are served one at a time.
    // Recursive, so a host thread that already holds it (inside a call of its own, in a
    // window's event loop) gets a refusal instead of a deadlock.
    std::recursive_mutex call;
    int callsInProgress = 0;

    std::mutex handoff;
    std::condition_variable taskArrived;
    std::condition_variable taskDone;
    const std::function<void()>* task = nullptr;
    std::thread worker;
    std::atomic<std::thread::id> workerId{};

    std::atomic<Mode> mode{Mode::Undecided};
    QThread* hostThread = nullptr;
    std::atomic<bool> finished{false};
};

State& state() {
    // Never destroyed: host threads may still knock while the process takes its statics
    // down, and must find a lock to be refused by.
    static State* s = new State;
    return *s;
}

ComponentThread::Refusal wrongThread() {
    return {TAVORIN_E_WRONGTHREAD, DispatchException::WrongThread,
            u"Automation error: the component lives on the thread of the host's "
            u"own Qt application and cannot be called from another thread; call "
            u"it from the application's thread"_s};
}

ComponentThread::Refusal rejected(const QString& why) {
    return {TAVORIN_E_REJECTED, DispatchException::CallRejected,
            u"Call was rejected by callee: %1"_s.arg(why)};
}

ComponentThread::Refusal processEnding() {
    return rejected(u"the host process is ending and the component is closed"_s);
}

void runGuarded(const std::function<void()>& task) {
    try {
        task();
    } catch (...) {
        // Every task reports its own failure; nothing may end the serving thread.
    }
}

// What a call left for the event loop (deferred deletions, posted events) is done before
// the thread waits again, so a host that only ever calls keeps its memory level.
void settle() {
    if (QCoreApplication::instance() == nullptr) {
        return;
    }
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Serves until the process is gone: the thread never ends (see finish()).
void serve() {
    State& s = state();
    std::unique_lock lock(s.handoff);
    for (;;) {
        s.taskArrived.wait(lock, [&] { return s.task != nullptr; });
        const std::function<void()>* task = s.task;
        lock.unlock();
        runGuarded(*task);
        runGuarded(settle);
        lock.lock();
        s.task = nullptr;
        s.taskDone.notify_all();
    }
}

// With the call lock held: runs task on our thread, starting it on first use.
void handOff(const std::function<void()>& task) {
    State& s = state();
    if (!s.worker.joinable()) {
        // Signals are the host's: its handlers (a stop on SIGTERM, a prompt that a signal
        // breaks) expect them on its own threads, and the mask is inherited at creation.
        sigset_t all;
        sigset_t previous;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &previous);
        s.worker = std::thread(serve);
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        s.workerId = s.worker.get_id();
    }
    std::unique_lock lock(s.handoff);
    s.task = &task;
    s.taskArrived.notify_one();
    s.taskDone.wait(lock, [&] { return s.task == nullptr; });
}

void decideMode() {
    State& s = state();
    if (s.mode != Mode::Undecided) {
        return;
    }
    // A Qt host's application owns the only GUI thread there can be; without one, the
    // component gets a thread of its own.
    if (QCoreApplication* app = QCoreApplication::instance()) {
        s.hostThread = app->thread();
        s.mode = Mode::HostApplication;
    } else {
        s.mode = Mode::OwnThread;
    }
}

} // namespace

std::optional<ComponentThread::Refusal> ComponentThread::run(const std::function<void()>& task) {
    State& s = state();
    if (s.finished) {
        return processEnding();
    }
    if (s.mode == Mode::Undecided) {
        std::lock_guard lock(s.call);
        decideMode();
    }
    if (s.mode == Mode::HostApplication) {
        // Checked before waiting for the lock: the host's thread may hold it for as long
        // as a window stays open.
        if (QThread::currentThread() != s.hostThread) {
            return wrongThread();
        }
        std::lock_guard lock(s.call);
        if (s.finished) {
            return processEnding();
        }
        if (s.callsInProgress > 0) {
            return rejected(u"the component is still busy with another call from "
                            u"this thread"_s);
        }
        ++s.callsInProgress;
        runGuarded(task);
        --s.callsInProgress;
        return std::nullopt;
    }
    if (std::this_thread::get_id() == s.workerId.load()) {
        return rejected(u"the component called itself back"_s);
    }
    std::lock_guard lock(s.call);
    if (s.finished) {
        return processEnding();
    }
    handOff(task);
    return std::nullopt;
}

void ComponentThread::finish(const std::function<void()>& lastTask) {
    State& s = state();
    if (s.mode == Mode::HostApplication) {
        // The host's application is the host's to close; only what the component holds
        // goes, and only on its own thread.
        if (QThread::currentThread() == s.hostThread && !s.finished.exchange(true)) {
            std::lock_guard lock(s.call);
            runGuarded(lastTask);
        }
        return;
    }
    if (s.finished.exchange(true)) {
        return;
    }
    // Waits for a call in flight to end; later ones are refused.
    std::lock_guard lock(s.call);
    if (!s.worker.joinable()) {
        return;
    }
    handOff(lastTask);
    // The thread is not ended, only left waiting for a task that never comes. Qt takes
    // the first thread that used it for its main thread, which here is ours, and what Qt
    // keeps of that thread is freed when the thread ends; Qt's own statics and its
    // plugins' instances, destroyed later in the exit, still reach it (the offscreen
    // plugin's instance read it after it was freed). Left alone, the thread and what Qt
    // keeps of it last as long as the process.
}

} // namespace tavorin
