/*
 * Turns SIGTERM, SIGINT and SIGHUP into an orderly end of the run, with a forced end behind it.
 * The first signal is recorded by onStop(), passed to TavorinInterrupt() and followed by an alarm;
 * a second signal or the alarm leads to leaveNow(), which deletes the watched folders and exits
 * from within the handler. Ordinary code learns of the stop through received() and
 * throwIfReceived(). The command name and folder paths sit in fixed arrays, filled beforehand,
 * because a handler must not allocate memory.
 */
#include "StopSignals.h"

#include "HostError.h"
#include "prjTavorin.h"

#include <QString>
#include <atomic>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace tavorin::StopSignals {

namespace {

// How long a stopped run may take to unwind before the short way out.
constexpr unsigned graceSeconds = 5;

// Handlers, their masks and Deferred all take their signals from this list; a signal added here
// also needs its case in signalName().
constexpr int stopSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Zero means no stop was asked for. The first signal sets it and a later one leaves it alone, so
// the message and exit code name the first.
volatile sig_atomic_t stopSignal = 0;

// The watched folders, written only outside the handler and read inside it: a slot is
// filled before it is marked in use.
constexpr int maxFolders = 8;
struct Folder {
    char path[4096];
    std::atomic<bool> inUse{false};
};
Folder folders[maxFolders];

char command[64] = "tavorin";

void writeError(const char* text) {
    const ssize_t ignored = ::write(STDERR_FILENO, text, std::strlen(text));
    (void)ignored;
}

// Only calls that are safe in a signal handler: the folder's entries are read with the
// raw system call, each is unlinked, then the folder goes.
void removeFolderNow(const char* path) {
    const int dir = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (dir < 0) {
        return;
    }
    // The records begin with 64-bit fields, hence the alignment. One call may return only part of
    // a large folder, so the loop goes on until it gets 0 (the end) or an error.
    alignas(8) char buffer[4096];
    for (;;) {
        const long n = ::syscall(SYS_getdents64, dir, buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        for (long offset = 0; offset < n;) {
            struct Entry {
                unsigned long long inode;
                long long next;
                unsigned short length;
                unsigned char type;
                char name[1];
            };
            const auto* entry = reinterpret_cast<const Entry*>(buffer + offset);
            if (std::strcmp(entry->name, ".") != 0 && std::strcmp(entry->name, "..") != 0) {
                ::unlinkat(dir, entry->name, 0);
            }
            // Records differ in size with their names, so the step is the length the kernel wrote,
            // not the size of Entry.
            offset += entry->length;
        }
    }
    ::close(dir);
    ::rmdir(path);
}

[[noreturn]] void leaveNow() {
    for (Folder& folder : folders) {
        if (folder.inUse.load()) {
            removeFolderNow(folder.path);
        }
    }
    const int signal = stopSignal;
    writeError(command);
    writeError(": stopped by ");
    writeError(signalName(signal));
    writeError("\n");
    ::_exit(128 + signal);
}

void onStop(int signal) {
    if (stopSignal != 0) {
        leaveNow();
    }
    stopSignal = signal;
    TavorinInterrupt(signal);
    ::alarm(graceSeconds);
}

void onGraceOver(int) {
    leaveNow();
}

void setHandler(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    for (const int s : stopSignals) {
        sigaddset(&action.sa_mask, s);
    }
    sigaddset(&action.sa_mask, SIGALRM);
    // No SA_RESTART: a password prompt or a wait on input ends at once.
    action.sa_flags = 0;
    ::sigaction(signal, &action, nullptr);
}

sigset_t stopSet() {
    sigset_t set;
    sigemptyset(&set);
    for (const int s : stopSignals) {
        sigaddset(&set, s);
    }
    return set;
}

} // namespace

void install() {
    for (const int s : stopSignals) {
        setHandler(s, onStop);
    }
    setHandler(SIGALRM, onGraceOver);
}

void setCommand(const QByteArray& name) {
    // "tavorin " takes 8 bytes and the name at most 64 - 10 = 54, so the text is at most 62 bytes
    // and its terminator fits.
    const QByteArray text = "tavorin " + name.left(static_cast<qsizetype>(sizeof command) - 10);
    std::memcpy(command, text.constData(), static_cast<size_t>(text.size()));
    command[text.size()] = '\0';
}

int received() noexcept {
    return stopSignal;
}

void throwIfReceived() {
    if (stopSignal != 0) {
        throw HostError(u"stopped by %1"_s.arg(QString::fromLatin1(signalName(stopSignal))));
    }
}

int exitCode() noexcept {
    return 128 + stopSignal;
}

const char* signalName(int signal) noexcept {
    switch (signal) {
    case SIGTERM:
        return "SIGTERM";
    case SIGINT:
        return "SIGINT";
    case SIGHUP:
        return "SIGHUP";
    default:
        return "a signal";
    }
}

void watchFolder(const QByteArray& path) {
    // A path that does not fit with its terminator is left unwatched rather than cut, since a cut
    // path could name another folder.
    if (path.size() >= static_cast<qsizetype>(sizeof(Folder::path))) {
        return;
    }
    for (Folder& folder : folders) {
        if (!folder.inUse.load()) {
            std::memcpy(folder.path, path.constData(), static_cast<size_t>(path.size()));
            folder.path[path.size()] = '\0';
            folder.inUse.store(true);
            return;
        }
    }
}

void forgetFolder(const QByteArray& path) {
    for (Folder& folder : folders) {
        if (folder.inUse.load() && path == folder.path) {
            folder.inUse.store(false);
        }
    }
}

// A signal that arrives while blocked stays pending and is delivered when the destructor unblocks
// it. These objects do not nest: the first one destroyed lets the signals through again.
Deferred::Deferred() {
    const sigset_t set = stopSet();
    ::sigprocmask(SIG_BLOCK, &set, nullptr);
}

Deferred::~Deferred() {
    const sigset_t set = stopSet();
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

} // namespace tavorin::StopSignals
