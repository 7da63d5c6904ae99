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

using namespace Qt::StringLiterals;

namespace tavorin {

namespace {

// Checks a batch's command line and turns it into a BatchRequest, throwing a UsageError at the
// first contradiction it meets. batchRequest does the checking, with refuseTextStatementOptions
// for the options --consolidated cannot take and workerCount for the number of workers.
// withJobsOption works on raw arguments, since workerCount looks for --jobs and not for -j.
// workerConnection comes after batchRequest, from whose result it takes the server and database.
void refuseTextStatementOptions(const CommandLine& line) {
    QStringList textOnly{u"summary-only"_s, u"detailed-only"_s};
    // The request options come from the shared table, so a new one not marked consolidated is
    // refused here without a change to this loop.
    for (const RequestOption& o : requestOptions) {
        if (!o.consolidated) {
            textOnly << QString::fromLatin1(o.option);
        }
    }
    textOnly << u"text"_s << u"print"_s << u"printer"_s << u"user"_s;
    for (const QString& option : textOnly) {
        if (line.isSet(option)) {
            throw UsageError(
                u"--%1 is an option of the text statement, not of --consolidated"_s.arg(option));
        }
    }
}

int workerCount(const CommandLine& line, const QString& server) {
    // An embedded database gets one worker unless --jobs asks for more; any other server gets one
    // per processor thread, and at least one.
    const bool embedded = server.startsWith(QLatin1String("sqlite:")) || QFileInfo(server).isDir();
    int jobs = embedded ? 1 : std::max(1, QThread::idealThreadCount());
    if (line.isSet(u"jobs"_s)) {
        bool ok = false;
        jobs = line.value(u"jobs"_s).toInt(&ok);
        if (!ok || jobs < 1 || jobs > maxWorkers) {
            throw UsageError(
                u"-j takes a number of workers from 1 to %1, not \"%2\""_s.arg(maxWorkers)
                    .arg(line.value(u"jobs"_s)));
        }
    }
    // Only the default can be cut here: a --jobs above maxWorkers has already been refused.
    return std::min(jobs, maxWorkers);
}

} // namespace

// -j N and -jN, as make and the other tools that run jobs write it.
QStringList withJobsOption(const QStringList& given) {
    QStringList arguments;
    for (qsizetype i = 0; i < given.size(); ++i) {
        if (given[i] == QLatin1String("-j")) {
            // The number is the next argument, copied as it is on the next round; -j4 becomes
            // --jobs and 4 in the branch below.
            arguments << u"--jobs"_s;
        } else if (given[i].startsWith(QLatin1String("-j")) && given[i].size() > 2 &&
                   !given[i].startsWith(QLatin1String("--"))) {
            arguments << u"--jobs"_s << given[i].mid(2);
        } else {
            arguments << given[i];
        }
    }
    return arguments;
}

BatchRequest batchRequest(const CommandLine& line) {
    BatchRequest r;
    r.server = line.required(u"server"_s);
    r.database = line.required(u"database"_s);
    r.outDir = line.required(u"out"_s);
    r.consolidated = line.isSet(u"consolidated"_s);
    const bool fromFile = line.isSet(u"admissions"_s);
    r.bySearch = line.isSet(u"discharged"_s) || line.isSet(u"open-balance"_s);
    // Equal means both or neither: the list needs exactly one source, and fromFile tells which of
    // the two messages fits.
    if (fromFile == r.bySearch) {
        throw UsageError(fromFile ? u"--admissions FILE is the whole list: give it "
                                    u"without --discharged and --open-balance"_s
                                  : u"which admissions? name --admissions FILE, "
                                    u"--discharged DATE or --open-balance"_s);
    }
    if (r.consolidated) {
        refuseTextStatementOptions(line);
    }
    requireOneListing(line);
    if (line.isSet(u"printer"_s) && !line.isSet(u"print"_s)) {
        throw UsageError(u"--printer names where --print sends the statements: "
                         u"give --print too"_s);
    }
    r.user = r.consolidated ? QString() : line.required(u"user"_s).trimmed();
    // A user id of blanks only is empty once trimmed and counts as none.
    if (!r.consolidated && r.user.isEmpty()) {
        throw UsageError(u"--user needs the clerk's user id"_s);
    }
    r.jobs = workerCount(line, r.server);
    r.resume = line.isSet(u"resume"_s);
    r.mail = line.isSet(u"mail"_s);
    r.resend = line.isSet(u"resend"_s);
    if (r.resend && !(r.mail && r.resume)) {
        throw UsageError(u"--resend mails again what a batch mailed before: give it "
                         u"with --mail and --resume"_s);
    }
    if (r.mail && (!fromFile || r.consolidated)) {
        throw UsageError(u"--mail sends the text statements to the addresses of the "
                         u"email column of --admissions FILE"_s);
    }
    // Read only when mail is asked for, and after the checks above; mailing stays empty in every
    // other batch.
    if (r.mail) {
        r.mailing = mailSettings();
    }
    r.keepText = line.isSet(u"text"_s);
    r.kind = r.consolidated ? u"consolidated"_s : u"statement"_s;
    r.request = line.passedOn(requestOptionNames(r.consolidated));
    if (!r.consolidated) {
        r.statementOptions =
            line.passedOn({u"summary-only"_s, u"detailed-only"_s, u"print"_s, u"printer"_s});
    }
    return r;
}

QStringList workerConnection(const CommandLine& line, const BatchRequest& r) {
    QStringList connection{u"--server"_s, r.server, u"--database"_s, r.database};
    if (line.isSet(u"password-file"_s)) {
        connection << u"--password-file"_s << line.value(u"password-file"_s);
    } else if (passwordNeeded(line)) {
        // This sets the batch's own environment, which spawnWorker hands on to each worker, so it
        // must run before the first worker starts.
        qputenv("TAVORIN_PASSWORD", connectionPassword(line).toUtf8());
    }
    return connection;
}

} // namespace tavorin
