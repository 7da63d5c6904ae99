/*
 * Turns transaction rows into rows of two work tables while keeping two running balances and a
 * count of room days. A row arrives either as loose fields or, once readColumns has been called,
 * as a row number. Both ways build the texts and numbers of its values and end in add, which picks
 * the cells for each table and moves the balances. The order of the rows matters, since each
 * appended row carries its balance as it stands at that moment. Rows read by column share what was
 * made of equal values, including the place each table holds a text under.
 */
#include "textstatement/WorkTableFiller.h"

#include "textstatement/LayoutText.h"
#include "values/CentAmounts.h"
#include "values/ComponentError.h"
#include "values/Values.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace tavorin {

using layout::amountOf;
using layout::masked;

// Both tables are kept by reference, so they must outlive the filler. Their columns must be set
// before the first row: appendRow drops cells beyond the column count, and setCents throws when
// the Balance column lies outside the table.
WorkTableFiller::WorkTableFiller(WorkTable& grid6, WorkTable& grid1, bool withSummaryRows,
                                 bool withListingRows)
    : m_grid6(grid6), m_grid1(grid1), m_withSummaryRows(withSummaryRows),
      m_withListingRows(withListingRows) {}

WorkTableFiller::KeyValue WorkTableFiller::keyValue(const QVariant& value) {
    KeyValue v;
    v.cell.text = textOfValue(value);
    v.key = NormalizeKey(v.cell.text);
    return v;
}

// A null amount returns early with value 0 and empty texts, so add takes it as a debit: its charge
// cell stays empty while its credit reads "0".
WorkTableFiller::AmountValue WorkTableFiller::amountValue(const QVariant& amount) {
    AmountValue v;
    if (amount.isNull()) {
        return v;
    }
    v.null = false;
    v.value = ToAmount(amount);
    v.read.text = textOfValue(amount);
    v.masked.text = masked(v.read.text, u"#####0.00"_s);
    v.credit.text = centsNumberText(-v.value);
    // Read back from the texts, because the room days go by what the cells show and not by the
    // value itself.
    v.maskedValue = amountOf(v.masked.text);
    v.textValue = amountOf(v.read.text);
    v.creditValue = amountOf(v.credit.text);
    return v;
}

WorkTableFiller::QuantityValue WorkTableFiller::quantityValue(const QVariant& quantity) {
    QuantityValue v;
    if (quantity.isNull()) {
        return v;
    }
    v.listing.text = NumberText(QVariant(std::fabs(ToAmount(quantity))));
    // A quantity read as text is already the text of a number.
    v.summary.text = NumberText(QVariant(textOfValue(quantity)));
    return v;
}

// The values live only for this call, and add is done with its pointers to them before it returns.
// The quantity is not const because countRoomDays keeps its day count in it.
void WorkTableFiller::addTransaction(const TransactionFields& row) {
    const KeyValue drcr = keyValue(row.DrCr);
    const KeyValue revenue = keyValue(row.RevenueID);
    const AmountValue amount = amountValue(row.Amount);
    QuantityValue quantity = quantityValue(row.Quantity);
    const CellText date{layout::dateText(textOfValue(row.TransDate)), {}, {}};
    const CellText texts[] = {
        {textOfValue(row.RefNum), {}, {}},      {textOfValue(row.RoomID), {}, {}},
        {textOfValue(row.UserId), {}, {}},      {textOfValue(row.ItemID), {}, {}},
        {textOfValue(row.ItemDesc), {}, {}},    {textOfValue(row.RevenueName), {}, {}},
        {textOfValue(row.RevenueDrcr), {}, {}}, {textOfValue(row.SectionID), {}, {}}};
    add({&drcr, &revenue, &amount, &quantity, &date, &texts[0], &texts[1], &texts[2], &texts[3],
         &texts[4], &texts[5], &texts[6], &texts[7]});
}

