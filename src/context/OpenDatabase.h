#pragma once

#include <QString>
#include <optional>

namespace tavorin {

// Opens the component's one connection, SharedConnection, in Databasename; where that login
// is refused, on the login's default database, then chooses Databasename as its default
// database. Any failure to close the
// old connection or to open the new one shows "Connection to server was not established."
// and gives false; nothing is raised to the caller.
bool OpenDatabase(const QString& ServerName, const QString& Databasename, const QString& Password);

// "Driver={<OdbcDriver>};Server=<server>;[Database=<name>;]UID=<Login>;PWD=<password>;" from
// the values of the last attempt. Values that could end or open a key are brace-quoted.
// An ODBC server "dsn:NAME" gives "DSN=NAME;..." in place of the driver and server, and
// "host,port" or "host:port" gives "Server=host;Port=port;"; a PostgreSQL server adds the
// SslMode setting as "SSLMode=..." when it is set.
QString BuildConnectionString(const QString& databaseName);

// The values SharedConnection was opened with, while it is open in the database asked for:
// a report whose logon gives the same values reads through it instead of logging on again.
struct ConnectionLogon {
    QString server;
    QString database;
    QString login;
    QString password;
    bool operator==(const ConnectionLogon&) const = default;
};
std::optional<ConnectionLogon> sharedConnectionLogon();

// Why the last OpenDatabase failed, in the driver's words with the password taken out;
// empty after a success. The front-end program prints it beside the notice.
QString lastConnectionError();
// The number of the first error of the last failed OpenDatabase (the driver's, else the
// provider failure -2147467259); 0 after a success.
int lastConnectionErrorNumber();

} // namespace tavorin
