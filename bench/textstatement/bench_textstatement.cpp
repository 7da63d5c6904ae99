// A whole text statement of one admission with 1,000, 5,000 and 20,000 transactions on the
// embedded database, against the floor of storing the same number of lines with a bare
// prepared INSERT on the same database, in the same run. Every statement line is one
// line-store call, so the layout, the retrieval and the summary together should cost little
// beyond the inserts themselves.
//
// Each statement is built in a child process of its own (this program run with --build), so
// its peak memory is the build's and not the demo generator's.

#include "billingdb/BillingDatabase.h"
#include "component/OpenDatabase.h"
#include "component/Settings.h"
#include "component/StatementContext.h"
#include "textstatement/LineStore.h"
#include "textstatement/Progress.h"
#include "textstatement/StatementOutput.h"
#include "textstatement/TextStatement.h"
#include "values/ComponentError.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace tavorin;

namespace {

class DiscardingOutput : public StatementOutput {
public:
    void openReportWithLogon(const QString&, const QVariantList&) override {}
    void showReportViewerForSA(bool, const QString&, bool) override {}
};

// Child: one full statement to the screen; prints "milliseconds lines".
int buildOnce(const QString& dir) {
    if (!OpenDatabase(dir, billingdb::defaultDatabaseName(), QString())) {
        std::fprintf(stderr, "cannot open %s: %s\n", qPrintable(dir),
                     qPrintable(lastConnectionError()));
        return 1;
    }
    StatementContext& c = context();
    c.HospitalCompany = QStringLiteral("St. Raphael Medical Center");
    c.HospitalAddress1 = QStringLiteral("123 Aurora Blvd., Quezon City");
    c.TinNo = QStringLiteral("TIN 000-123-456-000");
    c.UserId = QStringLiteral("BENCH");
    c.SortingType = QStringLiteral("1");
    c.AdmissionNumber = billingdb::demoSampleAdmission();
    c.HospitalNumber = billingdb::demoSampleHospitalNumber();
    StatementWorkspace ws;
    NullProgress progress;
    DiscardingOutput output;
    try {
        QElapsedTimer t;
        t.start();
        BuildTextStatement(ws, progress, output);
        const double ms = double(t.nsecsElapsed()) / 1e6;
        std::printf("%.3f %d\n", ms, int(LineCounter()));
    } catch (const ComponentError& e) {
        std::fprintf(stderr, "build failed: %d %s\n", e.number(), e.what());
        c.releaseConnection();
        return 1;
    }
    // Released here, while the SQL driver is still there to take it.
    c.releaseConnection();
    return 0;
}

struct ChildResult {
    double ms = 0;
    int lines = 0;
    double peakMb = 0;
};

bool runChild(const char* self, const QString& dir, ChildResult& result) {
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    const QByteArray dirBytes = dir.toLocal8Bit();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        execl(self, self, "--build", dirBytes.constData(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    char buffer[128] = {};
    ssize_t n = 0, got = 0;
    while ((n = read(fds[0], buffer + got, sizeof buffer - 1 - got)) > 0)
        got += n;
    close(fds[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    if (std::sscanf(buffer, "%lf %d", &result.ms, &result.lines) != 2)
        return false;
    result.peakMb = double(usage.ru_maxrss) / 1024.0;
    return true;
}

// The floor: the same number of 120-character lines through one prepared INSERT, one
// statement per line as the line store does, on the same database file and settings.
double floorMs(const QString& dir, int lines) {
    const QByteArray path = QDir(dir).filePath(QStringLiteral("Billing.sqlite")).toUtf8();
    sqlite3* db = nullptr;
    if (sqlite3_open(path.constData(), &db) != SQLITE_OK)
        return -1;
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr,
                 nullptr);
    sqlite3_busy_timeout(db, 120000);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO tbBillSOALines (UserID, LineNo, LineText) VALUES (?, ?, ?)",
                       -1, &insert, nullptr);
    const std::string text(120, 'x');
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < lines; ++i) {
        sqlite3_bind_text(insert, 1, "FLOOR", -1, SQLITE_STATIC);
        sqlite3_bind_int(insert, 2, i + 2);
        sqlite3_bind_text(insert, 3, text.c_str(), int(text.size()), SQLITE_STATIC);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    const double ms = double(t.nsecsElapsed()) / 1e6;
    sqlite3_finalize(insert);
    sqlite3_exec(db, "DELETE FROM tbBillSOALines WHERE UserID = 'FLOOR'", nullptr, nullptr,
                 nullptr);
    sqlite3_close(db);
    return ms;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("TAVORIN_CLOCK", "2026-12-22T10:30:00");
    QCoreApplication app(argc, argv);
    if (argc == 3 && QByteArray(argv[1]) == "--build")
        return buildOnce(QString::fromLocal8Bit(argv[2]));
    // For profiling one build: bench_textstatement --make DIR N, then --build DIR.
    if (argc == 4 && QByteArray(argv[1]) == "--make") {
        billingdb::GeneratorOptions options;
        options.patients = 1;
        options.transactionsPerAdmission = QByteArray(argv[3]).toInt();
        billingdb::createDemoDatabase(QString::fromLocal8Bit(argv[2]), options);
        return 0;
    }

    const QString base = qEnvironmentVariable("TAVORIN_BENCH_DIR", QDir::tempPath());
    QDir().mkpath(base);
    for (int transactions : {1000, 5000, 20000}) {
        QTemporaryDir tmp(base + QStringLiteral("/textstatement-XXXXXX"));
        const QString dir = tmp.path() + QStringLiteral("/db");
        billingdb::GeneratorOptions options;
        options.patients = 1;
        options.transactionsPerAdmission = transactions;
        std::fprintf(stderr, "making an admission of %d transactions...\n", transactions);
        billingdb::createDemoDatabase(dir, options);

        // Three rounds each; the median of each side is compared.
        std::vector<double> ours, floors;
        ChildResult last;
        for (int round = 0; round < 3; ++round) {
            ChildResult r;
            if (!runChild(argv[0], dir, r)) {
                std::fprintf(stderr, "the statement of %d transactions failed\n", transactions);
                return 1;
            }
            ours.push_back(r.ms);
            floors.push_back(floorMs(dir, r.lines));
            last.peakMb = std::max(last.peakMb, r.peakMb);
            last.lines = r.lines;
        }
        std::sort(ours.begin(), ours.end());
        std::sort(floors.begin(), floors.end());
        std::printf("{\"benchmark\": \"text statement of %d transactions (%d lines)\", "
                    "\"ours\": %.2f, \"peer\": %.2f, \"unit\": \"ms\", "
                    "\"peer_name\": \"bare prepared insert of the same lines\", "
                    "\"target\": \"ratio <= 1.3 at 20,000, memory < 150 MB\"%s, "
                    "\"memory_mb\": %.1f, \"max_memory_mb\": 150}\n",
                    transactions, last.lines, ours[1], floors[1],
                    transactions == 20000 ? ", \"max_ratio\": 1.3" : "", last.peakMb);
        std::fflush(stdout);
    }
    return 0;
}
