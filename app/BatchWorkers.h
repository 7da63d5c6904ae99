#pragma once

// The workers of a batch: long-lived processes of the program itself, each with its own
// connection, that make one statement after another as the batch sends them and answer
// each with what it came out as (BatchProtocol.h). A worker that dies is replaced by the
// next statement sent to its slot; the statement it was making fails with its end.

#include "BatchProtocol.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <csignal>
#include <optional>
#include <sys/types.h>
#include <vector>

namespace tavorin {

inline constexpr int maxWorkers = 64;

// How a batch is told to stop. The first SIGINT begins no further admission and lets the
// ones in progress finish; SIGTERM, SIGHUP or a second signal is passed on to the workers
// in progress too.
namespace batchstop {
extern volatile sig_atomic_t asked; // the first stop signal: begin no further admission
extern volatile sig_atomic_t now;   // the signal passed on to the workers in progress
void install();
const char* signalText(int signal);
} // namespace batchstop

// Writes a line of the protocol whole to a pipe, through interrupting signals; false when
// the other end is gone.
bool writeLine(int descriptor, const QByteArray& line);

// A statement a worker finished, or the end of the worker that was making it.
struct WorkerDone {
    int slot = 0;
    WorkerResult result;
};

class WorkerPool {
public:
    // `arguments`: what every worker is started with (its connection); each keeps its log
    // of standard output and error in `logFolder`.
    WorkerPool(int size, QStringList arguments, QString logFolder);
    // Ends every worker: an idle one at the end of its input, a busy one by SIGTERM.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    bool busy(int slot) const { return m_workers.at(static_cast<size_t>(slot)).busy; }
    int busyCount() const;
    // Gives the slot's worker one statement: the command and its arguments of a single run.
    // A slot without a live worker gets a new one first.
    void send(int slot, const QStringList& command);
    // Waits for the next statement finished; none when a signal came first.
    std::optional<WorkerDone> next();

private:
    struct Worker {
        pid_t pid = 0;
        int input = -1;   // the worker's standard input: the statements it is sent
        int results = -1; // its answers
        QByteArray pending;
        bool busy = false;
    };

    void start(int slot);
    // Closes the slot's pipes and waits for its process; its exit code.
    int reap(int slot);
    std::optional<WorkerDone> read(int slot);
    // The statement of a worker that ended before it answered: failed with the worker's
    // last line, or its exit code.
    WorkerDone lost(int slot, const QString& why = QString());
    QString logOf(int slot) const;

    QStringList m_arguments;
    QString m_logFolder;
    std::vector<Worker> m_workers;
};

// A worker's own side, the program started as `tavorin batch --worker CONNECTION`: reads
// the statements on standard input, makes each as a single run of its command does, on the
// connection it keeps, and answers each on descriptor 3, until its input ends or it is told
// to stop. Internal to the batch, and so in no help.
int runBatchWorker(const QStringList& arguments);

} // namespace tavorin
