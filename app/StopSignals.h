#pragma once

#include <QByteArray>

namespace tavorin {

// SIGTERM, SIGINT and SIGHUP end a run cleanly: the component is asked to stop, its
// request fails at its next database call or page and unwinds (rolling back, closing the
// connection, removing the staged files), and the program exits with 128 + the signal.
// A run that cannot unwind within a few seconds (a statement waiting on the server), or
// a second signal, takes the short way out: the staged folders are removed right there
// and the process ends with the same code.
namespace StopSignals {

// Installs the handlers; the first thing the program does.
void install();
// The command the short way out names in its one line ("tavorin statement: stopped ...").
void setCommand(const QByteArray& name);
// The signal that asked the run to stop, 0 when none did.
int received() noexcept;
// Throws HostError when a stop was asked for: a step of the program that begins no
// further work once the run must end.
void throwIfReceived();
// The exit code of a stopped run and its one line ("stopped by SIGTERM").
int exitCode() noexcept;
const char* signalName(int signal) noexcept;

// Folders whose files the short way out removes; the staged outputs register theirs.
void watchFolder(const QByteArray& path);
void forgetFolder(const QByteArray& path);

// Holds the signals off while the finished files are moved into place, so a run ends
// either before the first move or after the last.
class Deferred {
public:
    Deferred();
    ~Deferred();
    Deferred(const Deferred&) = delete;
    Deferred& operator=(const Deferred&) = delete;
};

} // namespace StopSignals

} // namespace tavorin
