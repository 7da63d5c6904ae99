#pragma once

#include "data/Backend.h"

#include <functional>
#include <map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace tavorin {

// The embedded default: the files DIR/<name>.sqlite, attached under their names, with the
// procedures kept as data in each file's _procedures catalog. Statements run through the
// SQLite API on the handle QSQLITE opened, so that a step binds exactly the ?1..?n it
// uses and a prepared step is reused for every later call of its procedure.
class SqliteBackend : public Backend {
public:
    SqliteBackend();
    ~SqliteBackend() override;

    void open(const ConnectionText& text) override;
    void close() override;
    void setCommandTimeout(int seconds) override;
    void setDefaultDatabase(const QString& name) override;
    RowSet run(const Statement& statement, bool readRows) override;
    RowSet runAsOneTransaction(qsizetype count, const StatementSource& statementAt, bool readLast,
                               const FollowUp& then = {}) override;
    RowSet runCallsAsOneTransaction(qsizetype count, CallSource& calls, bool readLast,
                                    const FollowUp& then = {}) override;
    RowSet runReadOnly(const Statement& statement) override;
    ColumnRows readColumns(const Statement& statement, bool readOnly) override;
    int timeoutInEffect() override;
    bool hasProcedure(const QString& database, const QString& name) override;
    bool tryLock(const QString& name) override;
    void unlock(const QString& name) override;
    QString kindName() const override { return QStringLiteral("SQLite"); }

    QString folder() const { return m_folder; }

    // Runs one direct table read (a Statement of a table kind, whose SQL the dialect
    // spells) under the call contract: the read may name no table but the contract's
    // three, or it fails naming the table it reached for.
    RowSet readTables(const QString& sql, const QVariantList& params, bool readRows,
                      const QString& what);

private:
    // Runs body in one transaction that holds the write lock from its start: all of it or
    // nothing. The rows body gives come back.
    RowSet inImmediateTransaction(const std::function<RowSet()>& body);

    struct Procedure {
        std::vector<sqlite3_stmt*> steps;
        std::vector<int> stepNumbers;
    };
    // What runs, as an error text names it: built only when an error is raised, since the
    // line store runs one call per line.
    class CallName {
    public:
        CallName(const QString& text) : m_text(text) {}
        CallName(const Statement& statement) : m_statement(&statement) {}
        QString text() const { return m_statement ? m_statement->displayName() : m_text; }

    private:
        const Statement* m_statement = nullptr;
        QString m_text;
    };

    sqlite3* handle() const;
    static int contractAuthorizer(void* self, int action, const char* first, const char* second,
                                  const char* database, const char* view);
    // The alias a call into the database runs in (the default database's own, or one of
    // the fixed three when it is the default).
    QString schemaOf(const QString& database) const;
    void attachAll();
    void detachAll();
    // Why the file cannot be the database it should be (a folder, no SQLite file, cut
    // short), or an empty text.
    static QString fileDamage(const QString& path);
    void setSynchronous(const QString& alias, const QString& path);
    void exec(const char* sql, const QString& what);
    sqlite3_stmt* prepare(const QString& sql, const QString& what);
    Procedure& procedure(const QString& schema, const QString& name, const QString& what);
    // The procedure a call names, in its database or the default one.
    Procedure& procedureOf(const Statement& statement);
    // run and runReadOnly, into either kind of rows.
    template <typename Rows> Rows runInto(const Statement& statement, bool readRows);
    template <typename Rows> Rows runReadOnlyInto(const Statement& statement);
    template <typename Rows>
    void runStep(sqlite3_stmt* stmt, const QVariantList& params, Rows* rows, const CallName& what,
                 qsizetype rowLimit = -1);
    void bindParameters(sqlite3_stmt* stmt, const QVariantList& params, const CallName& what);
    // Steps the statement to its end; rows, when given, receives its columns and rows.
    void readResult(sqlite3_stmt* stmt, RowSet* rows, const CallName& what,
                    qsizetype rowLimit = -1);
    void readResult(sqlite3_stmt* stmt, ColumnRows* rows, const CallName& what,
                    qsizetype rowLimit = -1);
    // Steps the statement to its end or until row returns false, then raises a failure.
    template <typename Row> void stepRows(sqlite3_stmt* stmt, const CallName& what, Row row);
    // Runs one call of a source whose values it gave: straight into the step of a
    // one-step procedure; a procedure of several steps through run.
    void runBound(const Statement& procedure, const CallValue* values, int count, CallSource& calls,
                  qsizetype i);
    void finalizeAll();
    [[noreturn]] void failSqlite(const QString& what) const;
    int lockFile();
    bool lockRange(const QString& name, short type);

    QString m_folder;
    QString m_defaultName; // the file name of the default database, empty when none
    // Why a database of the folder is not attached, by alias: a call into it says so.
    std::map<QString, QString> m_unusable;
    QStringList m_attached;
    std::map<QString, QString> m_files; // the file of each attached alias
    int m_timeoutMs = 120000;
    // While a direct read is prepared and run: its statement may read the contract's tables
    // only; the first thing it was refused, for its error.
    bool m_directRead = false;
    QString m_refused;
    int m_lockFile = -1;
    std::map<QString, Procedure> m_procedures;
    // The procedure of the last call: a run of the same call (the line store's) finds it
    // without building its catalog key again.
    struct {
        QString database, name;
        Procedure* procedure = nullptr;
    } m_lastCall;
    // The procedure of the last bound call, by the source's object for it.
    struct {
        const Statement* statement = nullptr;
        QString database, name;
        Procedure* procedure = nullptr;
    } m_lastBound;
    std::map<QString, sqlite3_stmt*> m_statements;
    // The last step that failed was refused as a change to a read-only connection.
    bool m_writeRefused = false;
};

} // namespace tavorin
