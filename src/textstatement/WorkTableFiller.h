#pragma once

#include "textstatement/StatementWorkspace.h"

#include <QHash>
#include <QVariant>
#include <array>

namespace tavorin {

// The columns of one transaction row as the retrieval procedures return them; a null
// column stays a null value.
struct TransactionFields {
    QVariant Quantity, DrCr, RevenueID, Amount, TransDate, RefNum, RoomID, UserId, ItemID, ItemDesc,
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

    double listingBalance() const { return m_listingBalance; }
    double summaryBalance() const { return m_summaryBalance; }
    // The room days of the summary's ROOM & BOARD line; more than a 16-bit count holds
    // raises overflow (6).
    qint16 roomDays() const { return static_cast<qint16>(m_roomDays); }

private:
    void countRoomDays(int row);
    QString dateText(const QString& iso);

    WorkTable& m_grid6;
    WorkTable& m_grid1;
    bool m_withSummaryRows;
    bool m_withListingRows;
    double m_listingBalance = 0.0;
    double m_summaryBalance = 0.0;
    int m_roomDays = 0;
    // The texts of one amount or one quantity, made once per build.
    struct AmountTexts {
        QString text;   // as read
        QString masked; // "#####0.00"
        QString credit; // NumberText of the negated amount
    };
    struct QuantityTexts {
        QString listing; // NumberText of the absolute value
        QString summary; // as read
    };
    // Neither takes a null value.
    const AmountTexts& amountTexts(const QVariant& amount, double a);
    const QuantityTexts& quantityTexts(const QVariant& quantity);

    // The cells of the row being appended, kept from row to row: every cell is written anew.
    std::array<QString, SummarySourceColumns::Count> m_row;

    // The result holds a few hundred dates for thousands of rows; each is formatted once.
    QHash<QString, QString> m_dates;
    // Likewise the prices and quantities, which repeat over the rows of a long stay; keyed by
    // the value's own text, or by the bits of a number column's double.
    QHash<QString, AmountTexts> m_amountsByText;
    QHash<quint64, AmountTexts> m_amountsByNumber;
    QHash<QString, QuantityTexts> m_quantitiesByText;
    QHash<quint64, QuantityTexts> m_quantitiesByNumber;
};

} // namespace tavorin
