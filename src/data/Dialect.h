#pragma once

#include "data/Statement.h"

#include <QString>
#include <QVariant>
#include <QVariantList>

namespace tavorin {

// Everything that is spelled differently per database: how a procedure of a named
// database is called, and the three direct table reads. Only SQL text lives here; every
// value is a "?" (or "?N" on SQLite) placeholder bound by the backend.
class Dialect {
public:
    enum class Flavor {
        Sqlite,     // procedures come from the _procedures catalog of each file
        PostgreSql, // schemas billing, station, build_file; the default database is public
        SqlServer,  // three-part names Billing.dbo.sp_name
    };

    explicit Dialect(Flavor flavor = Flavor::Sqlite) : m_flavor(flavor) {}
    Flavor flavor() const { return m_flavor; }

    // "Billing", "Station", "Build_file" whatever the case the caller wrote, an empty text
    // for the default database. Any other name raises an error naming it.
    static QString canonicalDatabase(const QString& database);

    // Throws unless the name is a plain identifier: names are spelled into SQL text.
    static void checkIdentifier(const QString& name, const QString& what);

    // The text of a call of the statement's procedure with one placeholder per parameter.
    // `action` says that no rows are read. Not used on SQLite, where the steps are data.
    QString procedureCall(const Statement& statement, bool action) const;

    // The SQL of one of the direct table reads.
    QString tableRead(Statement::Kind kind) const;

    // Whether a server holds a procedure, asked of its own catalogue: a statement that
    // returns one row whose first column is 1 when the procedure of that database is there
    // and 0 when it is not, and the values it binds. Not used on SQLite, whose procedures
    // are rows of its catalog table.
    struct Probe {
        QString sql;
        QVariantList params;
    };
    Probe procedureProbe(const QString& database, const QString& name) const;

    // The session lock of a server: a statement that takes the lock keyed by its one
    // parameter at once or not at all and returns one row whose first column is 1 when it
    // was taken, and the statement that gives it back. Not used on SQLite.
    QString tryLockCall() const;
    QString unlockCall() const;
    // The key of a named lock as the server's lock wants it (a hash of the name).
    QVariant lockKey(const QString& name) const;

    // PostgreSQL folds and cuts identifiers to 63 bytes; calls name what the server kept.
    static QString postgresIdentifier(const QString& name);

private:
    Flavor m_flavor;
};

} // namespace tavorin
