#pragma once

#include "textstatement/TextPrimitives.h"
#include "values/CentAmounts.h"
#include "values/Values.h"

#include <QString>
#include <QVariant>
#include <cmath>

// Small conversions the statement layout repeats on nearly every line.
namespace tavorin::layout {

using tavorin::AmountMask;
// Column 0 of a grouped row whose amount its group's first row carries.
inline const QString Marked = QStringLiteral("$$");

// A work-table cell or a held text read as an amount (0 when not numeric). An empty cell
// is an empty text, never a null, so it counts as 0.
inline double amountOf(const QString& text) {
    return ToAmount(QVariant(text.isNull() ? QStringLiteral("") : text));
}

inline QString masked(const QString& text, const QString& mask) {
    return formatWithMask(QVariant(text.isNull() ? QStringLiteral("") : text), mask);
}

inline QString masked(double value, const QString& mask) {
    return formatWithMask(QVariant(value), mask);
}

// The plain number text of a sum that is later cut to two decimals. A sum that should be 0
// but carries a binary residue (150.10 + 200.20 - 350.30) is below 1e-4, where the general
// form switches to an exponent ("-5.6843418860808E-14"); cutting that text would print 5.68.
// Such a sum is 0 to the cent, and is written as 0.
// A sum whose 15 significant digits no longer reach its cents (ten trillion and more), or
// that needs an exponent, would print another amount than it is: an error naming it.
inline QString plainAmountText(double value) {
    const QString text = plainNumberText(std::fabs(value) < 1e-4 ? 0.0 : value);
    if (std::fabs(value) >= 1e13 &&
        (text.contains(QLatin1Char('E')) ||
         std::nearbyint(value * 100.0) != std::nearbyint(text.toDouble() * 100.0))) {
        throw amountNotPrintable(QString::number(value, 'f', 2));
    }
    return text;
}

inline QString dateText(const QString& text) {
    return masked(text, QStringLiteral("mm/dd/yyyy"));
}

} // namespace tavorin::layout
