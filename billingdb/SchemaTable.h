#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

namespace tavorin {

// Column types of the reference database. Dates and times are ISO texts on every backend
// ('YYYY-MM-DD', 'HH:MM:SS', 'YYYY-MM-DD HH:MM:SS'), so both backends answer with the
// same values and the same sort order.
enum class ColumnType {
    Text,
    Integer,
    Real,
    Serial, // an integer key the database assigns when an insert leaves it out
};

struct ColumnDefinition {
    QString name;
    ColumnType type = ColumnType::Text;
    bool notNull = false;
    QString meaning; // one line for the schema document
};

// One table of one of the four databases. The same description feeds the SQLite files
// and the PostgreSQL schemas.
struct SchemaTable {
    QString database; // "Billing", "Station", "Build_file"
    QString name;
    QString meaning;
    QVector<ColumnDefinition> columns;
    QStringList primaryKey;                  // empty when the table has none (or a Serial column)
    QVector<QStringList> indexes;            // extra non-unique indexes, each a list of columns
    QVector<QStringList> uniqueIndexes = {}; // unique ones (nulls never clash)
};

} // namespace tavorin
