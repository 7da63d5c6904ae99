#pragma once

#include <QStringList>
#include <QVariant>
#include <QVector>
#include <cstddef>
#include <vector>

namespace tavorin {

// The rows of one statement read column by column: each cell names one of its column's
// values, and a value that a column repeats over its rows (a code, a name, a date, a price)
// is held once for all of them. A long result then costs four bytes a cell.
struct ColumnRows {
    QStringList columns;
    // Per column, its values; index 0 of each is the null value.
    std::vector<QVector<QVariant>> values;
    // Row after row, one index into its column's values per column.
    std::vector<quint32> cells;

    qsizetype rowCount() const {
        return columns.isEmpty() ? 0 : qsizetype(cells.size()) / columns.size();
    }
    // The row's value in the column (both within the rows).
    const QVariant& at(qsizetype row, qsizetype column) const {
        return values[std::size_t(column)][cells[std::size_t(row * columns.size() + column)]];
    }
};

} // namespace tavorin
