#pragma once

#include "data/ColumnRows.h"
#include "reportengine/ReportDefinition.h"

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVector>
#include <memory>

namespace tavorin {
class Connection;
}

namespace tavorin {

// One database table of a report: its logon and the rows its procedure returns.
class ReportTable {
public:
    // The rows by column, each value a column repeats held once.
    struct Rows : ColumnRows {
        int column(const QString& name) const; // case-insensitive, -1 when absent
    };

    explicit ReportTable(const TableDefinition& definition);
    ~ReportTable();

    const TableDefinition& definition() const { return m_definition; }
    // Opens the table's connection with these values; throws the data layer's error.
    void logOn(const QString& server, const QString& database, const QString& user,
               const QString& password, const QString& odbcDriver);
    // Reads through a connection that is already open with these logon values (the
    // request's own), instead of logging on again; should it be closed before the read, the
    // table logs on with the values then.
    void shareConnection(Connection& connection, const QString& server, const QString& database,
                         const QString& user, const QString& password, const QString& odbcDriver);
    bool isLoggedOn() const { return m_connection != nullptr || m_shared != nullptr; }
    // The rows of the table's procedure, read where the database refuses every change
    // (data/WriteRefused.h when the procedure tries one).
    Rows read(const QVariantList& arguments);

    // The connection text of a logon. Values that could add a key are brace-quoted.
    static QString connectionText(const QString& odbcDriver, const QString& server,
                                  const QString& database, const QString& user,
                                  const QString& password);

private:
    TableDefinition m_definition;
    std::unique_ptr<Connection> m_connection;
    Connection* m_shared = nullptr;
    QStringList m_sharedLogon; // server, database, user, password, driver
};

} // namespace tavorin
