// tavorin batch: its pool of worker processes.

#include "BatchWorkers.h"

#include "HostError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

// Keeps a fixed number of slots, each for one child process of this same program that makes
// statements one after another. send starts a worker where the slot is empty, writes it a request
// and marks it busy; next waits on the busy slots, and read turns an answer, or the end of a
// worker, into a WorkerDone. Requests travel over a pipe to the worker's standard input, answers
// over another from its descriptor 3, and what it prints goes to the slot's log. The signal
// handler shares the stop flags and the busy process ids with the pool.
extern char** environ;

namespace tavorin {

namespace batchstop {

// asked holds the first stop signal and now the latest one to pass on to busy workers; while now
// is 0, statements in progress may finish.
volatile sig_atomic_t asked = 0;
volatile sig_atomic_t now = 0;

namespace {

// The workers making a statement, the ones a stop is passed on to.
volatile sig_atomic_t busyPids[maxWorkers];

// A first Ctrl-C sets only asked. A second one, or any SIGTERM or SIGHUP, also sets now and is
// sent to the busy workers: SIGINT and then SIGTERM leaves asked at SIGINT and now at SIGTERM.
void onStop(int signal) {
    if (asked == 0 && signal == SIGINT) {
        asked = signal;
        return;
    }
    if (asked == 0) {
        asked = signal;
    }
    now = signal;
    for (const sig_atomic_t pid : busyPids) {
        if (pid > 0) {
            ::kill(static_cast<pid_t>(pid), signal);
        }
    }
}

// A pid of 0 clears the slot; the handler skips it, since kill with 0 would signal the batch's own
// process group.
void setBusy(int slot, pid_t pid) {
    busyPids[slot] = pid;
}

} // namespace

void install() {
    struct sigaction action {};
    action.sa_handler = onStop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: the wait for a worker returns to look
    for (const int s : {SIGINT, SIGTERM, SIGHUP}) {
        ::sigaction(s, &action, nullptr);
    }
    // A worker that died is found by its answer that never comes, not by a signal that
    // would end the batch with it.
    ::signal(SIGPIPE, SIG_IGN);
}

const char* signalText(int signal) {
    return signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : "SIGHUP";
}

} // namespace batchstop

namespace {

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// A pipe whose ends are above the standard descriptors and 3, so that a worker's ends
// can be moved onto 0 and 3 in any order; neither end is inherited as it is.
void workerPipe(int ends[2]) {
    int made[2];
    if (::pipe2(made, O_CLOEXEC) != 0) {
        throw HostError(u"cannot start a worker: %1"_s.arg(systemError(errno)));
    }
    for (int i = 0; i < 2; ++i) {
        // Takes the lowest free descriptor from 10 up. The copies that spawnWorker makes on 0 and
        // 3 lose the close-on-exec flag, so only those reach the worker.
        ends[i] = ::fcntl(made[i], F_DUPFD_CLOEXEC, 10);
        ::close(made[i]);
    }
    if (ends[0] < 0 || ends[1] < 0) {
        throw HostError(u"cannot start a worker: %1"_s.arg(systemError(errno)));
    }
}

QString programPath() {
    return QFileInfo(u"/proc/self/exe"_s).canonicalFilePath();
}

// The program itself, in a process group of its own so that the terminal's Ctrl-C
// reaches the batch only and the admissions in progress can finish.
pid_t spawnWorker(const QStringList& arguments, int input, int results, const QString& log) {
    std::vector<QByteArray> args{programPath().toLocal8Bit()};
    for (const QString& a : arguments) {
        args.push_back(a.toLocal8Bit());
    }
    // argv points into the byte arrays of args, so args must stay unchanged until the spawn is
    // done.
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (QByteArray& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const QByteArray logPath = QFile::encodeName(log);
    posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, results, 3);
    // Appended to, so that the batch can empty it before each statement.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, logPath.constData(),
                                     O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t defaults;
    sigemptyset(&defaults);
    // An ignored signal stays ignored across exec, so without this the workers would inherit the
    // SIGPIPE setting that install makes.
    for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGALRM, SIGPIPE}) {
        sigaddset(&defaults, s);
    }
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    // posix_spawn returns its error number and need not set errno, hence rc in the message below.
    const int rc = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (rc != 0) {
        throw HostError(u"cannot start a worker: %1"_s.arg(systemError(rc)));
    }
    return pid;
}

