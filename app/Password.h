#pragma once

#include <QString>

namespace tavorin {

// The database password: the file named by --password-file (its first line), else
// TAVORIN_PASSWORD (even when empty), else a prompt on the terminal without echo. Never
// the command line, and never printed.
QString readPassword(const QString& passwordFile);

} // namespace tavorin
