#include "textstatement/WorkTable.h"

#include "textstatement/Progress.h"
#include "values/ComponentError.h"
#include "values/Values.h"

#include <algorithm>
#include <optional>

namespace tavorin {

void WorkTable::setRows(int rows) {
    rows = std::max(rows, 0);
    if (rows < m_rows.size()) {
        m_rows.resize(rows);
        return;
    }
    while (m_rows.size() < rows) {
        m_rows.append(QStringList());
    }
}

void WorkTable::setCols(int cols) {
    m_cols = std::max(cols, 0);
    for (QStringList& row : m_rows) {
        while (row.size() > m_cols) {
            row.removeLast();
        }
    }
}

void WorkTable::addItem(const QString& tabSeparated) {
    appendRow(tabSeparated.split(QLatin1Char('\t')));
}

void WorkTable::appendRow(const QStringList& cells) {
    QStringList row = cells.mid(0, m_cols);
    m_rows.append(row);
}

const QString& WorkTable::text(int row, int col) const {
    static const QString empty;
    if (row < 0 || row >= m_rows.size() || col < 0 || col >= m_cols) {
        return empty;
    }
    const QStringList& r = m_rows.at(row);
    return col < r.size() ? r.at(col) : empty;
}

// The value is taken by value: it may be a cell of the very row that grows below.
void WorkTable::setText(int row, int col, QString value) {
    if (row < 0 || row >= m_rows.size() || col < 0 || col >= m_cols) {
        throw ComponentError::subscriptOutOfRange(
            QStringLiteral("cell (%1, %2) of a %3 x %4 work table")
                .arg(row)
                .arg(col)
                .arg(m_rows.size())
                .arg(m_cols));
    }
    QStringList& r = m_rows[row];
    while (r.size() <= col) {
        r.append(QString());
    }
    r[col] = std::move(value);
}

void WorkTable::sortRows(int firstRow, int lastRow, int col) {
    firstRow = std::max(firstRow, 0);
    lastRow = std::min(lastRow, static_cast<int>(m_rows.size()) - 1);
    if (firstRow >= lastRow) {
        return;
    }
    // Each key is read once: numbers as numbers, before every text; texts by code point.
    struct Keyed {
        std::optional<double> number;
        QString text;
        QStringList row;
    };
    QVector<Keyed> keyed;
    keyed.reserve(lastRow - firstRow + 1);
    for (int i = firstRow; i <= lastRow; ++i) {
        const QString cell = text(i, col);
        keyed.append({ParseNumber(cell), cell, std::move(m_rows[i])});
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.number && b.number) {
            return *a.number < *b.number;
        }
        if (a.number || b.number) {
            return a.number.has_value();
        }
        return QString::compare(a.text, b.text, Qt::CaseSensitive) < 0;
    });
    for (int i = firstRow; i <= lastRow; ++i) {
        m_rows[i] = std::move(keyed[i - firstRow].row);
    }
}

void SortGrid(WorkTable& grid, int column, int /*sortMode*/) {
    if (grid.rows() < 1) {
        return;
    }
    grid.sortRows(0, grid.rows() - 1, column);
}

void SetProgressRange(Progress& progress, int low, int high) {
    progress.setMinimum(0);
    progress.setMaximum(high - low + 1);
    if (high > low) {
        progress.setVisible(true);
    }
}

} // namespace tavorin