// The worker's one-line failure, the last line it said as "tavorin COMMAND: ...".
QString lastFailureLine(const QString& log) {
    QFile file(log);
    QString text;
    if (file.open(QIODevice::ReadOnly)) {
        for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
            if (line.startsWith(QLatin1String("tavorin "))) {
                // Cuts after the first ": " only: "tavorin statement: error 12: no such number"
                // leaves "error 12: no such number", which failureResult can take apart.
                text = line.section(u": "_s, 1).trimmed();
            }
        }
    }
    return text;
}

} // namespace

WorkerPool::WorkerPool(int size, QStringList arguments, QString logFolder)
    : m_arguments(std::move(arguments)), m_logFolder(std::move(logFolder)),
      m_workers(static_cast<size_t>(size)) {}

// An idle worker ends by itself once reap closes its input. A busy one is told to stop first, or
// the wait would last until its statement is done.
WorkerPool::~WorkerPool() {
    for (int slot = 0; slot < static_cast<int>(m_workers.size()); ++slot) {
        Worker& w = m_workers[static_cast<size_t>(slot)];
        if (w.pid <= 0) {
            continue;
        }
        if (w.busy) {
            ::kill(w.pid, SIGTERM);
        }
        reap(slot);
    }
}

int WorkerPool::busyCount() const {
    int count = 0;
    for (const Worker& w : m_workers) {
        count += w.busy ? 1 : 0;
    }
    return count;
}

QString WorkerPool::logOf(int slot) const {
    return QDir(m_logFolder).filePath(u"worker-%1.log"_s.arg(slot + 1));
}

// The batch closes its copies of the worker's two ends after the spawn. If it kept the writing end
// of results, read would never see the pipe end when the worker dies.
void WorkerPool::start(int slot) {
    int input[2];
    int results[2];
    workerPipe(input);
    try {
        workerPipe(results);
    } catch (...) {
        ::close(input[0]);
        ::close(input[1]);
        throw;
    }
    Worker& w = m_workers[static_cast<size_t>(slot)];
    try {
        w.pid = spawnWorker(m_arguments, input[0], results[1], logOf(slot));
    } catch (...) {
        for (const int fd : {input[0], input[1], results[0], results[1]}) {
            ::close(fd);
        }
        throw;
    }
    ::close(input[0]);
    ::close(results[1]);
    w.input = input[1];
    w.results = results[0];
    w.pending.clear();
}

