/*
 * Holds the rows of one statement in memory and walks them forward, one current row at a time. A
 * fill reads the whole result through the connection's backend and puts the position on the first
 * row; the field and row readers then work at that position until it reaches the row count.
 * Reading, moving or closing while closed throws, and so does filling while open, so a recordset
 * must be closed or have its rows taken before it is used again.
 */
#include "data/Recordset.h"

#include "data/Backend.h"
#include "data/Connection.h"
#include "data/DatabaseCalls.h"
#include "values/ComponentError.h"

#include <utility>

using namespace Qt::StringLiterals;

namespace tavorin {

namespace {

const QString source = u"ADODB.Recordset"_s;

ComponentError closedError() {
    return ComponentError(ComponentError::DataAccess,
                          u"Operation is not allowed when the object is closed."_s, source);
}

ComponentError noCurrentRecord() {
    return ComponentError(3021,
                          u"Either BOF or EOF is True, or the current record has "
                          u"been deleted. Requested operation requires a current "
                          u"record."_s,
                          source);
}

} // namespace

Recordset::Recordset() = default;

Recordset::~Recordset() = default;

// The cursor and lock types are accepted but have no effect; this differs from openToRead only in
// the flag passed to the backend.
void Recordset::open(const Statement& statement, Connection& connection, CursorType, LockType) {
    fill(statement, connection, false);
}

void Recordset::openToRead(const Statement& statement, Connection& connection) {
    fill(statement, connection, true);
}

void Recordset::fill(const Statement& statement, Connection& connection, bool readOnly) {
    if (m_open) {
        throw ComponentError(ComponentError::DataAccess,
                             u"Operation is not allowed when the object is open."_s, source);
    }
    Backend* backend = connection.backend();
    // Counted before the read, so a statement that fails is counted too.
    countDatabaseCall(statement);
    m_rows = backend->readColumns(statement, readOnly);
    m_columns = m_rows.columns;
    m_rowCount = m_rows.rowCount();
    m_position = 0;
    m_currentAt = -1;
    // Set last: if the read throws, the recordset stays closed and can be opened again.
    m_open = true;
}

bool Recordset::eof() const {
    if (!m_open) {
        throw closedError();
    }
    return m_position >= m_rowCount;
}

int Recordset::recordCount() const {
    if (!m_open) {
        throw closedError();
    }
    return int(m_rowCount);
}

void Recordset::moveNext() {
    if (!m_open) {
        throw closedError();
    }
    // With 3 rows, moving from position 2 to 3 is allowed and makes eof true; one more move throws
    // 3021.
    if (m_position >= m_rowCount) {
        throw noCurrentRecord();
    }
    ++m_position;
}

bool Recordset::hasField(const QString& name) const {
    for (const QString& column : m_columns) {
        if (column.compare(name, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

// Case is ignored and the first of duplicate names wins.
int Recordset::fieldIndex(const QString& name) const {
    if (!m_open) {
        throw closedError();
    }
    for (int c = 0; c < m_columns.size(); ++c) {
        if (m_columns[c].compare(name, Qt::CaseInsensitive) == 0) {
            return c;
        }
    }
    throw ComponentError(3265,
                         u"Item cannot be found in the collection corresponding to "
                         u"the requested name or ordinal. (%1)"_s.arg(name),
                         source);
}

const QVariant& Recordset::field(int index) const {
    static const QVariant none;
    if (!m_open) {
        throw closedError();
    }
    if (m_position >= m_rowCount) {
        throw noCurrentRecord();
    }
    // An index out of range gives a null value, whereas an unknown name throws 3265.
    return index >= 0 && index < m_columns.size() ? m_rows.at(m_position, index) : none;
}

const QVariantList& Recordset::currentRow() const {
    if (!m_open) {
        throw closedError();
    }
    if (m_position >= m_rowCount) {
        throw noCurrentRecord();
    }
    // The row is built once per position; the returned reference shows other values after a later
    // call on another row.
    if (m_currentAt != m_position) {
        m_current.clear();
        m_current.reserve(m_columns.size());
        for (qsizetype c = 0; c < m_columns.size(); ++c) {
            m_current << m_rows.at(m_position, c);
        }
        m_currentAt = m_position;
    }
    return m_current;
}

QVariant Recordset::field(const QString& name) const {
    const int index = fieldIndex(name);
    return field(index);
}

ColumnRows Recordset::takeRows() {
    if (!m_open) {
        throw closedError();
    }
    // Moved out before close, which empties m_rows; the current position does not limit what is
    // handed over.
    ColumnRows rows = std::move(m_rows);
    close();
    return rows;
}

void Recordset::close() {
    if (!m_open) {
        throw closedError();
    }
    m_open = false;
    m_columns.clear();
    m_rows = ColumnRows();
    m_rowCount = 0;
    m_position = 0;
    m_current.clear();
    m_currentAt = -1;
}

} // namespace tavorin
