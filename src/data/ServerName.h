#pragma once

#include <QString>

namespace tavorin {

// What the front-end's server name selects, and the parts each backend takes from it.
enum class ServerKind { Embedded, Postgres, Odbc };

ServerKind serverKind(const QString& server);

// An ODBC server name: "dsn:NAME" names a data source of odbc.ini; otherwise a host with an
// optional port written "host,port" (as SQL Server clients write it) or "host:port".
struct OdbcServer {
    QString dsn;
    QString host;
    QString port; // digits, or empty for the driver's default
};

// Throws a ComponentError naming what is wrong (an empty DSN, a port that is no number).
OdbcServer parseOdbcServer(const QString& server);

// postgresql://[user@]host[:port][?host=...&port=...&user=...&sslmode=...], where the
// host may be a socket folder: postgresql:///run/postgresql, a %2F-encoded host, or the
// query's host=/path.
struct PostgresServer {
    QString host;    // a name, an address, or a socket folder (begins with '/'); empty: libpq's
    int port = -1;   // -1 leaves it to libpq (PGPORT, else 5432)
    QString user;    // empty: the login of the component
    QString sslMode; // empty: libpq's default
    QString display() const; // host[:port], for messages
};

// Throws a ComponentError naming the part that is not understood.
PostgresServer parsePostgresServer(const QString& server);

// True for the sslmode values libpq knows.
bool isSslMode(const QString& mode);

} // namespace tavorin