// A pipe may take only part of a line, so this goes on until all is written. False leaves the
// reason in errno.
bool WorkerPool::write(const Worker& worker, const QByteArray& line) const {
    qsizetype done = 0;
    while (done < line.size()) {
        const ssize_t n =
            ::write(worker.input, line.constData() + done, static_cast<size_t>(line.size() - done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += n;
    }
    return true;
}

// The slot must be idle: a worker is given one request at a time, and read takes a second answer
// for an error.
void WorkerPool::send(int slot, const QStringList& command) {
    const QByteArray line = requestLine(command);
    Worker& w = m_workers[static_cast<size_t>(slot)];
    if (w.pid <= 0) {
        start(slot);
    }
    // Its log says what this statement said, and only that.
    [[maybe_unused]] const int emptied = ::truncate(QFile::encodeName(logOf(slot)).constData(), 0);
    if (!write(w, line)) {
        // The worker ended while it waited (killed, or out of memory): a new one makes it.
        reap(slot);
        start(slot);
        if (!write(w, line)) {
            // Saved first, because the calls in reap can change errno.
            const int why = errno;
            reap(slot);
            throw HostError(u"cannot give a worker its statement: %1"_s.arg(systemError(why)));
        }
    }
    w.busy = true;
    batchstop::setBusy(slot, w.pid);
    // A stop that came before setBusy found no pid to signal, so it is passed on here. Checking
    // before setBusy would leave a gap in which a stop is lost.
    if (batchstop::now != 0) {
        ::kill(w.pid, batchstop::now);
    }
}

int WorkerPool::reap(int slot) {
    Worker& w = m_workers[static_cast<size_t>(slot)];
    // Cleared before the wait, because the system may give the pid to another process once waitpid
    // has collected it.
    batchstop::setBusy(slot, 0);
    // Closing the input comes before waitpid too: an idle worker ends only when its input does,
    // and the wait would otherwise not return.
    for (int* fd : {&w.input, &w.results}) {
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
    }
    int status = 0;
    pid_t rc = 0;
    do {
        rc = ::waitpid(w.pid, &status, 0);
    } while (rc < 0 && errno == EINTR);
    w = Worker();
    if (rc < 0) {
        return 1;
    }
    // A worker that exits with 3 gives 3; one killed by SIGTERM, signal 15, gives 143, as a shell
    // reports it.
    return WIFEXITED(status) ? WEXITSTATUS(status)
                             : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

WorkerDone WorkerPool::lost(int slot, const QString& why) {
    // Reaped before the log is read, so that the worker has written its last line.
    const int exitCode = reap(slot);
    const QString said = why.isEmpty() ? lastFailureLine(logOf(slot)) : why;
    return {slot, failureResult(said, exitCode)};
}

std::optional<WorkerDone> WorkerPool::read(int slot) {
    Worker& w = m_workers[static_cast<size_t>(slot)];
    char buffer[4096];
    const ssize_t n = ::read(w.results, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) {
        return std::nullopt;
    }
    if (n <= 0) {
        return lost(slot);
    }
    // A long answer can come in several pieces; they gather here over several calls until the line
    // break arrives.
    w.pending.append(buffer, n);
    const qsizetype end = w.pending.indexOf('\n');
    if (end < 0) {
        return std::nullopt;
    }
    const std::optional<WorkerResult> result = resultOf(w.pending.left(end));
    // One request has one answer, so bytes after the line break are as wrong as an unreadable
    // line. The kill keeps reap from waiting on a worker that is still running.
    if (!result || end + 1 != w.pending.size()) {
        ::kill(w.pid, SIGKILL);
        return lost(slot, u"the worker gave an answer the batch cannot read"_s);
    }
    w.pending.clear();
    w.busy = false;
    batchstop::setBusy(slot, 0);
    return WorkerDone{slot, *result};
}

// Blocks until one worker is done. No value means either that no slot is busy or that a signal
// broke the wait, so the caller has to look at busyCount and the stop flags to tell which.
std::optional<WorkerDone> WorkerPool::next() {
    for (;;) {
        std::vector<pollfd> fds;
        std::vector<int> owners;
        for (int slot = 0; slot < static_cast<int>(m_workers.size()); ++slot) {
            if (m_workers[static_cast<size_t>(slot)].busy) {
                fds.push_back({m_workers[static_cast<size_t>(slot)].results, POLLIN, 0});
                owners.push_back(slot);
            }
        }
        if (fds.empty()) {
            return std::nullopt;
        }
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) {
                return std::nullopt;
            }
            throw HostError(u"cannot wait for the workers: %1"_s.arg(systemError(errno)));
        }
        for (size_t i = 0; i < fds.size(); ++i) {
            // A worker that died shows here as well, since poll reports a hang-up unasked. Other
            // slots that are ready keep their data for the next call.
            if (fds[i].revents == 0) {
                continue;
            }
            if (std::optional<WorkerDone> done = read(owners[i])) {
                return done;
            }
        }
    }
}

} // namespace tavorin
