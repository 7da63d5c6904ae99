/*
 * Keeps one process-wide pending signal number: requestInterruption sets it, and running code
 * polls it through throwIfInterrupted. stopPoint drives the same path from a test by sending a
 * real signal and waiting until it is noticed.
 */
#include "values/Interruption.h"

#include "values/ComponentError.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace tavorin {

namespace {

// Lock-free, so a signal handler may store to it.
std::atomic<int> pendingSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

QString signalName(int signal) {
    switch (signal) {
    case SIGTERM:
        return u"SIGTERM"_s;
    case SIGINT:
        return u"SIGINT"_s;
    case SIGHUP:
        return u"SIGHUP"_s;
    default:
        return u"signal %1"_s.arg(signal);
    }
}

} // namespace

void requestInterruption(int signal) noexcept {
    // Relaxed order is enough, as the number stands alone and publishes no other data.
    pendingSignal.store(signal, std::memory_order_relaxed);
}

int interruptionSignal() noexcept {
    return pendingSignal.load(std::memory_order_relaxed);
}

// Throwing does not clear the request, so each later call throws again until
// requestInterruption(0).
void throwIfInterrupted() {
    const int signal = interruptionSignal();
    if (signal != 0) {
        throw ComponentError(
            ComponentError::UserInterrupt,
            u"User interrupt occurred: the request was stopped by %1"_s.arg(signalName(signal)));
    }
}

void stopPoint(const char* step, bool (*heard)()) {
    // Read once, at the first stop point reached; later changes to the environment have no effect.
    static const QByteArray wanted = qgetenv("TAVORIN_TEST_STOP_AT");
    if (wanted.isEmpty()) {
        return;
    }
    const qsizetype colon = wanted.lastIndexOf(':');
    if (colon <= 0 || wanted.left(colon) != step) {
        return;
    }
    static std::atomic<bool> stopped{false};
    bool ok = false;
    const int signal = wanted.mid(colon + 1).toInt(&ok);
    // The exchange comes last, so a bad signal number does not use up the single stop. Once it is
    // used, a step reached again passes straight through.
    if (!ok || signal <= 0 || stopped.exchange(true)) {
        return;
    }
    // To the process, not this thread: the component's thread keeps the signals blocked
    // for its host, whose own threads take them.
    ::kill(::getpid(), signal);
    const QDeadlineTimer patience(std::chrono::seconds(30));
    while (!(heard != nullptr ? heard() : interruptionSignal() != 0) && !patience.hasExpired()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace tavorin
