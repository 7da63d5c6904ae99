#pragma once

#include <QString>
#include <QStringList>

namespace tavorin {

// Splits a script into its statements at the semicolons that end them: not inside quoted
// texts or names, comments, or PostgreSQL dollar-quoted bodies. Empty statements are dropped.
QStringList splitSqlStatements(const QString& script);

} // namespace tavorin
