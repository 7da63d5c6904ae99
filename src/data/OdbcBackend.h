#pragma once

#include "data/Backend.h"

namespace tavorin {

// Any ODBC source through QODBC and the unixODBC driver manager; the connection text goes
// to the driver unchanged. A SQL Server is called with three-part names; a PostgreSQL
// server behind ODBC (told by the driver's DBMS name) is spelled as on QPSQL.
class OdbcBackend : public Backend {
public:
    OdbcBackend();

    void open(const ConnectionText& text) override;
    void setCommandTimeout(int seconds) override;
    void setDefaultDatabase(const QString& name) override;
    RowSet run(const Statement& statement, bool readRows) override;
    int timeoutInEffect() override;
    QString kindName() const override { return QStringLiteral("ODBC"); }

    QString dbmsName() const { return m_dbmsName; }

protected:
    void prepared(QSqlQuery& query) override;

private:
    void connectWith(const QString& connectionText);
    void applySessionTimeout();
    [[noreturn]] void failToConnect(const QSqlError& error) const;
    void* connectionHandle() const;

    ConnectionText m_text;
    QString m_dbmsName;
    int m_timeoutSeconds = 120;
};

} // namespace tavorin