// Starting on another result discards what was made of the earlier one, but the balances and the
// room days carry on.
void WorkTableFiller::readColumns(const ColumnRows& rows, const TransactionColumnPositions& at) {
    m_rows = &rows;
    auto use = [&rows](auto& column, int position) {
        column.values = &rows.values.at(std::size_t(position));
        column.position = position;
        // One slot for each value, sized once: the slots never move while rows are added, so the
        // pointers made hands out stay good.
        column.made.assign(std::size_t(column.values->size()), std::nullopt);
    };
    use(m_quantity, at.Quantity);
    use(m_drcr, at.DrCr);
    use(m_revenue, at.RevenueID);
    use(m_amount, at.Amount);
    use(m_date, at.TransDate);
    use(m_refNum, at.RefNum);
    use(m_roomId, at.RoomID);
    use(m_userId, at.UserId);
    use(m_itemId, at.ItemID);
    use(m_itemDesc, at.ItemDesc);
    use(m_revenueName, at.RevenueName);
    use(m_revenueDrcr, at.RevenueDrcr);
    use(m_sectionId, at.SectionID);
}

template <typename Made, typename Make>
Made& WorkTableFiller::made(Column<Made>& column, quint32 index, Make make) {
    std::optional<Made>& known = column.made[index];
    if (!known) {
        known = make(column.values->at(index));
    }
    return *known;
}

void WorkTableFiller::addTransaction(qsizetype row) {
    // The cells lie row after row, so with 13 columns row 2 starts at cell 26. Each cell is an
    // index into its column's values, not a value.
    const quint32* cells = m_rows->cells.data() + std::size_t(row * m_rows->columns.size());
    auto text = [&](Column<CellText>& column) {
        return &made(column, cells[column.position], [](const QVariant& value) {
            return CellText{textOfValue(value), {}, {}};
        });
    };
    add({&made(m_drcr, cells[m_drcr.position], keyValue),
         &made(m_revenue, cells[m_revenue.position], keyValue),
         &made(m_amount, cells[m_amount.position], amountValue),
         &made(m_quantity, cells[m_quantity.position], quantityValue),
         &made(m_date, cells[m_date.position],
               [](const QVariant& value) {
                   return CellText{layout::dateText(textOfValue(value)), {}, {}};
               }),
         text(m_refNum), text(m_roomId), text(m_userId), text(m_itemId), text(m_itemDesc),
         text(m_revenueName), text(m_revenueDrcr), text(m_sectionId)});
}

void WorkTableFiller::appendWithBalance(WorkTable& table, RowTexts& cells, int count,
                                        double balance, bool listing) {
    // A balance of whole cents is kept as its cent count: no text is made for it unless one is
    // read. A sum carrying binary residue keeps the text centsNumberText makes of it.
    using L = ListingColumns;
    std::optional<qint64> cents;
    CellText text;
    // 12.34 gives 1234 cents and comes back as 12.34, so it is kept as cents. 0.1 + 0.2 gives 30
    // cents, which come back as 0.3 and not as the sum, so it stays a text. The bound of 1e11
    // matches the 10^13 cents setCents takes, and NaN fails it too.
    if (std::fabs(balance) < 1e11 && std::nearbyint(balance * 100.0) / 100.0 == balance) {
        cents = static_cast<qint64>(std::nearbyint(balance * 100.0));
        cells[L::Balance] = &m_none;
    } else {
        text.text = centsNumberText(balance);
        cells[L::Balance] = &text;
    }
    std::array<const QString*, SummarySourceColumns::Count> texts;
    std::array<WorkTable::Held*, SummarySourceColumns::Count> held;
    for (int i = 0; i < count; ++i) {
        texts[std::size_t(i)] = &cells[std::size_t(i)]->text;
        const CellText& cell = *cells[std::size_t(i)];
        // Each table needs its own Held: with one for both, each would overwrite the other's
        // number and look the text up again on every row.
        held[std::size_t(i)] = listing ? &cell.listing : &cell.summary;
    }
    table.appendRow(texts.data(), held.data(), count);
    // Only after the append, since setCents throws for a row the table does not have yet.
    if (cents) {
        table.setCents(table.rows() - 1, L::Balance, *cents);
    }
}

