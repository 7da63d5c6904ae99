#pragma once

#include "data/CallSource.h"
#include "data/Statement.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <map>
#include <memory>

namespace tavorin {

class Backend;
struct RowSet;

// The component's connection. It offers exactly what the component uses: state, open
// with a connection text, close, command time-out, default database, and execute
// without reading rows. Every failure is a ComponentError carrying the driver's text
// (with the password scrubbed out).
class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool isOpen() const;
    // The text is the ODBC form "Driver={...};Server=...;UID=...;PWD=...;". Its Server
    // value picks the backend: "sqlite:DIR" or an existing directory opens the embedded
    // databases of DIR, "postgresql://host[:port]" a PostgreSQL server, anything else
    // goes to the ODBC driver manager unchanged.
    void open(const QString& connectionText);
    void close();

    void setCommandTimeout(int seconds);
    int commandTimeout() const;

    // Chooses the database that unqualified procedure calls run in.
    void setDefaultDatabase(const QString& name);
    QString defaultDatabase() const;

    // Runs an action statement; no rows are read.
    void execute(const Statement& statement);

    // Runs `count` action statements, statementAt(0) first, as one transaction: other
    // sessions see none of them until all are done, and when one fails none takes effect
    // and its error is raised. Each statement is made only when its turn comes, so a
    // long run never holds all of them at once.
    void executeAsOneTransaction(qsizetype count,
                                 const std::function<Statement(qsizetype)>& statementAt);
    // The same, giving back the first value of the first row the last statement returned
    // (a number the database assigned to what the transaction keeps); null when none.
    QVariant
    executeAsOneTransactionReturning(qsizetype count,
                                     const std::function<Statement(qsizetype)>& statementAt);
    // The same, where one more statement ends the transaction, made from the first row the
    // last of the count returned (column name to value; empty when it returned none): what
    // the database assigned there completes the transaction, and a failure of the maker
    // rolls it back.
    void
    executeAsOneTransactionThen(qsizetype count,
                                const std::function<Statement(qsizetype)>& statementAt,
                                const std::function<Statement(const QVariantMap& firstRow)>& last);

    // Both of the above over calls that give their values as they are bound (the statement's
    // lines): the same transaction, counted and failed call by call in the same way.
    void executeAsOneTransaction(qsizetype count, CallSource& calls);
    void
    executeAsOneTransactionThen(qsizetype count, CallSource& calls,
                                const std::function<Statement(const QVariantMap& firstRow)>& last);

    // Whether the database holds the procedure, from its own catalogue (exact, never a guess
    // from an error's words): for the optional procedures of a feature, asked before the
    // feature changes anything. Remembered until the connection closes or changes its
    // default database; a failure to ask is raised.
    bool hasProcedure(const QString& database, const QString& name);

    // Takes the named session lock, which every other session on the same databases sees
    // (another process, another machine), waiting at most the command time-out while
    // another session holds it; false when it did not come free in time. Held until unlock
    // or the connection's end; taking a lock this connection holds gives true at once.
    bool lock(const QString& name);
    // Gives back a lock this connection holds; nothing for one it does not hold.
    void unlock(const QString& name);

    Backend* backend() const; // for Recordset; throws the data-access error when closed

private:
    RowSet runTransaction(qsizetype count, const std::function<Statement(qsizetype)>& statementAt,
                          bool readLast, const std::function<Statement(const RowSet&)>& then = {});
    RowSet runTransaction(qsizetype count, CallSource& calls, bool readLast,
                          const std::function<Statement(const RowSet&)>& then = {});

    std::unique_ptr<Backend> m_backend;
    int m_commandTimeout = 120; // every statement of the component runs under 120 s
    QString m_defaultDatabase;
    QStringList m_locks;                  // held by this session
    std::map<QString, bool> m_procedures; // what hasProcedure found, by "database..name"
};

} // namespace tavorin
