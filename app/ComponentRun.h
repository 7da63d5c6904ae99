#pragma once

// The component as the program drives it: the connection, the run settings of a command,
// the request of a statement and the jobs it printed. Everything goes through the host
// library by ProgID and member name, as any front-end does.

#include "CommandParts.h"
#include "ComponentObject.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <type_traits>

namespace tavorin {

class CommandLine;

// The front-end's first step: one connection for everything that follows. The object is
// kept for the whole run; releasing it releases the connection. Throws HostError with the
// component's reason when it is not established.
std::unique_ptr<ComponentObject> openConnection(const QString& server, const QString& database,
                                                const QString& password);
// The connection of the command's --server, --database and password; none while the
// process keeps one of that server and database (KeptConnection), which is then used.
std::unique_ptr<ComponentObject> openConnection(const CommandLine& line);

// The connection of a process that makes one statement after another (a batch's worker):
// kept for the object's life, so that its statements share one login instead of one each.
class KeptConnection {
public:
    // Throws HostError when the connection is not established.
    explicit KeptConnection(const CommandLine& line);
    ~KeptConnection();
    KeptConnection(const KeptConnection&) = delete;
    KeptConnection& operator=(const KeptConnection&) = delete;

private:
    std::unique_ptr<ComponentObject> m_connection;
};

// The properties of a class in their published order, as the component's own reference
// lists them.
QStringList publishedProperties(const QString& className);

// What one run of a command tells the component: how it runs, where its reports go and
// what it prints on. Every command sets them all before it connects; the report count
// starts again, so a second report of the run is FILE-2.
struct RunOutputs {
    bool unattended = true;
    bool checkAdmission = false;
    QString pdfPath{};
    QString textPath{};
    // Where the staged files are moved ("-": standard output), so the statement trail
    // names the files as the clerk finds them, not their staging place.
    QString pdfDestination{};
    QString textDestination{};
    QString printer{}; // empty: the Printer setting, else the CUPS default
    QString printMode{};
    bool printShown = false;
};

void setRunOutputs(const RunOutputs& run);

// The printer of the run, as the component reads it: a named queue, or empty for the
// Printer setting and then the CUPS default. Throws UsageError for an empty --printer, and
// warns on standard error, naming the command, when nothing of the run is printed on it
// (neither --print nor --gui).
QString printerOption(const CommandLine& line, const char* command);

// Every job the printer accepted, on standard error, so a clerk can find it in the queue.
void reportPrintedJobs();

// Runs a step that may print; the jobs that went out are said even when a later one
// failed, so none is printed twice by a clerk who tries again.
template <typename Step> auto withPrintedJobsReported(Step step) {
    try {
        if constexpr (std::is_void_v<decltype(step())>) {
            step();
            reportPrintedJobs();
        } else {
            auto result = step();
            reportPrintedJobs();
            return result;
        }
    } catch (...) {
        reportPrintedJobs();
        throw;
    }
}

// How many reports the run wrote to its files so far.
int reportsWritten();

// The request of a text statement, set on a clsSOA in the front-end's order.
struct StatementRequest {
    QString hospitalNumber;
    QString admission;
    QString user;
    RequestProperties optional;
    bool summaryOnly = false;
    bool detailedOnly = false;
    bool print = false;
};

void showStatement(const StatementRequest& r);

// Runs ShowSOA; returns the parameter arrays as JSON, empty when nothing was shown.
QString showConsolidated(const QString& hospitalNumber, const QString& admission,
                         const RequestProperties& optional);

} // namespace tavorin
