#include "textstatement/WorkTable.h"

#include "textstatement/LayoutText.h"
#include "textstatement/Progress.h"
#include "values/CentAmounts.h"
#include "values/ComponentError.h"
#include "values/Values.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace tavorin {

WorkTable::WorkTable() : m_texts(1) {}

quint64 WorkTable::TextsId::fresh() {
    // Numbered across every table of the process, so that a Held never names another's.
    static std::atomic<quint64> next{0};
    return ++next;
}

quint32 WorkTable::intern(const QString& text) {
    if (text.isNull()) {
        return 0;
    }
    // Keyed by where the characters are: a text shared from one source (a database value,
    // a cached amount, a literal) comes back at the same place. The content decides.
    const auto where = reinterpret_cast<quintptr>(text.constData());
    Recent& recent = m_recent[(where >> 3) % m_recent.size()];
    if (recent.index != 0) {
        const QString& known = m_texts.at(recent.index);
        if (known.size() == text.size() &&
            (known.constData() == text.constData() || known == text)) {
            return recent.index;
        }
    }
    m_texts.push_back(text);
    recent.index = quint32(m_texts.size() - 1);
    return recent.index;
}

quint32 WorkTable::cell(int row, int col) const {
    if (row < 0 || row >= m_rows || col < 0 || col >= m_cols) {
        return 0;
    }
    return m_cells.at(qsizetype(row) * m_cols + col);
}

const QString& WorkTable::centsText(quint32 entry) const {
    auto known = m_centsTexts.find(entry);
    if (known == m_centsTexts.end()) {
        known = m_centsTexts.emplace(entry, centsNumberText(double(m_cents[entry]) / 100.0)).first;
    }
    return known->second;
}

void WorkTable::reserveRows(int rows) {
    if (rows > m_rows) {
        m_cells.reserve(qsizetype(rows) * m_cols);
    }
}

void WorkTable::setRows(int rows) {
    rows = std::max(rows, 0);
    if (rows == 0) {
        clear();
        return;
    }
    // Growing or cutting at the end is enough, because the cells lie row after row and the column
    // count is unchanged.
    m_cells.resize(qsizetype(rows) * m_cols, 0);
    m_rows = rows;
}

void WorkTable::setCols(int cols) {
    cols = std::max(cols, 0);
    if (cols == m_cols) {
        return;
    }
    // Cells beyond the new count are dropped; new columns read as empty.
    QVector<quint32> cells(qsizetype(m_rows) * cols, 0);
    const int kept = std::min(cols, m_cols);
    for (int r = 0; r < m_rows; ++r) {
        for (int c = 0; c < kept; ++c) {
            cells[qsizetype(r) * cols + c] = m_cells[qsizetype(r) * m_cols + c];
        }
    }
    m_cells = std::move(cells);
    m_cols = cols;
}

void WorkTable::addItem(const QString& tabSeparated) {
    appendRow(tabSeparated.split(QLatin1Char('\t')));
}

void WorkTable::appendRow(const QStringList& cells) {
    appendRow(cells.constData(), cells.size());
}

void WorkTable::appendRow(const QString* cells, qsizetype count) {
    const qsizetype at = m_cells.size();
    m_cells.resize(at + m_cols, 0);
    const qsizetype given = std::min<qsizetype>(count, m_cols);
    for (qsizetype c = 0; c < given; ++c) {
        m_cells[at + c] = intern(cells[c]);
    }
    ++m_rows;
}

void WorkTable::appendRow(const QString* const* cells, qsizetype count) {
    const qsizetype at = m_cells.size();
    m_cells.resize(at + m_cols, 0);
    const qsizetype given = std::min<qsizetype>(count, m_cols);
    for (qsizetype c = 0; c < given; ++c) {
        m_cells[at + c] = intern(*cells[c]);
    }
    ++m_rows;
}

void WorkTable::appendRow(const QString* const* cells, Held* const* held, qsizetype count) {
    const qsizetype at = m_cells.size();
    m_cells.resize(at + m_cols, 0);
    const qsizetype given = std::min<qsizetype>(count, m_cols);
    for (qsizetype c = 0; c < given; ++c) {
        Held& h = *held[c];
        if (h.texts != m_textsId.value) {
            h = {intern(*cells[c]), m_textsId.value};
        }
        m_cells[at + c] = h.index;
    }
    ++m_rows;
}

