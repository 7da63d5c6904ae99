#include "textstatement/WorkTableFiller.h"

#include "textstatement/LayoutText.h"
#include "values/CentAmounts.h"
#include "values/ComponentError.h"
#include "values/Values.h"

#include <QStringList>
#include <cmath>
#include <cstring>

using namespace Qt::StringLiterals;

namespace tavorin {

using layout::amountOf;
using layout::masked;

WorkTableFiller::WorkTableFiller(WorkTable& grid6, WorkTable& grid1, bool withSummaryRows,
                                 bool withListingRows)
    : m_grid6(grid6), m_grid1(grid1), m_withSummaryRows(withSummaryRows),
      m_withListingRows(withListingRows) {}

namespace {

quint64 bitsOf(double value) {
    quint64 bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The texts made once for each distinct value of a column: a number read as a double is
// known by its bits (so -0.0 and 0.0 keep their own texts), anything else by its text.
template <typename Texts, typename Make>
const Texts& memoised(QHash<quint64, Texts>& byNumber, QHash<QString, Texts>& byText,
                      const QVariant& value, Make make) {
    if (value.typeId() == QMetaType::Double) {
        const quint64 key = bitsOf(value.toDouble());
        auto it = byNumber.constFind(key);
        if (it == byNumber.constEnd()) {
            it = byNumber.insert(key, make());
        }
        return it.value();
    }
    const QString key = textOfValue(value);
    auto it = byText.constFind(key);
    if (it == byText.constEnd()) {
        it = byText.insert(key, make());
    }
    return it.value();
}

} // namespace

const WorkTableFiller::AmountTexts& WorkTableFiller::amountTexts(const QVariant& amount, double a) {
    return memoised(m_amountsByNumber, m_amountsByText, amount, [&] {
        AmountTexts t;
        t.text = textOfValue(amount);
        t.masked = masked(t.text, u"#####0.00"_s);
        t.credit = centsNumberText(-a);
        return t;
    });
}

const WorkTableFiller::QuantityTexts& WorkTableFiller::quantityTexts(const QVariant& quantity) {
    return memoised(m_quantitiesByNumber, m_quantitiesByText, quantity, [&] {
        QuantityTexts t;
        t.listing = NumberText(QVariant(std::fabs(ToAmount(quantity))));
        // A quantity read as text is already the text of a number.
        t.summary = NumberText(QVariant(textOfValue(quantity)));
        return t;
    });
}

void WorkTableFiller::addTransaction(const TransactionFields& row) {
    const QString dc = NormalizeKey(row.DrCr);
    const QString rc = NormalizeKey(row.RevenueID);
    // A transaction without an amount counts as 0 everywhere.
    const double a = row.Amount.isNull() ? 0.0 : ToAmount(row.Amount);
    const bool debit = a >= 0;
    const AmountTexts noAmount;
    const AmountTexts& amount = row.Amount.isNull() ? noAmount : amountTexts(row.Amount, a);
    const QuantityTexts noQuantity;
    const QuantityTexts& quantity =
        row.Quantity.isNull() ? noQuantity : quantityTexts(row.Quantity);

    const QString date = dateText(textOfValue(row.TransDate));
    const QString zero = u"0"_s;
    const bool listed =
        dc != QLatin1String("P") && rc != QLatin1String("MN") && rc != QLatin1String("MP");
    // The columns grid6 and Grid1 share, written over the previous row's cells.
    auto cells = [&](const QString& quantityText, const QString& charge, const QString& credit,
                     const QString& balance) {
        using L = ListingColumns;
        std::array<QString, SummarySourceColumns::Count>& c = m_row;
        c[L::TransDate] = date;
        c[L::RefNum] = textOfValue(row.RefNum);
        c[L::RoomID] = textOfValue(row.RoomID);
        c[L::UserId] = textOfValue(row.UserId);
        c[L::RevenueCode] = textOfValue(row.RevenueID);
        c[L::ItemCode] = textOfValue(row.ItemID);
        c[L::ItemDescription] = textOfValue(row.ItemDesc);
        c[L::Quantity] = quantityText;
        c[L::Amount] = amount.masked;
        c[L::EntryKind] = textOfValue(row.DrCr);
        c[L::Charge] = charge;
        c[L::Credit] = credit;
        c[L::Balance] = balance;
        c[L::RevenueName] = textOfValue(row.RevenueName);
        c[L::RevenueSide] = textOfValue(row.RevenueDrcr);
        return c.data();
    };

    if (listed) {
        if (rc != QLatin1String("SS"))
            m_listingBalance = roundCents(a + m_listingBalance);
        if (m_withListingRows)
            m_grid6.appendRow(cells(quantity.listing, debit ? amount.text : zero,
                                    debit ? zero : amount.credit,
                                    centsNumberText(m_listingBalance)),
                              ListingColumns::Count);
    }

    if (!m_withSummaryRows)
        return;

    QString charge;
    QString credit;
    if (dc != QLatin1String("P")) {
        if (rc != QLatin1String("MN") && rc != QLatin1String("MP"))
            m_summaryBalance += a;
        charge = debit ? amount.text : zero;
        credit = debit ? zero : amount.credit;
    } else if (rc == QLatin1String("MD")) {
        m_summaryBalance += a;
        charge = debit ? amount.text : zero;
        credit = debit ? zero : amount.text;
    } else {
        charge = debit ? zero : amount.text;
        credit = debit ? amount.text : zero;
    }
    QString* summary = cells(quantity.summary, charge, credit, centsNumberText(m_summaryBalance));
    summary[SummarySourceColumns::SectionCode] = textOfValue(row.SectionID);
    m_grid1.appendRow(summary, SummarySourceColumns::Count);
    countRoomDays(m_grid1.rows() - 1);
}

QString WorkTableFiller::dateText(const QString& iso) {
    auto it = m_dates.constFind(iso);
    if (it != m_dates.constEnd())
        return it.value();
    const QString formatted = layout::dateText(iso);
    m_dates.insert(iso, formatted);
    return formatted;
}

void WorkTableFiller::countRoomDays(int row) {
    using S = SummarySourceColumns;
    if (NormalizeKey(m_grid1.text(row, S::RevenueCode)) != QLatin1String("RA"))
        return;
    int sign = 0;
    if (m_grid1.amount(row, S::Amount) > 0)
        sign = 1;
    else if (m_grid1.amount(row, S::Credit) > 0)
        sign = -1;
    if (sign == 0)
        return;
    const QString quantity = m_grid1.text(row, S::Quantity);
    // A quantity that rounds to no whole day leaves w empty; such a row counts as one day,
    // as a quantity of 1 does.
    const QString w = masked(quantity, u"#######"_s);
    const int days = amountOf(w) <= 1 ? 1 : ToSmallInt(QVariant(quantity));
    const int next = m_roomDays + sign * days;
    if (next > 32767 || next < -32768)
        throw ComponentError::overflow(u"the room days of the admission exceed 32,767"_s);
    m_roomDays = next;
}

} // namespace tavorin
