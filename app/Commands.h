#pragma once

#include <QStringList>

namespace tavorin {

// Each command of the program; arguments follow the command's name. They return the
// exit code, print their one-line failure themselves through HostError.
int runRegister(const QStringList& arguments);
int runUnregister(const QStringList& arguments);
int runMaster(const QStringList& arguments);
int runStatement(const QStringList& arguments);
int runConsolidated(const QStringList& arguments);
int runInitDb(const QStringList& arguments);
int runDescribe(const QStringList& arguments);
int runDemo(const QStringList& arguments);
int runAdmissions(const QStringList& arguments);
int runBatch(const QStringList& arguments);

class CommandLine;
// The database password of a command's --server, --password-file and TAVORIN_PASSWORD:
// none for an embedded database or a postgresql:// server that libpq logs into by itself
// (PGPASSWORD, ~/.pgpass), otherwise read (possibly by a prompt).
bool passwordNeeded(const CommandLine& line);
QString connectionPassword(const CommandLine& line);

// Throws HostError when what was written to standard output did not all get out (a full
// disk behind a redirection, a closed pipe).
void requireStandardOutputWritten();

} // namespace tavorin
