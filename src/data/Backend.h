#pragma once

#include "data/CallSource.h"
#include "data/ColumnRows.h"
#include "data/ConnectionText.h"
#include "data/Dialect.h"
#include "data/Statement.h"

#include <QSqlDatabase>
#include <QStringList>
#include <QVariantList>
#include <QVector>
#include <functional>
#include <map>
#include <memory>

class QSqlError;
class QSqlQuery;

namespace tavorin {

// The rows of one statement, read in full.
struct RowSet {
    QStringList columns;
    QVector<QVariantList> rows;
};

// The same rows by column, each cell a value of its own: what a backend that reads its
// rows whole gives for readColumns.
ColumnRows columnRowsOf(RowSet rows);

// One open database session behind a Connection: the QSqlDatabase it owns, and how a
// Statement runs on it. The server-backed kinds share prepare-once-and-reuse execution
// through QSqlQuery; the embedded one runs its catalog itself.
class Backend {
public:
    virtual ~Backend();
    Backend(const Backend&) = delete;
    Backend& operator=(const Backend&) = delete;

    // Picks the backend that the Server value of the text names.
    static std::unique_ptr<Backend> create(const ConnectionText& text);

    virtual void open(const ConnectionText& text) = 0;
    virtual void close();
    bool isOpen() const;

    virtual void setCommandTimeout(int seconds) = 0;
    virtual void setDefaultDatabase(const QString& name) = 0;
    virtual RowSet run(const Statement& statement, bool readRows) = 0;
    // The rows of a statement by column (run with its rows read, or runReadOnly when
    // readOnly). A backend that reads straight from its driver interns each repeated value
    // once; the others go through run and runReadOnly.
    virtual ColumnRows readColumns(const Statement& statement, bool readOnly);

    // Runs count action statements, each asked of statementAt in turn, in one transaction
    // that is rolled back when one of them (or statementAt) fails. The server kinds use
    // the driver's transaction. With readLast, the rows the last statement returns come
    // back (a number the database assigned in the transaction, say); else none are read.
    // With then, one more statement ends the transaction, made from the rows the last of the
    // count returned; with readLast its rows come back.
    using StatementSource = std::function<Statement(qsizetype)>;
    using FollowUp = std::function<Statement(const RowSet&)>;
    virtual RowSet runAsOneTransaction(qsizetype count, const StatementSource& statementAt,
                                       bool readLast, const FollowUp& then = {});
    // The same over calls that give their values as they are bound. A backend that binds
    // values itself binds each call's straight into the procedure's prepared step; the
    // others make each call's Statement and go through runAsOneTransaction.
    virtual RowSet runCallsAsOneTransaction(qsizetype count, CallSource& calls, bool readLast,
                                            const FollowUp& then = {});

    // Runs a statement that may only read and gives its rows, in a transaction the
    // database keeps read-only where it can and that is always rolled back: a change the
    // statement tries is refused with a WriteRefused error, and nothing of it is kept.
    // The server kinds: PostgreSQL refuses in a READ ONLY transaction; SQL Server has no
    // such transaction, so there the rollback is what keeps the data unchanged.
    virtual RowSet runReadOnly(const Statement& statement);

    // Whether the database holds the procedure, from its own catalogue: false only when it
    // is not there; any other failure (a lost session, a missing database) is raised.
    virtual bool hasProcedure(const QString& database, const QString& name);

    // Session locks: a named lock that every other session on the same databases sees, in
    // this process or another, on this machine or another; it ends with the session. Takes
    // it at once or not at all. The server kinds use the dialect's lock calls.
    virtual bool tryLock(const QString& name);
    virtual void unlock(const QString& name);

    // The statement time-out, in seconds, as the session itself reports it (what the
    // server enforces, not what we asked for).
    virtual int timeoutInEffect() = 0;

    virtual QString kindName() const = 0;
    const Dialect& dialect() const { return m_dialect; }

    // A driver's text with the password fields of any connection text in it masked.
    static QString scrub(const QString& text);

protected:
    explicit Backend(const QString& driver);

    QSqlDatabase database() const;
    const QString& connectionName() const { return m_connectionName; }
    void setDialect(Dialect dialect) { m_dialect = dialect; }

    [[noreturn]] void fail(const QString& what, const QSqlError& error) const;
    // The driver's and the server's words of an error, each once.
    static QString driverText(const QSqlError& error);
    [[noreturn]] void fail(const QString& what, const QString& driverText) const;
    // The refusal of a change in a read that may only read.
    [[noreturn]] void refuseWrite(const Statement& statement, const QString& driverText) const;
    // Runs read, which reads the statement's rows, in the transaction runReadOnly reads in.
    void inReadOnlyTransaction(const Statement& statement, const std::function<void()>& read);

    // The statements of runAsOneTransaction and its follow-up, in the transaction a backend
    // began; the rows the last one returns when readLast.
    RowSet runEach(qsizetype count, const StatementSource& statementAt, bool readLast,
                   const FollowUp& then);

    // Prepares `sql` once per session and runs it with the values bound in order.
    RowSet runPrepared(const QString& sql, const QVariantList& params, bool readRows,
                       const QString& what);
    // Called with every freshly prepared query (statement attributes of ODBC).
    virtual void prepared(QSqlQuery& query);
    void forgetPrepared();
    // The native code of a failure a backend read on its own, for runReadOnly.
    void setLastErrorCode(const QString& code) { m_lastErrorCode = code; }

    // Server values as the component reads them: typed dates become ISO texts, numerics
    // doubles, and a null is a plain null.
    static QVariant columnValue(const QVariant& value);
    // A parameter as the server drivers must see it so that every backend stores the same:
    // a null text as an empty one, a date-time as its local wall-clock time.
    QVariant boundValue(const QVariant& value) const;

private:
    QString m_connectionName;
    // The session is held here, not only by name in Qt's registry: the registry is emptied
    // with the application object, which an unattended run replaces by one that paints the
    // first time it writes a PDF, and the session must go on through that.
    QSqlDatabase m_database;
    Dialect m_dialect;
    std::map<QString, std::unique_ptr<QSqlQuery>> m_prepared;
    // The native code of the last statement that failed (PostgreSQL's SQLSTATE).
    QString m_lastErrorCode;
};

} // namespace tavorin