const QString& WorkTable::text(int row, int col) const {
    const quint32 index = cell(row, col);
    if (index & CentsCell) {
        return centsText(centsCell(index));
    }
    return m_texts.at(index);
}

double WorkTable::amount(int row, int col) const {
    const quint32 index = cell(row, col);
    if (index & CentsCell) {
        // Exactly what the cell's text reads as: both are the double nearest to the cents.
        return double(m_cents[centsCell(index)]) / 100.0;
    }
    if (m_amounts.size() < std::size_t(m_texts.size())) {
        m_amounts.resize(std::size_t(m_texts.size()), std::numeric_limits<double>::quiet_NaN());
    }
    double& known = m_amounts[index];
    if (std::isnan(known)) {
        known = layout::amountOf(m_texts.at(index));
    }
    return known;
}

const QString& WorkTable::key(int row, int col) const {
    const quint32 index = cell(row, col);
    if (index & CentsCell) {
        auto known = m_centsKeys.find(centsCell(index));
        if (known == m_centsKeys.end()) {
            known = m_centsKeys.emplace(centsCell(index), NormalizeKey(centsText(centsCell(index))))
                        .first;
        }
        return known->second;
    }
    if (m_keys.size() < std::size_t(m_texts.size())) {
        m_keys.resize(std::size_t(m_texts.size()));
    }
    std::optional<QString>& known = m_keys[index];
    if (!known) {
        known = NormalizeKey(m_texts.at(index));
    }
    return *known;
}

void WorkTable::setText(int row, int col, QString value) {
    if (row < 0 || row >= m_rows || col < 0 || col >= m_cols) {
        throw ComponentError::subscriptOutOfRange(
            u"cell (%1, %2) of a %3 x %4 work table"_s.arg(row).arg(col).arg(m_rows).arg(m_cols));
    }
    m_cells[qsizetype(row) * m_cols + col] = intern(value);
}

void WorkTable::setCents(int row, int col, qint64 cents) {
    if (row < 0 || row >= m_rows || col < 0 || col >= m_cols) {
        throw ComponentError::subscriptOutOfRange(
            u"cell (%1, %2) of a %3 x %4 work table"_s.arg(row).arg(col).arg(m_rows).arg(m_cols));
    }
    if (m_cents.size() >= std::size_t(CentsCell - 1) || cents <= -10'000'000'000'000 ||
        cents >= 10'000'000'000'000) {
        // Beyond what a cent cell holds exactly: the text itself, as any other cell.
        setText(row, col, centsNumberText(double(cents) / 100.0));
        return;
    }
    m_cells[qsizetype(row) * m_cols + col] = CentsCell | quint32(m_cents.size());
    m_cents.push_back(cents);
}

std::optional<qint64> WorkTable::heldCents(int row, int col) const {
    const quint32 index = cell(row, col);
    if (index & CentsCell) {
        return m_cents[centsCell(index)];
    }
    return std::nullopt;
}

std::optional<quint32> WorkTable::textIndex(int row, int col) const {
    const quint32 index = cell(row, col);
    if (index & CentsCell) {
        return std::nullopt;
    }
    return index;
}

void WorkTable::clear() {
    // No cell names a text any more: the texts go too.
    m_cells.clear();
    m_texts.resize(1);
    m_textsId = TextsId();
    m_amounts.clear();
    m_keys.clear();
    m_cents.clear();
    m_centsTexts.clear();
    m_centsKeys.clear();
    m_recent = {};
    m_rows = 0;
}

void WorkTable::release() {
    m_cells = QVector<quint32>();
    m_texts = QVector<QString>(1);
    m_textsId = TextsId();
    std::vector<double>().swap(m_amounts);
    std::vector<std::optional<QString>>().swap(m_keys);
    std::vector<qint64>().swap(m_cents);
    std::unordered_map<quint32, QString>().swap(m_centsTexts);
    std::unordered_map<quint32, QString>().swap(m_centsKeys);
    m_recent = {};
    m_rows = 0;
}

