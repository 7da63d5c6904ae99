#pragma once

#include "data/Backend.h"

#include <functional>
#include <map>

struct pg_conn;
struct pg_result;

namespace tavorin {

// A PostgreSQL server through QPSQL. Billing, Station and Build_file are the schemas
// billing, station and build_file of one database; the default database is the
// database the session is connected to, so choosing it reconnects.
class PostgresBackend : public Backend {
public:
    PostgresBackend();

    void open(const ConnectionText& text) override;
    void setCommandTimeout(int seconds) override;
    void setDefaultDatabase(const QString& name) override;
    RowSet run(const Statement& statement, bool readRows) override;
    ColumnRows readColumns(const Statement& statement, bool readOnly) override;
    RowSet runAsOneTransaction(qsizetype count, const StatementSource& statementAt, bool readLast,
                               const FollowUp& then = {}) override;
    int timeoutInEffect() override;
    QString kindName() const override { return QStringLiteral("PostgreSQL"); }

    // Rows are read with libpq on the session Qt's driver opened, as the same values Qt's
    // driver would give; off, they are read through the driver (the tests compare both).
    void setReadsWithLibpq(bool on) { m_readsWithLibpq = on; }

protected:
    void prepared(QSqlQuery& query) override;

private:
    void connectTo(const QString& databaseName);
    void applyTimeout();
    // The prepared name of a call; readRows asks for its rows as columns of their own.
    QByteArray pipelinedName(const Statement& statement, bool readRows, bool* prepareFirst);
    // A statement the server did not prepare after all is prepared again next time.
    void forgetPipelined(const QByteArray& name);
    // The session to read the statement's rows on with libpq, or none when they go
    // through Qt's driver.
    pg_conn* libpqSession(const Statement& statement);
    // Runs the read and hands take its rows' result, while the result lasts; a statement
    // that gives no rows hands nothing.
    using RowsTaker = std::function<void(const pg_result*)>;
    void readWithLibpq(pg_conn* conn, const QString& sql, const QVariantList& params,
                       const QString& what, const RowsTaker& take);

    QString m_host;
    int m_port = -1;
    QString m_where;
    QString m_user;
    QString m_sslMode;
    QString m_password;
    QString m_databaseName;
    int m_timeoutSeconds = 120;
    // Statements prepared on this session for pipelined calls: SQL text to statement name.
    std::map<QString, QByteArray> m_pipelined;
    int m_pipelinedNames = 0;
    // The last call spelled for a pipeline (its procedure and parameter types matter), its
    // SQL, its name for messages and its prepared statement; no name when none is kept.
    Statement m_lastCall;
    QString m_lastCallSql;
    QString m_lastCallWhat;
    QByteArray m_lastCallName;
    bool m_lastCallRows = false;
    // Statements prepared on this session for reads: SQL text to statement name.
    std::map<QString, QByteArray> m_reads;
    int m_readNames = 0;
    bool m_readsWithLibpq = true;
};

} // namespace tavorin
