#pragma once

#include "values/Values.h"

#include <QString>
#include <QVariant>
#include <cmath>
#include <iterator>

// Fast forms of roundAmount, NumberText and the amount mask for the values a statement
// meets on nearly every line: whole cents and their sums. Each gives exactly what the
// general function gives, bit for bit; anything outside its fast case goes the long way.
namespace tavorin {

// The mask of every amount column: thousands grouped, two decimals.
inline const QString AmountMask = QStringLiteral("#,###,##0.00");

// roundAmount without its round trip through a mask text, for a value within a quarter of a
// cent of a whole cent: the statement's amounts are cents, and their sums carry only binary
// residue. There the 15-digit form of the value cannot reach the half cent that the mask
// would round up, so the result is that cent count over 100, the double the mask's text
// reads back as. Any other value, a half cent among them, goes the long way.
inline double roundCents(double value) {
    if (std::fabs(value) < 1e11) {
        const double scaled = value * 100.0;
        const double cents = std::nearbyint(scaled);
        if (std::fabs(scaled - cents) <= 0.25) {
            return cents == 0.0 ? 0.0 : cents / 100.0;
        }
    }
    return roundAmount(value);
}

// NumberText of a number, written straight from its cent count when it is exactly the double
// of a whole number of cents (a rounded balance, a price): its 15-digit form then holds just
// those digits. Any other number goes through NumberText.
inline QString centsNumberText(double value) {
    if (std::fabs(value) < 1e11) {
        const double cents = std::nearbyint(value * 100.0);
        if (cents / 100.0 == value) {
            const qint64 all = static_cast<qint64>(std::fabs(cents));
            if (all == 0) {
                return QStringLiteral(" 0");
            }
            // Written from the right into one buffer: below 10^13 cents the text is at most
            // 15 characters (sign, 11 digits, point, 2 decimals).
            char16_t digits[24];
            qsizetype at = qsizetype(std::size(digits));
            const int fraction = static_cast<int>(all % 100);
            if (fraction != 0) {
                if (fraction % 10 != 0) {
                    digits[--at] = char16_t(u'0' + fraction % 10);
                }
                digits[--at] = char16_t(u'0' + fraction / 10);
                digits[--at] = u'.';
            }
            for (qint64 whole = all / 100; whole > 0; whole /= 10) {
                digits[--at] = char16_t(u'0' + whole % 10);
            }
            digits[--at] = value < 0 ? u'-' : u' ';
            return QString(reinterpret_cast<const QChar*>(digits + at),
                           qsizetype(std::size(digits)) - at);
        }
    }
    return NumberText(QVariant(value));
}

// formatWithMask(text, AmountMask) for a text that already has exactly two decimals and at most 11
// integer digits (a normalised balance), written from its own digits: such a text reads as a
// number whose 15-digit form is those digits, so the mask has nothing to round and only
// groups them. Any other text goes through the mask.
inline QString groupedAmountText(const QString& text) {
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
        if (first == i && text.at(i) == QLatin1Char('0')) {
            ++first;
        }
    }
    const qsizetype integerDigits = point - first;
    if (!plain || integerDigits > 11) {
        return formatWithMask(QVariant(text.isNull() ? QStringLiteral("") : text), AmountMask);
    }
    const bool zero = integerDigits == 0 && text.at(n - 2) == QLatin1Char('0') &&
                      text.at(n - 1) == QLatin1Char('0');
    QString out;
    out.reserve(integerDigits + integerDigits / 3 + 5);
    if (negative && !zero) {
        out += QLatin1Char('-');
    }
    if (integerDigits == 0) {
        out += QLatin1Char('0');
    }
    for (qsizetype i = first; i < point; ++i) {
        if (i > first && (point - i) % 3 == 0) {
            out += QLatin1Char(',');
        }
        out += text.at(i);
    }
    out += QStringView(text).right(3);
    return out;
}

} // namespace tavorin
