#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

namespace tavorin {

// The one thread on which the component lives. Its windows, its application object, its
// database connection and its shared request state belong to one thread, while a
// front-end may call from any of its own. Every call is handed to that thread, served one
// at a time, and the calling thread waits for its result.
//
// A host with no Qt application of its own gets a thread of ours that does nothing but
// serve calls, so a call never waits on a thread that may be blocked in the host's own
// code. A host that brings its own Qt application keeps the component on that
// application's thread: a call from any other thread is refused at once, since nothing
// can tell whether the host's thread will ever come back to its event loop.
class ComponentThread {
public:
    struct Refusal {
        int code = 0;       // the return code of the C interface
        int32_t number = 0; // the classic error number
        QString description;
    };

    // Runs task on the component's thread, or refuses it at once and says why.
    static std::optional<Refusal> run(const std::function<void()>& task);

    // Runs a last task on the component's thread at process end: the application object
    // and the windows go while the libraries they use are whole. Calls after it are
    // refused. The thread of ours is not ended: it waits, with nothing more to do, until
    // the process is gone, since Qt's statics may still belong to it.
    static void finish(const std::function<void()>& lastTask);
};

} // namespace tavorin
