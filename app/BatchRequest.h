#pragma once

// What the command line asks of a batch, checked before anything is made.

#include "MailDelivery.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace tavorin {

class CommandLine;

// -j N and -jN, as make and the other tools that run jobs write it.
QStringList withJobsOption(const QStringList& given);

struct BatchRequest {
    QString server;
    QString database;
    QString outDir;
    QString user; // the clerk's user id; none for the preliminary statement
    bool consolidated = false;
    bool bySearch = false; // the list comes from the admission search, not a file
    bool keepText = false;
    bool resume = false;
    bool mail = false;   // each statement mailed to its admission's address
    bool resend = false; // also to those it was sent to before
    std::optional<MailSettings> mailing;
    DatabaseAddress archive; // where the trail of the mails is kept
    int jobs = 1;
    // The worker's command, and the last part of the name of every file it makes.
    QString kind;
    // What every worker is given besides its admission: the connection, the request
    // options as given, and for the text statement its switches and printer.
    QStringList connection;
    QStringList request;
    QStringList statementOptions;
};

BatchRequest batchRequest(const CommandLine& line);

// The connection options of the workers. The password is asked for once; the workers find
// it in their environment, never on a command line.
QStringList workerConnection(const CommandLine& line, const BatchRequest& r);

} // namespace tavorin