void WorkTableFiller::add(const Cells& row) {
    const QString& dc = row.drcr->key;
    const QString& rc = row.revenue->key;
    const AmountValue& amount = *row.amount;
    const QuantityValue& quantity = *row.quantity;
    const double a = amount.value;
    const bool debit = a >= 0;
    const CellText* const zero = &m_zero;
    const bool listed =
        dc != QLatin1String("P") && rc != QLatin1String("MN") && rc != QLatin1String("MP");
    // The columns grid6 and Grid1 share; each names the text it is made from.
    using L = ListingColumns;
    // Quantity, Charge, Credit and Balance differ between the tables and are filled in just before
    // each append.
    RowTexts c;
    c[L::TransDate] = row.date;
    c[L::RefNum] = row.refNum;
    c[L::RoomID] = row.roomId;
    c[L::UserId] = row.userId;
    c[L::RevenueCode] = &row.revenue->cell;
    c[L::ItemCode] = row.itemId;
    c[L::ItemDescription] = row.itemDesc;
    c[L::Amount] = &amount.masked;
    c[L::EntryKind] = &row.drcr->cell;
    c[L::RevenueName] = row.revenueName;
    c[L::RevenueSide] = row.revenueDrcr;
    c[SummarySourceColumns::SectionCode] = row.sectionId;

    if (listed) {
        // An "SS" row is listed but leaves the balance as it was.
        if (rc != QLatin1String("SS")) {
            m_listingBalance = roundCents(a + m_listingBalance);
        }
        if (m_withListingRows) {
            c[L::Quantity] = &quantity.listing;
            c[L::Charge] = debit ? &amount.read : zero;
            c[L::Credit] = debit ? zero : &amount.credit;
            appendWithBalance(m_grid6, c, ListingColumns::Count, m_listingBalance, true);
        }
    }

    // The room days are counted below this point, so without summary rows they stay 0.
    if (!m_withSummaryRows) {
        return;
    }

    const CellText* charge;
    const CellText* credit;
    double creditValue = 0.0;
    // Outside "P" a negative amount is a credit with its sign turned: -50 gives charge "0" and
    // credit 50. "MN" and "MP" rows are appended without moving the balance.
    if (dc != QLatin1String("P")) {
        if (rc != QLatin1String("MN") && rc != QLatin1String("MP")) {
            m_summaryBalance += a;
        }
        charge = debit ? &amount.read : zero;
        credit = debit ? zero : &amount.credit;
        creditValue = debit ? 0.0 : amount.creditValue;
    } else if (rc == QLatin1String("MD")) {
        // "P" with "MD" moves the balance, and a negative amount keeps its sign in the credit
        // column.
        m_summaryBalance += a;
        charge = debit ? &amount.read : zero;
        credit = debit ? zero : &amount.read;
        creditValue = debit ? 0.0 : amount.textValue;
    } else {
        // Other "P" rows swap the sides and leave the balance alone: 50 becomes a credit of 50,
        // and -50 a charge of -50.
        charge = debit ? zero : &amount.read;
        credit = debit ? &amount.read : zero;
        creditValue = debit ? amount.textValue : 0.0;
    }
    c[L::Quantity] = &quantity.summary;
    c[L::Charge] = charge;
    c[L::Credit] = credit;
    appendWithBalance(m_grid1, c, SummarySourceColumns::Count, m_summaryBalance, false);
    if (rc == QLatin1String("RA")) {
        countRoomDays(row, creditValue);
    }
}

// A positive masked amount adds days, whatever the credit. Otherwise a positive credit takes them
// away, as for an amount of -80 outside "P". With neither, the row counts nothing and its quantity
// is not converted.
void WorkTableFiller::countRoomDays(const Cells& row, double creditValue) {
    int sign = 0;
    if (row.amount->maskedValue > 0) {
        sign = 1;
    } else if (creditValue > 0) {
        sign = -1;
    }
    if (sign == 0) {
        return;
    }
    QuantityValue& quantity = *row.quantity;
    if (!quantity.days) {
        // A quantity that rounds to no whole day leaves w empty; such a row counts as one
        // day, as a quantity of 1 does.
        const QString w = masked(quantity.summary.text, u"#######"_s);
        quantity.days = amountOf(w) <= 1 ? 1 : ToSmallInt(QVariant(quantity.summary.text));
    }
    const int next = m_roomDays + sign * *quantity.days;
    // Checked before it is stored, so the count stays within 16 bits and roomDays can narrow it
    // without loss: 32,760 plus 10 days throws and leaves 32,760.
    if (next > 32767 || next < -32768) {
        throw ComponentError::overflow(u"the room days of the admission exceed 32,767"_s);
    }
    m_roomDays = next;
}

} // namespace tavorin
