#pragma once

#include "textstatement/TextPrimitives.h"
#include "values/Values.h"

#include <QString>
#include <QVariant>
#include <cmath>

// Small conversions the statement layout repeats on nearly every line.
namespace tavorin::layout {

inline const QString AmountMask = QStringLiteral("#,###,##0.00");
// Column 0 of a grouped row whose amount its group's first row carries.
inline const QString Marked = QStringLiteral("$$");

// A work-table cell or a held text read as an amount (0 when not numeric). An empty cell
// is an empty text, never a null, so it counts as 0.
inline double amountOf(const QString& text) {
    return ToAmount(QVariant(text.isNull() ? QStringLiteral("") : text));
}

inline QString masked(const QString& text, const QString& mask) {
    return Format(QVariant(text.isNull() ? QStringLiteral("") : text), mask);
}

inline QString masked(double value, const QString& mask) {
    return Format(QVariant(value), mask);
}

// The plain number text of a sum that is later cut to two decimals. A sum that should be 0
// but carries a binary residue (150.10 + 200.20 - 350.30) is below 1e-4, where the general
// form switches to an exponent ("-5.6843418860808E-14"); cutting that text would print 5.68.
// Such a sum is 0 to the cent, and is written as 0.
// A sum whose 15 significant digits no longer reach its cents (ten trillion and more), or
// that needs an exponent, would print another amount than it is: an error naming it.
inline QString plainAmountText(double value) {
    const QString text = PlainNumberText(std::fabs(value) < 1e-4 ? 0.0 : value);
    if (std::fabs(value) >= 1e13 &&
        (text.contains(QLatin1Char('E')) ||
         std::nearbyint(value * 100.0) != std::nearbyint(text.toDouble() * 100.0))) {
        throw AmountNotPrintable(QString::number(value, 'f', 2));
    }
    return text;
}

// RoundAmount without its round trip through a mask text, for a value within a quarter of a
// cent of a whole cent: the statement's amounts are cents, and their sums carry only binary
// residue. There the 15-digit form of the value cannot reach the half cent that the mask
// would round up, so the result is that cent count over 100, the double the mask's text
// reads back as. Any other value, a half cent among them, goes the long way.
inline double roundCents(double value) {
    if (std::fabs(value) < 1e11) {
        const double scaled = value * 100.0;
        const double cents = std::nearbyint(scaled);
        if (std::fabs(scaled - cents) <= 0.25)
            return cents == 0.0 ? 0.0 : cents / 100.0;
    }
    return RoundAmount(value);
}

// NumberText of a number, written straight from its cent count when it is exactly the double
// of a whole number of cents (a rounded balance, a price): its 15-digit form then holds just
// those digits. Any other number goes through NumberText.
inline QString numberText(double value) {
    if (std::fabs(value) < 1e11) {
        const double cents = std::nearbyint(value * 100.0);
        if (cents / 100.0 == value) {
            const qint64 all = static_cast<qint64>(std::fabs(cents));
            if (all == 0)
                return QStringLiteral(" 0");
            QString text;
            text.reserve(16);
            text += value < 0 ? QLatin1Char('-') : QLatin1Char(' ');
            if (all >= 100)
                text += QString::number(all / 100);
            const int fraction = static_cast<int>(all % 100);
            if (fraction != 0) {
                text += QLatin1Char('.');
                text += QLatin1Char(char('0' + fraction / 10));
                if (fraction % 10 != 0)
                    text += QLatin1Char(char('0' + fraction % 10));
            }
            return text;
        }
    }
    return NumberText(QVariant(value));
}

// masked(text, AmountMask) for a text that already has exactly two decimals and at most 11
// integer digits (a normalised balance), written from its own digits: such a text reads as a
// number whose 15-digit form is those digits, so the mask has nothing to round and only
// groups them. Any other text goes through the mask.
inline QString groupedAmount(const QString& text) {
    const qsizetype n = text.size();
    const bool negative = n > 0 && text.at(0) == QLatin1Char('-');
    const qsizetype start = negative ? 1 : 0;
    const qsizetype point = n - 3;
    auto digit = [&](qsizetype i) {
        return text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9');
    };
    bool plain =
        point >= start && text.at(point) == QLatin1Char('.') && digit(n - 2) && digit(n - 1);
    qsizetype first = start;
    for (qsizetype i = start; plain && i < point; ++i) {
        plain = digit(i);
        if (first == i && text.at(i) == QLatin1Char('0'))
            ++first;
    }
    const qsizetype integerDigits = point - first;
    if (!plain || integerDigits > 11)
        return masked(text, AmountMask);
    const bool zero = integerDigits == 0 && text.at(n - 2) == QLatin1Char('0') &&
                      text.at(n - 1) == QLatin1Char('0');
    QString out;
    out.reserve(integerDigits + integerDigits / 3 + 5);
    if (negative && !zero)
        out += QLatin1Char('-');
    if (integerDigits == 0)
        out += QLatin1Char('0');
    for (qsizetype i = first; i < point; ++i) {
        if (i > first && (point - i) % 3 == 0)
            out += QLatin1Char(',');
        out += text.at(i);
    }
    out += QStringView(text).right(3);
    return out;
}

inline QString dateText(const QString& text) {
    return masked(text, QStringLiteral("mm/dd/yyyy"));
}

} // namespace tavorin::layout
