#pragma once

#include "billingdb/BillingDatabase.h"

#include <QString>
#include <QVector>

namespace tavorin {

// Loading the reference billing database into a PostgreSQL server, as an administrator
// sets up a server for the component: the server's address as the component takes it
// (postgresql://[user@]host[:port], a socket folder), the database, whether to create it.
struct ServerLoadRequest {
    QString server;       // postgresql://...
    QString database;     // the component's default database on that server
    QString password;     // empty: libpq's PGPASSWORD or ~/.pgpass
    bool create = false;  // create the database when the server has none of that name
    bool replace = false; // drop the reference schemas when they are there already
    const GeneratorOptions* demo = nullptr; // a generated hospital besides the reference rows
};

struct ServerLoadSummary {
    QString where; // user@host:port/database
    bool createdDatabase = false;
    struct Schema {
        QString name;
        int tables = 0;
        int procedures = 0;
    };
    QVector<Schema> schemas;
    int patients = 0; // of a generated hospital
};

// Throws a ComponentError that names the server, the database and what went wrong; nothing
// of the password is in it. The load is one transaction: a failure leaves the server as it was.
ServerLoadSummary loadServer(const ServerLoadRequest& request);

} // namespace tavorin
