#include "textstatement/TextPrimitives.h"

#include "values/ComponentError.h"
#include "values/Values.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace tavorin {

QString blankText(int count) {
    return count > 0 ? QString(count, QLatin1Char(' ')) : QString();
}

QString CutToWidth(const QString& text, int width) {
    if (width <= 0) {
        return QString();
    }
    return text.size() > width ? text.left(width) : text;
}

// Only the first character of fill is used, and a text already at or over the width comes back
// uncut.
QString FillRight(const QString& text, const QString& fill, int width) {
    if (fill.isEmpty() || text.size() >= width) {
        return text;
    }
    return text + QString(width - text.size(), fill.front());
}

QString FillLeft(const QString& text, const QString& fill, int width) {
    if (fill.isEmpty() || text.size() >= width) {
        return text;
    }
    return QString(width - text.size(), fill.front()) + text;
}

QString LeftJustify(const QString& text, int width) {
    return CutToWidth(FillRight(text, u" "_s, width), width);
}

QString RightJustify(const QString& text, int width) {
    if (text.size() < width) {
        return FillLeft(text, u" "_s, width);
    }
    return CutToWidth(text, width);
}

QString RepeatText(const QString& text, int count) {
    return count > 0 ? text.repeated(count) : QString();
}

QString CenterText(const QString& text, const QString& fill, int width, bool fillRight) {
    const int length = text.size();
    if (length == 0) {
        // Integer division truncates toward zero, as the layout's arithmetic does.
        return RepeatText(fill, width / 2);
    }
    if (length > width) {
        return text.left(std::max(width, 0));
    }
    // An odd leftover goes to the right: "ab" in width 7 leaves 5, of which 2 go before the text
    // and, with fillRight, 3 after it. The whole fill is repeated each time, so the width holds
    // only for a one-character fill.
    const int room = width - length;
    QString result = RepeatText(fill, room / 2) + text;
    if (fillRight) {
        result += RepeatText(fill, room - room / 2);
    }
    return result;
}

ComponentError amountNotPrintable(const QString& amount) {
    return ComponentError(ComponentError::Overflow,
                          u"The amount %1 cannot be printed exactly on the "
                          u"statement: it has more digits than its figures hold"_s.arg(amount));
}

QString NormalizeAmountText(const QString& text) {
    if (!isNumeric(text)) {
        return u"0.00"_s;
    }
    // A figure written with an exponent (an amount of 10^15 or more in its 15-digit form)
    // has no digits to cut to two decimals: cutting "3E+15" would print 3.00.
    if (text.contains(QLatin1Char('E'), Qt::CaseInsensitive)) {
        throw amountNotPrintable(trimBlanks(text));
    }
    const int n = text.size();
    const int d = text.indexOf(QLatin1Char('.')) + 1; // position from 1, 0 when absent
    const QChar first = text.front();
    if (d == 0) {
        if (first != QLatin1Char('0')) {
            return text + u".00"_s;
        }
        if (n == 1) {
            return u"0.00"_s;
        }
        if (n == 2) {
            return u"0."_s + text.at(1) + QLatin1Char('0');
        }
        return u"0."_s + text.mid(1, 2);
    }
    if (first == QLatin1Char('.')) {
        if (d == n - 1) {
            return QLatin1Char('0') + text + QLatin1Char('0');
        }
        if (d == n - 2) {
            return QLatin1Char('0') + text;
        }
        return QLatin1Char('0') + text.left(3);
    }
    if (d == n && n > 1) {
        return text + u"00"_s;
    }
    if (d == n - 1) {
        return text + QLatin1Char('0');
    }
    // Decimals beyond two are cut, never rounded.
    return text.left(d - 1) + QLatin1Char('.') + text.mid(d, 2);
}

QString trimmedAmountText(const QString& text) {
    const auto general = [&] { return trimBlanks(NormalizeAmountText(text)); };
    // A plain decimal of at most 24 characters always reads as a finite number, so the
    // general path would take it as numeric; longer or other shapes go that way.
    const qsizetype n = text.size();
    const qsizetype start = n > 0 && text.at(0) == QLatin1Char('-') ? 1 : 0;
    if (n - start < 1 || n > 24) {
        return general();
    }
    qsizetype point = -1;
    for (qsizetype i = start; i < n; ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('.') && point < 0 && i > start) {
            point = i;
        } else if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return general();
        }
    }
    if (point < 0) {
        // A leading zero without a point has cutting rules of its own.
        if (text.at(0) == QLatin1Char('0')) {
            return general();
        }
        return text + u".00"_s;
    }
    switch (n - point - 1) {
    case 0:
        return text + u"00"_s;
    case 1:
        return text + QLatin1Char('0');
    case 2:
        return text;
    default:
        // Decimals beyond two are cut, never rounded.
        return text.left(point + 3);
    }
}

QString BlankIfZero(const QString& text) {
    if (text == QLatin1String("0") || text == QLatin1String("0.0") ||
        text == QLatin1String("0.00")) {
        return QString();
    }
    return text;
}

QString FormatParenNegative(const QString& text) {
    // The first character is dropped whatever it is, so the minus must lead the text: "-12.50"
    // becomes "(12.50)".
    if (text.contains(QLatin1Char('-'))) {
        return QLatin1Char('(') + text.mid(1) + QLatin1Char(')');
    }
    return text;
}

QString DoctorPart(const QString& text) {
    const int at = text.indexOf(QLatin1String("DR."));
    return at < 0 ? text : text.mid(at);
}

int halfToEven(int value) {
    return static_cast<int>(std::nearbyint(value / 2.0));
}

} // namespace tavorin
