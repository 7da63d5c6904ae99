#pragma once

#include <QString>
#include <QStringList>
#include <QVector>
#include <array>
#include <optional>
#include <unordered_map>
#include <vector>

namespace tavorin {

// A hidden work table of text cells: what the statement's flexible grids were. Rows are
// appended one at a time; cells outside the table read as empty texts and writing one
// outside the table is a subscript error.
//
// A long statement holds tens of thousands of rows whose cells mostly repeat a few texts
// (codes, names, dates, "0"): each cell is a number naming a text the table holds once.
// A running balance differs on every row: such a cell holds its cent count instead, and
// reads as the text centsNumberText makes of it, made only when someone asks for the text.
class WorkTable {
public:
    // Where a text that fills many rows keeps the number one table holds it under, so that
    // the table finds it without looking it up again. It names the table's texts of the
    // moment: once the table is cleared, it is looked up afresh.
    struct Held {
        quint32 index = 0;
        quint64 texts = 0; // which texts of which table: 0 for none
    };

    WorkTable();

    int rows() const { return m_rows; }
    int cols() const { return m_cols; }
    // Setting the row count keeps existing rows and adds empty ones, or drops the tail.
    void setRows(int rows);
    void setCols(int cols);
    // Room for this many rows in all, so that filling them grows nothing.
    void reserveRows(int rows);
    // Appends one row given as tab-separated cells; missing cells are empty, surplus
    // cells are dropped.
    void addItem(const QString& tabSeparated);
    void appendRow(const QStringList& cells);
    void appendRow(const QString* cells, qsizetype count);
    // The same, each cell given by where its text is: a row made from texts held elsewhere.
    void appendRow(const QString* const* cells, qsizetype count);
    // The same, each text with where the number this table holds it under is kept; a text
    // must keep its place beside its own Held.
    void appendRow(const QString* const* cells, Held* const* held, qsizetype count);
    // The cell itself, not a copy; it stays valid until the table is next changed.
    const QString& text(int row, int col) const;
    // The cell read as an amount (layout::amountOf of its text: 0 when not numeric). Each
    // distinct text is read once: a long statement repeats a few hundred amounts.
    double amount(int row, int col) const;
    // NormalizeKey of the cell's text, made once for each distinct text; it stays valid until
    // the table is next changed.
    const QString& key(int row, int col) const;
    void setText(int row, int col, QString value);
    // The cell holds a whole number of cents: its text is centsNumberText(cents / 100.0) and
    // its amount cents / 100.0, the double that text reads as. Only for counts below 10^13,
    // whose text holds exactly those digits.
    void setCents(int row, int col, qint64 cents);
    // The cent count of a cell set by setCents, or none for a cell holding a text.
    std::optional<qint64> heldCents(int row, int col) const;
    // Which held text the cell names, below textCount(), or none for a cell holding cents:
    // what is made of a text can be kept by this number. Cells naming equal texts may
    // still have two numbers.
    std::optional<quint32> textIndex(int row, int col) const;
    qsizetype textCount() const { return m_texts.size(); }
    void clear();
    // No rows, and their memory handed back: for a table whose phase of the build is over.
    void release();

    // Stable ascending sort of rows [firstRow, lastRow] on one column: values that read
    // as numbers compare as numbers and come before texts; texts compare by code point.
    void sortRows(int firstRow, int lastRow, int col);

private:
    quint32 intern(const QString& text);
    quint32 cell(int row, int col) const;
    // A cell with this bit names an entry of m_cents, not a text.
    static constexpr quint32 CentsCell = 0x80000000u;
    static constexpr quint32 centsCell(quint32 cell) { return cell & ~CentsCell; }
    const QString& centsText(quint32 entry) const;

    int m_cols = 0;
    int m_rows = 0;
    // Which texts the table holds: unique to the table, a copy of it included, and renewed
    // when they are dropped.
    struct TextsId {
        quint64 value = fresh();
        TextsId() = default;
        TextsId(const TextsId&) : value(fresh()) {}
        TextsId& operator=(const TextsId&) {
            value = fresh();
            return *this;
        }
        static quint64 fresh();
    };
    TextsId m_textsId;
    // Row after row, m_cols cells to a row, each an index into m_texts or, with CentsCell,
    // into m_cents.
    QVector<quint32> m_cells;
    std::vector<qint64> m_cents;
    // The texts and keys of the few cent cells asked for them, by entry; a node keeps its
    // place while others are added.
    mutable std::unordered_map<quint32, QString> m_centsTexts;
    mutable std::unordered_map<quint32, QString> m_centsKeys;
    // Index 0 is the null text of a cell never written.
    QVector<QString> m_texts;
    // amountOf of each text, once asked; NaN until then (a text read as NaN is read again).
    mutable std::vector<double> m_amounts;
    // NormalizeKey of each text, once asked.
    mutable std::vector<std::optional<QString>> m_keys;
    // The texts met last, by where their characters are, so a repeat finds its index.
    struct Recent {
        quint32 index = 0;
    };
    std::array<Recent, 4096> m_recent{};
};

class Progress;

// Sorts every row of the table on the column (mode 1 is the generic ascending sort, the
// only one the statement uses); a table without rows is left alone.
void SortGrid(WorkTable& grid, int column, int sortMode = 1);
// Minimum 0, maximum high - low + 1, and visible when high > low; never hides.
void SetProgressRange(Progress& progress, int low, int high);

} // namespace tavorin
