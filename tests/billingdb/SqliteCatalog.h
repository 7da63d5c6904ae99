#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVector>

// Calls the procedures of an embedded database folder the way a server would: the default
// database is the main file, the others are attached under their names, and a call runs the
// steps of the named database's catalog with the call's parameters bound to ?1..?n.
class SqliteCatalog {
public:
    struct Result {
        QStringList columns;
        QVector<QVariantList> rows;

        // The columns and every row of an executed query, on any driver.
        static Result of(QSqlQuery& q);
    };

    explicit SqliteCatalog(const QString& dir);
    ~SqliteCatalog();
    SqliteCatalog(const SqliteCatalog&) = delete;
    SqliteCatalog& operator=(const SqliteCatalog&) = delete;

    // Throws std::runtime_error naming the procedure and the driver's text on failure, and
    // when the catalog has no such procedure.
    Result call(const QString& database, const QString& name, const QVariantList& params = {});
    Result query(const QString& sql, const QVariantList& params = {});
    QStringList procedureNames(const QString& database);

    QSqlDatabase db() const;

private:
    QString m_name;
};
