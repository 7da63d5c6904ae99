#pragma once

namespace tavorin {

// A front-end that is told to stop (the program on SIGTERM or SIGINT) asks the running
// request to end: the next database call or page of the request then fails with error
// 18, so the request unwinds the way any failure does, rolling back what it began.

// Safe inside a signal handler. 0 withdraws the request.
void requestInterruption(int signal) noexcept;
// The signal of the pending request, 0 when there is none.
int interruptionSignal() noexcept;
// Throws ComponentError 18 naming the signal once a stop was asked for.
void throwIfInterrupted();

} // namespace tavorin