namespace {

// A row's sort key, each read once: a number before every text; a text by its rank.
struct SortKey {
    std::optional<double> number;
    quint32 rank; // the text's index until the texts are ranked
    int row;
};

// The rows in their sorted order: numbers as numbers before every text, texts by rank, rows
// of equal keys in the order they came.
std::vector<int> sortedRows(QVector<SortKey>& keys, std::size_t rankCount, bool anyNumber) {
    std::vector<int> order(std::size_t(keys.size()));
    if (!anyNumber) {
        // Texts only, a few distinct ones over many rows (a side, a label): the rows are
        // counted into their ranks, in the order they came, as a stable sort leaves them.
        std::vector<std::size_t> start(rankCount + 1, 0);
        for (const SortKey& key : keys) {
            ++start[std::size_t(key.rank) + 1];
        }
        for (std::size_t r = 1; r <= rankCount; ++r) {
            start[r] += start[r - 1];
        }
        for (const SortKey& key : keys) {
            order[start[key.rank]++] = key.row;
        }
        return order;
    }
    std::stable_sort(keys.begin(), keys.end(), [](const SortKey& a, const SortKey& b) {
        if (a.number && b.number) {
            return *a.number < *b.number;
        }
        if (a.number || b.number) {
            return a.number.has_value();
        }
        return a.rank < b.rank;
    });
    for (std::size_t k = 0; k < order.size(); ++k) {
        order[k] = keys[qsizetype(k)].row;
    }
    return order;
}

} // namespace

void WorkTable::sortRows(int firstRow, int lastRow, int col) {
    firstRow = std::max(firstRow, 0);
    lastRow = std::min(lastRow, m_rows - 1);
    // Outside the columns every key is the same empty text: a stable sort changes nothing.
    if (firstRow >= lastRow || col < 0 || col >= m_cols) {
        return;
    }
    // Each key is read once: numbers as numbers, before every text; texts by code point. A
    // key repeated over many rows is read as a number once, and the texts are put in order
    // once, so that rows compare by their texts' ranks.
    constexpr quint32 unread = std::numeric_limits<quint32>::max();
    std::vector<std::optional<double>> numbers(std::size_t(m_texts.size()));
    std::vector<quint32> ranks(std::size_t(m_texts.size()), unread);
    std::vector<quint32> texts;
    QVector<SortKey> keys;
    keys.reserve(lastRow - firstRow + 1);
    for (int i = firstRow; i <= lastRow; ++i) {
        const quint32 cell = m_cells[qsizetype(i) * m_cols + col];
        if (cell & CentsCell) {
            // Its text reads as this number.
            keys.append({double(m_cents[centsCell(cell)]) / 100.0, 0, i});
            continue;
        }
        if (ranks[cell] == unread) {
            numbers[cell] = parseNumber(m_texts.at(cell));
            ranks[cell] = 0;
            if (!numbers[cell]) {
                texts.push_back(cell);
            }
        }
        keys.append({numbers[cell], cell, i});
    }
    // Equal texts held under two indices share a rank.
    std::sort(texts.begin(), texts.end(), [this](quint32 a, quint32 b) {
        return QString::compare(m_texts.at(a), m_texts.at(b), Qt::CaseSensitive) < 0;
    });
    for (std::size_t k = 0, rank = 0; k < texts.size(); ++k) {
        if (k > 0 && m_texts.at(texts[k]) != m_texts.at(texts[k - 1])) {
            ++rank;
        }
        ranks[texts[k]] = quint32(rank);
    }
    bool anyNumber = false;
    for (SortKey& key : keys) {
        key.rank = key.number ? 0 : ranks[key.rank];
        anyNumber = anyNumber || key.number.has_value();
    }
    const std::size_t rankCount = texts.empty() ? 0 : std::size_t(ranks[texts.back()]) + 1;
    const std::vector<int> order = sortedRows(keys, rankCount, anyNumber);
    // Every cell of the block is written before it is read: no need to clear it first.
    const std::unique_ptr<quint32[]> block(new quint32[order.size() * std::size_t(m_cols)]);
    for (std::size_t k = 0; k < order.size(); ++k) {
        std::copy_n(m_cells.constData() + qsizetype(order[k]) * m_cols, m_cols,
                    block.get() + k * std::size_t(m_cols));
    }
    std::copy_n(block.get(), order.size() * std::size_t(m_cols),
                m_cells.begin() + qsizetype(firstRow) * m_cols);
}

void SortGrid(WorkTable& grid, int column, int /*sortMode*/) {
    if (grid.rows() < 1) {
        return;
    }
    grid.sortRows(0, grid.rows() - 1, column);
}

void SetProgressRange(Progress& progress, int low, int high) {
    progress.setMinimum(0);
    // With low 1 and high 250 the bar runs from 0 to 250, so a row number counted from 1 can be
    // set as its value directly.
    progress.setMaximum(high - low + 1);
    if (high > low) {
        progress.setVisible(true);
    }
}

} // namespace tavorin
