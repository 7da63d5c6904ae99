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

// A named step of a run where a test can have the run stopped exactly, however fast the
// build goes. With TAVORIN_TEST_STOP_AT=STEP:SIGNAL in the environment (a signal number),
// the first time the run reaches STEP it sends SIGNAL to its own process, as a clerk's
// Ctrl-C or a service manager's SIGTERM would, and goes on only once heard() says that
// the process's handler took it; by default heard() is a stop asked for of this module
// (interruptionSignal()). A signal that nobody handles within half a minute lets the run
// go on. Without the variable (every real run) nothing happens. The steps: "staged" (the
// program's outputs are staged, the database not yet reached), "storing-lines" (halfway
// through writing the statement's lines, in their transaction), "writing-pdf" (a PDF's
// first page is painted, the next one not yet), "committing" (the program's outputs are
// whole in their staging folder, not yet moved into place).
void stopPoint(const char* step, bool (*heard)() = nullptr);

} // namespace tavorin
