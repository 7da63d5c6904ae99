#pragma once

#include "data/ColumnRows.h"
#include "data/Statement.h"

#include <QStringList>
#include <QVariant>
#include <QVector>
#include <memory>

namespace tavorin {

class Connection;

enum class CursorLocation { Server = 2, Client = 3 };
enum class CursorType { ForwardOnly = 0, Keyset = 1, Dynamic = 2, Static = 3 };
enum class LockType { ReadOnly = 1, Pessimistic = 2, Optimistic = 3, BatchOptimistic = 4 };

// A result set over the rows of one statement. Rows are read in full when it opens, so
// the row count is known on either cursor location.
class Recordset {
public:
    Recordset();
    ~Recordset();

    void setCursorLocation(CursorLocation location) { m_location = location; }
    CursorLocation cursorLocation() const { return m_location; }

    // Opening a recordset that is still open is an error, as with the platform's library.
    void open(const Statement& statement, Connection& connection,
              CursorType cursorType = CursorType::Dynamic,
              LockType lockType = LockType::Optimistic);
    // Opens the rows of a statement that may only read: the database refuses every change
    // it tries (a WriteRefused error) and keeps nothing of it. For statements that are not
    // ours to trust, a report template's data source.
    void openToRead(const Statement& statement, Connection& connection);
    bool isOpen() const { return m_open; }
    bool eof() const;
    int recordCount() const;
    void moveNext();
    // By column name, case-insensitive; a null stays a null QVariant. An unknown column
    // raises error 3265 naming it.
    QVariant field(const QString& name) const;
    // For reading many rows: a column's position, looked up once per result (raises 3265
    // as field() does), and the current row's value at that position, without a copy.
    int fieldIndex(const QString& name) const;
    const QVariant& field(int index) const;
    // Every value of the current row in column order (the values shared, not copied).
    const QVariantList& currentRow() const;
    bool hasField(const QString& name) const;
    // The rows as read, by column, and the current row's number among them: for a reader
    // that works from the values' indices rather than a value per cell.
    const ColumnRows& columnRows() const { return m_rows; }
    qsizetype position() const { return m_position; }
    // Closes the recordset and hands its rows over whole, for a reader that keeps them: what
    // it holds is then held once.
    ColumnRows takeRows();
    QStringList fieldNames() const { return m_columns; }
    void close();

private:
    // Runs the statement (read-only or not) and holds its rows, refused while open.
    void fill(const Statement& statement, Connection& connection, bool readOnly);

    CursorLocation m_location = CursorLocation::Server;
    bool m_open = false;
    QStringList m_columns;
    // Read by column: a value repeated over the rows is held once.
    ColumnRows m_rows;
    qsizetype m_rowCount = 0;
    int m_position = 0;
    // currentRow's values, made when asked for the row at m_currentAt.
    mutable QVariantList m_current;
    mutable int m_currentAt = -1;
};

} // namespace tavorin
