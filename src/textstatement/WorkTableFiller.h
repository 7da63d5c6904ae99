#pragma once

#include "data/ColumnRows.h"
#include "textstatement/StatementWorkspace.h"

#include <QHash>
#include <QVariant>
#include <array>
#include <optional>
#include <vector>

namespace tavorin {

// The columns of one transaction row as the retrieval procedures return them; a null
// column stays a null value.
struct TransactionFields {
    QVariant Quantity, DrCr, RevenueID, Amount, TransDate, RefNum, RoomID, UserId, ItemID, ItemDesc,
        RevenueName, RevenueDrcr, SectionID;
};

// Where each transaction column sits in a result read by column.
struct TransactionColumnPositions {
    int Quantity, DrCr, RevenueID, Amount, TransDate, RefNum, RoomID, UserId, ItemID, ItemDesc,
        RevenueName, RevenueDrcr, SectionID;
};

// Turns transaction rows into the listing table grid6 and, for the summary, Grid1, with the
// two running balances and the room days of one build.
class WorkTableFiller {
public:
    // withSummaryRows: the sorting type reads as 1, so Grid1 receives every row too.
    // withListingRows false (a summary-only statement, which prints no listing): grid6
    // gets no rows, though the listing balance is still kept.
    WorkTableFiller(WorkTable& grid6, WorkTable& grid1, bool withSummaryRows,
                    bool withListingRows = true);

    void addTransaction(const TransactionFields& row);
    // The rows of a result read by column: what a row's cells become is worked out once for
    // each distinct value of its column, not once per row. The rows must outlive the filler's
    // use of them.
    void readColumns(const ColumnRows& rows, const TransactionColumnPositions& at);
    // Row number `row` of the rows given to readColumns.
    void addTransaction(qsizetype row);

    double listingBalance() const { return m_listingBalance; }
    double summaryBalance() const { return m_summaryBalance; }
    // The room days of the summary's ROOM & BOARD line; more than a 16-bit count holds
    // raises overflow (6).
    qint16 roomDays() const { return static_cast<qint16>(m_roomDays); }

private:
    // A text the filler puts in cells, with the numbers the two tables hold it under once
    // it is there: a text that fills many rows is looked up once per table.
    struct CellText {
        QString text;
        mutable WorkTable::Held listing; // in grid6
        mutable WorkTable::Held summary; // in Grid1
    };
    // What the filler makes of one value of a column, once.
    struct KeyValue {
        CellText cell; // ValueText
        QString key;   // NormalizeKey
    };
    struct AmountValue {
        bool null = true; // a transaction without an amount counts as 0 everywhere
        double value = 0.0;
        CellText read;   // as read
        CellText masked; // "#####0.00"
        CellText credit; // NumberText of the negated amount
        // amountOf of the three texts: what the room days read back of the cells.
        double maskedValue = 0.0;
        double textValue = 0.0;
        double creditValue = 0.0;
    };
    struct QuantityValue {
        CellText listing; // NumberText of the absolute value, empty when none was given
        CellText summary; // as read
        // The room days a room row of this quantity counts, once one has been met: the count
        // can raise overflow, which a quantity on any other row must not.
        std::optional<int> days;
    };
    // One transaction as the values its cells come from.
    struct Cells {
        const KeyValue* drcr;
        const KeyValue* revenue;
        const AmountValue* amount;
        QuantityValue* quantity;
        const CellText* date;
        const CellText* refNum;
        const CellText* roomId;
        const CellText* userId;
        const CellText* itemId;
        const CellText* itemDesc;
        const CellText* revenueName;
        const CellText* revenueDrcr;
        const CellText* sectionId;
    };
    using RowTexts = std::array<const CellText*, SummarySourceColumns::Count>;

    void add(const Cells& row);
    // Appends the row's first count cells to the table (grid6 when listing, else Grid1),
    // with the balance as its Balance cell.
    void appendWithBalance(WorkTable& table, RowTexts& cells, int count, double balance,
                           bool listing);
    void countRoomDays(const Cells& row, double creditValue);
    static KeyValue keyValue(const QVariant& value);
    static AmountValue amountValue(const QVariant& amount);
    static QuantityValue quantityValue(const QVariant& quantity);

    WorkTable& m_grid6;
    WorkTable& m_grid1;
    bool m_withSummaryRows;
    bool m_withListingRows;
    double m_listingBalance = 0.0;
    double m_summaryBalance = 0.0;
    int m_roomDays = 0;

    // A column of the rows being read and what each of its values has been made into so far,
    // by the value's index.
    template <typename Made> struct Column {
        const QVector<QVariant>* values = nullptr;
        int position = 0;
        std::vector<std::optional<Made>> made;
    };
    template <typename Made, typename Make>
    Made& made(Column<Made>& column, quint32 index, Make make);

    const ColumnRows* m_rows = nullptr;
    Column<QuantityValue> m_quantity;
    Column<KeyValue> m_drcr, m_revenue;
    Column<AmountValue> m_amount;
    Column<CellText> m_date, m_refNum, m_roomId, m_userId, m_itemId, m_itemDesc, m_revenueName,
        m_revenueDrcr, m_sectionId;
    // The "0" of a zero charge or credit, and the empty cell a balance kept as cents starts as.
    CellText m_zero{QStringLiteral("0"), {}, {}};
    CellText m_none;
};

} // namespace tavorin
