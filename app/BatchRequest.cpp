// tavorin batch: its command line.

#include "BatchRequest.h"

#include "BatchWorkers.h"
#include "CommandLine.h"
#include "CommandParts.h"
#include "Commands.h"
#include "UsageError.h"

#include <QFileInfo>
#include <QThread>
#include <algorithm>

namespace tavorin {

namespace {

void refuseTextStatementOptions(const CommandLine& line) {
    QStringList textOnly{QStringLiteral("summary-only"), QStringLiteral("detailed-only")};
    for (const RequestOption& o : requestOptions) {
        if (!o.consolidated) {
            textOnly << QString::fromLatin1(o.option);
        }
    }
    textOnly << QStringLiteral("text") << QStringLiteral("print") << QStringLiteral("printer")
             << QStringLiteral("user");
    for (const QString& option : textOnly) {
        if (line.isSet(option)) {
            throw UsageError(
                QStringLiteral("--%1 is an option of the text statement, not of --consolidated")
                    .arg(option));
        }
    }
}

int workerCount(const CommandLine& line, const QString& server) {
    const bool embedded = server.startsWith(QLatin1String("sqlite:")) || QFileInfo(server).isDir();
    int jobs = embedded ? 1 : std::max(1, QThread::idealThreadCount());
    if (line.isSet(QStringLiteral("jobs"))) {
        bool ok = false;
        jobs = line.value(QStringLiteral("jobs")).toInt(&ok);
        if (!ok || jobs < 1 || jobs > maxWorkers) {
            throw UsageError(QStringLiteral("-j takes a number of workers from 1 to %1, not \"%2\"")
                                 .arg(maxWorkers)
                                 .arg(line.value(QStringLiteral("jobs"))));
        }
    }
    return std::min(jobs, maxWorkers);
}

} // namespace

// -j N and -jN, as make and the other tools that run jobs write it.
QStringList withJobsOption(const QStringList& given) {
    QStringList arguments;
    for (qsizetype i = 0; i < given.size(); ++i) {
        if (given[i] == QLatin1String("-j")) {
            arguments << QStringLiteral("--jobs");
        } else if (given[i].startsWith(QLatin1String("-j")) && given[i].size() > 2 &&
                   !given[i].startsWith(QLatin1String("--"))) {
            arguments << QStringLiteral("--jobs") << given[i].mid(2);
        } else {
            arguments << given[i];
        }
    }
    return arguments;
}

BatchRequest batchRequest(const CommandLine& line) {
    BatchRequest r;
    r.server = line.required(QStringLiteral("server"));
    r.database = line.required(QStringLiteral("database"));
    r.outDir = line.required(QStringLiteral("out"));
    r.consolidated = line.isSet(QStringLiteral("consolidated"));
    const bool fromFile = line.isSet(QStringLiteral("admissions"));
    r.bySearch =
        line.isSet(QStringLiteral("discharged")) || line.isSet(QStringLiteral("open-balance"));
    if (fromFile == r.bySearch) {
        throw UsageError(fromFile ? QStringLiteral("--admissions FILE is the whole list: give it "
                                                   "without --discharged and --open-balance")
                                  : QStringLiteral("which admissions? name --admissions FILE, "
                                                   "--discharged DATE or --open-balance"));
    }
    if (r.consolidated) {
        refuseTextStatementOptions(line);
    }
    requireOneListing(line);
    if (line.isSet(QStringLiteral("printer")) && !line.isSet(QStringLiteral("print"))) {
        throw UsageError(QStringLiteral("--printer names where --print sends the statements: "
                                        "give --print too"));
    }
    r.user = r.consolidated ? QString() : line.required(QStringLiteral("user")).trimmed();
    if (!r.consolidated && r.user.isEmpty()) {
        throw UsageError(QStringLiteral("--user needs the clerk's user id"));
    }
    r.jobs = workerCount(line, r.server);
    r.resume = line.isSet(QStringLiteral("resume"));
    r.mail = line.isSet(QStringLiteral("mail"));
    r.resend = line.isSet(QStringLiteral("resend"));
    if (r.resend && !(r.mail && r.resume)) {
        throw UsageError(QStringLiteral("--resend mails again what a batch mailed before: give it "
                                        "with --mail and --resume"));
    }
    if (r.mail && (!fromFile || r.consolidated)) {
        throw UsageError(QStringLiteral("--mail sends the text statements to the addresses of the "
                                        "email column of --admissions FILE"));
    }
    if (r.mail) {
        r.mailing = mailSettings();
    }
    r.keepText = line.isSet(QStringLiteral("text"));
    r.kind = r.consolidated ? QStringLiteral("consolidated") : QStringLiteral("statement");
    r.request = line.passedOn(requestOptionNames(r.consolidated));
    if (!r.consolidated) {
        r.statementOptions =
            line.passedOn({QStringLiteral("summary-only"), QStringLiteral("detailed-only"),
                           QStringLiteral("print"), QStringLiteral("printer")});
    }
    return r;
}

QStringList workerConnection(const CommandLine& line, const BatchRequest& r) {
    QStringList connection{QStringLiteral("--server"), r.server, QStringLiteral("--database"),
                           r.database};
    if (line.isSet(QStringLiteral("password-file"))) {
        connection << QStringLiteral("--password-file")
                   << line.value(QStringLiteral("password-file"));
    } else if (passwordNeeded(line)) {
        qputenv("TAVORIN_PASSWORD", connectionPassword(line).toUtf8());
    }
    return connection;
}

} // namespace tavorin
