// tavorin batch --worker: one of a batch's workers, making one statement after another on
// the connection it keeps.

#include "BatchWorkers.h"

#include "CommandLine.h"
#include "CommandParts.h"
#include "Commands.h"
#include "ComponentObject.h"
#include "ComponentRun.h"
#include "HostError.h"
#include "MailDelivery.h"
#include "StopSignals.h"
#include "UsageError.h"
#include "values/ComponentError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <optional>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace tavorin {

namespace {

constexpr int resultsDescriptor = 3;

// The files of a single run's --pdf and --text: a full statement sent to the printer
// comes as two reports, FILE and FILE-2.
QStringList madeFiles(const QStringList& arguments) {
    QStringList files;
    for (const char* option : {"--pdf", "--text"}) {
        const qsizetype at = arguments.indexOf(QLatin1String(option));
        if (at < 0 || at + 1 >= arguments.size()) {
            continue;
        }
        const QFileInfo info(arguments.at(at + 1));
        files << info.filePath();
        const QString second =
            info.dir().filePath(info.completeBaseName() + u"-2."_s + info.suffix());
        if (QFileInfo::exists(second)) {
            files << second;
        }
    }
    return files;
}

WorkerResult madeResult(const QString& command, const QStringList& arguments) {
    WorkerResult result;
    result.files = madeFiles(arguments);
    for (const QString& f : result.files) {
        if (f.endsWith(QLatin1String(".pdf"))) {
            result.pages += pdfPages(f);
        }
    }
    if (command == QLatin1String("statement")) {
        result.amount = ComponentObject::runSetting(runsetting::AmountToPay);
    }
    return result;
}

// A failed statement as a single run says it in its one line, in the log as there.
WorkerResult failed(const QString& command, const QString& text, int exitCode) {
    const QString line = text.simplified();
    std::fprintf(stderr, "tavorin %s: %s\n", command.toUtf8().constData(),
                 line.toUtf8().constData());
    return failureResult(line, exitCode);
}

WorkerResult stopped(const QString& command) {
    return failed(
        command,
        u"stopped by %1"_s.arg(QLatin1String(StopSignals::signalName(StopSignals::received()))),
        StopSignals::exitCode());
}

WorkerResult madeStatement(const QStringList& request) {
    const QString command = request.front();
    const QStringList arguments = request.mid(1);
    StopSignals::setCommand(command.toUtf8());
    try {
        try {
            const int rc = command == QLatin1String("consolidated") ? runConsolidated(arguments)
                                                                    : runStatement(arguments);
            std::fflush(stdout);
            if (StopSignals::received() != 0) {
                return stopped(command);
            }
            return rc == 0 ? madeResult(command, arguments) : failureResult(QString(), rc);
        } catch (...) {
            if (StopSignals::received() != 0) {
                return stopped(command);
            }
            throw;
        }
    } catch (const UsageError& e) {
        return failed(
            command,
            u"%1 (tavorin %2 --help shows the options)"_s.arg(e.message().simplified(), command),
            1);
    } catch (const HostError& e) {
        return failed(command, e.message(), 1);
    } catch (const ComponentError& e) {
        return failed(command, u"error %1: %2"_s.arg(e.number()).arg(e.description()), 1);
    } catch (const std::exception& e) {
        return failed(command, QString::fromLocal8Bit(e.what()), 1);
    }
}

void keepConnection(std::optional<KeptConnection>& kept, const CommandLine& line) {
    try {
        kept.emplace(line);
    } catch (const HostError&) {
        // Each statement then connects on its own, and fails as its single run does.
    }
}

bool answer(const WorkerResult& result) {
    const QByteArray line = resultLine(result);
    qsizetype done = 0;
    while (done < line.size()) {
        const ssize_t n = ::write(resultsDescriptor, line.constData() + done,
                                  static_cast<size_t>(line.size() - done));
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

} // namespace

int runBatchWorker(const QStringList& arguments) {
    CommandLine line(connectionOptions(), {}, 0);
    line.parse(arguments);
    std::optional<KeptConnection> kept;
    keepConnection(kept, line);
    QFile requests;
    if (!requests.open(STDIN_FILENO, QIODevice::ReadOnly)) {
        throw HostError(u"a batch worker reads its statements on standard input"_s);
    }
    while (StopSignals::received() == 0) {
        const QByteArray text = requests.readLine();
        if (!text.endsWith('\n')) {
            break; // the batch has no more
        }
        const std::optional<QStringList> request = requestOf(text.chopped(1));
        const WorkerResult result =
            request ? madeStatement(*request)
                    : failureResult(u"the batch sent a request no worker reads"_s, 1);
        if (!answer(result)) {
            return 1;
        }
        if (!result.errorNumber.isEmpty() && StopSignals::received() == 0) {
            // The failure may have been the connection's own (a server restarted, a
            // network gone): the next statement gets a new one, as its single run would.
            kept.reset();
            keepConnection(kept, line);
        }
    }
    return 0;
}

} // namespace tavorin
