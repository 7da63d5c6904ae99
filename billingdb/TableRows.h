#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVector>

namespace tavorin {

// Rows for one table, written through one prepared INSERT on any backend. A null QVariant
// stays a null in the database.
struct TableRows {
    QString database; // "Billing", "Station", "Build_file"
    QString table;
    QStringList columns;
    QVector<QVariantList> rows;
};

} // namespace tavorin
