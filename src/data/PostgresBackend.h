#pragma once

#include "data/Backend.h"

namespace tavorin::data {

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
    int timeoutInEffect() override;
    QString kindName() const override { return QStringLiteral("PostgreSQL"); }

private:
    void connectTo(const QString& databaseName);
    void applyTimeout();

    QString m_host;
    int m_port = -1;
    QString m_where;
    QString m_user;
    QString m_sslMode;
    QString m_password;
    QString m_databaseName;
    int m_timeoutSeconds = 120;
};

} // namespace tavorin::data
