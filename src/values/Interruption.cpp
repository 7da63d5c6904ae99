/*
 * Keeps the latest stop request as a signal number in one atomic, and turns it into an exception
 * when running code polls through throwIfInterrupted.
 */
#include "values/Interruption.h"

#include "values/ComponentError.h"

#include <atomic>
#include <csignal>

namespace tavorin {

namespace {

// Lock-free, so a signal handler may store to it.
std::atomic<int> pendingSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

QString signalName(int signal) {
    switch (signal) {
    case SIGTERM:
        return QStringLiteral("SIGTERM");
    case SIGINT:
        return QStringLiteral("SIGINT");
    case SIGHUP:
        return QStringLiteral("SIGHUP");
    default:
        return QStringLiteral("signal %1").arg(signal);
    }
}

} // namespace

void requestInterruption(int signal) noexcept {
    // Relaxed order is enough: the number is the whole message and no other data is published with
    // it.
    pendingSignal.store(signal, std::memory_order_relaxed);
}

int interruptionSignal() noexcept {
    return pendingSignal.load(std::memory_order_relaxed);
}

// Throwing leaves the request pending, so later calls throw again until 0 is stored.
void throwIfInterrupted() {
    const int signal = interruptionSignal();
    if (signal != 0) {
        throw ComponentError(
            ComponentError::UserInterrupt,
            QStringLiteral("User interrupt occurred: the request was stopped by %1")
                .arg(signalName(signal)));
    }
}

} // namespace tavorin
