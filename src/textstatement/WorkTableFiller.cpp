#include "textstatement/WorkTableFiller.h"

#include "textstatement/LayoutText.h"
#include "values/ComponentError.h"
#include "values/Values.h"

#include <QStringList>
#include <cmath>

namespace tavorin {

using layout::amountOf;
using layout::masked;

WorkTableFiller::WorkTableFiller(WorkTable& grid6, WorkTable& grid1, bool withSummaryRows)
    : m_grid6(grid6), m_grid1(grid1), m_withSummaryRows(withSummaryRows) {}

void WorkTableFiller::addTransaction(const TransactionFields& row) {
    const QString dc = NormalizeKey(row.DrCr);
    const QString rc = NormalizeKey(row.RevenueID);
    // A transaction without an amount counts as 0 everywhere.
    const double a = row.Amount.isNull() ? 0.0 : ToAmount(row.Amount);
    const QString amountText = ValueText(row.Amount);
    const bool debit = a >= 0;

    const QString date = dateText(ValueText(row.TransDate));
    auto known = m_signedAmounts.constFind(amountText);
    if (known == m_signedAmounts.constEnd())
        known = m_signedAmounts.insert(amountText, masked(amountText, QStringLiteral("#####0.00")));
    const QString signedAmount = known.value();
    const QString listingQuantity =
        row.Quantity.isNull() ? QString() : NumberText(QVariant(std::fabs(ToAmount(row.Quantity))));

    QStringList cells{date,
                      ValueText(row.RefNum),
                      ValueText(row.RoomID),
                      ValueText(row.UserId),
                      ValueText(row.RevenueID),
                      ValueText(row.ItemID),
                      ValueText(row.ItemDesc),
                      QString(),
                      signedAmount,
                      ValueText(row.DrCr),
                      QString(),
                      QString(),
                      QString(),
                      ValueText(row.RevenueName),
                      ValueText(row.RevenueDrcr)};

    const QString zero = QStringLiteral("0");
    if (dc != QLatin1String("P") && rc != QLatin1String("MN") && rc != QLatin1String("MP")) {
        if (rc != QLatin1String("SS"))
            m_listingBalance = RoundAmount(a + m_listingBalance);
        QStringList listing = cells;
        listing[7] = listingQuantity;
        listing[10] = debit ? amountText : zero;
        listing[11] = debit ? zero : NumberText(QVariant(-a));
        listing[12] = NumberText(QVariant(m_listingBalance));
        m_grid6.appendRow(listing);
    }

    if (!m_withSummaryRows)
        return;

    QString charge;
    QString credit;
    if (dc != QLatin1String("P")) {
        if (rc != QLatin1String("MN") && rc != QLatin1String("MP"))
            m_summaryBalance += a;
        charge = debit ? amountText : zero;
        credit = debit ? zero : NumberText(QVariant(-a));
    } else if (rc == QLatin1String("MD")) {
        m_summaryBalance += a;
        charge = debit ? amountText : zero;
        credit = debit ? zero : amountText;
    } else {
        charge = debit ? zero : amountText;
        credit = debit ? amountText : zero;
    }
    QStringList summary = cells;
    summary[7] = row.Quantity.isNull() ? QString() : NumberText(QVariant(ValueText(row.Quantity)));
    summary[10] = charge;
    summary[11] = credit;
    summary[12] = NumberText(QVariant(m_summaryBalance));
    summary.append(ValueText(row.SectionID));
    m_grid1.appendRow(summary);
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
    if (NormalizeKey(m_grid1.text(row, 4)) != QLatin1String("RA"))
        return;
    int sign = 0;
    if (amountOf(m_grid1.text(row, 8)) > 0)
        sign = 1;
    else if (amountOf(m_grid1.text(row, 11)) > 0)
        sign = -1;
    if (sign == 0)
        return;
    const QString quantity = m_grid1.text(row, 7);
    // A quantity that rounds to no whole day leaves w empty; such a row counts as one day,
    // as a quantity of 1 does.
    const QString w = masked(quantity, QStringLiteral("#######"));
    const int days = amountOf(w) <= 1 ? 1 : ToSmallInt(QVariant(quantity));
    const int next = m_roomDays + sign * days;
    if (next > 32767 || next < -32768)
        throw ComponentError::overflow(
            QStringLiteral("the room days of the admission exceed 32,767"));
    m_roomDays = next;
}

} // namespace tavorin
