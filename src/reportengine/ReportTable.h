#pragma once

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
    struct Rows {
        QStringList columns;
        QVector<QVariantList> rows;
        int column(const QString& name) const; // case-insensitive, -1 when absent
    };

    explicit ReportTable(const TableDefinition& definition);
    ~ReportTable();

    const TableDefinition& definition() const { return m_definition; }
    // Opens the table's connection with these values; throws the data layer's error.
    void logOn(const QString& server, const QString& database, const QString& user,
               const QString& password, const QString& odbcDriver);
    bool isLoggedOn() const { return m_connection != nullptr; }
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
};

} // namespace tavorin
