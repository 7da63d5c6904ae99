#include "values/Values.h"

#include "values/ComponentError.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tavorin {

namespace {

bool isBlank(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

bool isCurrency(QChar c) {
    return c == QLatin1Char('$') || c == QChar(0x20B1) /* peso sign */;
}

// A decimal number as 15 significant digits and an exponent: the value a number has
// when the platform writes it in its general form. Every text made from a double, and
// every mask's rounding, starts from this form, so 223.79999999999998 reads as 223.8.
// Plain character buffers: this runs for every amount of every line.
struct Decimal {
    bool negative = false;
    char digits[16] = {}; // significant digits, no trailing zeros; count 0 means zero
    int count = 0;
    int exponent = 0; // value = 0.d1d2d3... * 10^exponent
};

Decimal toDecimal(double value) {
    Decimal d;
    if (value == 0.0 || !std::isfinite(value)) {
        return d;
    }
    d.negative = value < 0;
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.14e", std::fabs(value));
    // "d.dddddddddddddde+XX"
    d.digits[0] = buffer[0];
    std::memcpy(d.digits + 1, buffer + 2, 14);
    d.count = 15;
    while (d.count > 0 && d.digits[d.count - 1] == '0') {
        --d.count;
    }
    d.exponent = std::atoi(buffer + 17) + 1;
    return d;
}

// The general form without the sign blank: fixed notation for ordinary magnitudes,
// an exponent beyond 15 integer digits or below 1e-4, as the platform writes them.
QString generalForm(double value, bool leadingZero) {
    const Decimal d = toDecimal(value);
    if (d.count == 0) {
        return QStringLiteral("0");
    }
    char out[64];
    int n = 0;
    if (d.negative) {
        out[n++] = '-';
    }
    if (d.exponent > 15 || d.exponent < -3) {
        out[n++] = d.digits[0];
        if (d.count > 1) {
            out[n++] = '.';
            for (int i = 1; i < d.count; ++i) {
                out[n++] = d.digits[i];
            }
        }
        n += std::snprintf(out + n, sizeof out - n, "E%c%02d", d.exponent - 1 < 0 ? '-' : '+',
                           std::abs(d.exponent - 1));
        return QString::fromLatin1(out, n);
    }
    if (d.exponent <= 0) {
        if (leadingZero) {
            out[n++] = '0';
        }
        out[n++] = '.';
        for (int i = d.exponent; i < 0; ++i) {
            out[n++] = '0';
        }
        for (int i = 0; i < d.count; ++i) {
            out[n++] = d.digits[i];
        }
    } else {
        for (int i = 0; i < d.exponent; ++i) {
            out[n++] = i < d.count ? d.digits[i] : '0';
        }
        if (d.count > d.exponent) {
            out[n++] = '.';
            for (int i = d.exponent; i < d.count; ++i) {
                out[n++] = d.digits[i];
            }
        }
    }
    return QString::fromLatin1(out, n);
}

struct NumberMask {
    bool grouped = false;
    int minIntegerDigits = 0;
    int decimals = 0;
    int minDecimals = 0;
};

bool parseNumberMask(const QString& mask, NumberMask& m) {
    const int point = mask.indexOf(QLatin1Char('.'));
    const QString integerMask = point < 0 ? mask : mask.left(point);
    const QString fractionMask = point < 0 ? QString() : mask.mid(point + 1);
    for (QChar c : integerMask) {
        if (c == QLatin1Char(',')) {
            m.grouped = true;
        } else if (c == QLatin1Char('0')) {
            ++m.minIntegerDigits;
        } else if (c != QLatin1Char('#')) {
            return false;
        }
    }
    for (QChar c : fractionMask) {
        if (c == QLatin1Char('0')) {
            ++m.decimals;
            ++m.minDecimals;
        } else if (c == QLatin1Char('#')) {
            ++m.decimals;
        } else {
            return false;
        }
    }
    return true;
}

QString formatNumber(double value, const NumberMask& m) {
    const Decimal d = toDecimal(value);
    if (d.count > 0 && d.exponent > 300) {
        return generalForm(value, true);
    }
    // all[0] is room for a carry; then the integer digits, the mask's decimals and one
    // more digit that decides the rounding.
    char all[340];
    const int integerLength = std::max(d.exponent, 0);
    const int wanted = integerLength + m.decimals + 1;
    all[0] = '0';
    for (int i = 0; i < wanted; ++i) {
        const int index = i < integerLength ? i : d.exponent + (i - integerLength);
        all[i + 1] = (index >= 0 && index < d.count) ? d.digits[index] : '0';
    }
    const int kept = integerLength + m.decimals; // all[1..kept]
    if (all[kept + 1] >= '5') {                  // halves away from zero
        int i = kept;
        while (all[i] == '9') {
            all[i] = '0';
            --i;
        }
        ++all[i];
    }
    const char* integerDigits = all;
    int integerCount = integerLength + 1;
    while (integerCount > 0 && *integerDigits == '0') {
        ++integerDigits;
        --integerCount;
    }
    const char* fraction = all + integerLength + 1;
    int fractionCount = m.decimals;
    bool isZero = integerCount == 0;
    for (int i = 0; i < fractionCount && isZero; ++i) {
        isZero = fraction[i] == '0';
    }
    while (fractionCount > m.minDecimals && fraction[fractionCount - 1] == '0') {
        --fractionCount;
    }
    char out[480];
    int n = 0;
    // A value that rounds to zero prints without a sign: "-0.00" is no amount.
    if (d.negative && !isZero) {
        out[n++] = '-';
    }
    const int padding = std::max(m.minIntegerDigits - integerCount, 0);
    const int shown = integerCount + padding;
    for (int i = 0; i < shown; ++i) {
        if (m.grouped && i > 0 && (shown - i) % 3 == 0) {
            out[n++] = ',';
        }
        out[n++] = i < padding ? '0' : integerDigits[i - padding];
    }
    if (fractionCount > 0) {
        out[n++] = '.';
        std::memcpy(out + n, fraction, fractionCount);
        n += fractionCount;
    }
    return QString::fromLatin1(out, n);
}

// Dates: the ISO texts of the embedded database and the mm/dd/yyyy of the layout.
bool parseDateTimeText(const QString& raw, QDateTime& out, bool& hasDate, bool& hasTime) {
    const QString text = raw.trimmed();
    hasDate = hasTime = false;
    static const struct {
        const char* format;
        bool date, time;
    } forms[] = {
        {"yyyy-MM-dd HH:mm:ss", true, true},
        {"yyyy-MM-ddTHH:mm:ss", true, true},
        {"yyyy-MM-dd HH:mm:ss.zzz", true, true},
        {"yyyy-MM-dd HH:mm", true, true},
        {"yyyy-MM-dd", true, false},
        {"MM/dd/yyyy HH:mm:ss", true, true},
        {"MM/dd/yyyy", true, false},
        {"M/d/yyyy", true, false},
        {"HH:mm:ss", false, true},
        {"HH:mm", false, true},
        {"H:mm:ss", false, true},
    };
    for (const auto& f : forms) {
        const QString format = QString::fromLatin1(f.format);
        if (f.date) {
            QDateTime dt = QDateTime::fromString(text, format);
            if (dt.isValid()) {
                out = dt;
                hasDate = true;
                hasTime = f.time;
                return true;
            }
        } else {
            QTime t = QTime::fromString(text, format);
            if (t.isValid()) {
                out = QDateTime(QDate(1899, 12, 30), t);
                hasTime = true;
                return true;
            }
        }
    }
    return false;
}

QString formatDateTime(const QDateTime& dt, const QString& mask) {
    if (mask == QLatin1String("mm/dd/yyyy")) {
        return dt.date().toString(QStringLiteral("MM/dd/yyyy"));
    }
    if (mask == QLatin1String("hh:mm:ss")) {
        return dt.time().toString(QStringLiteral("HH:mm:ss"));
    }
    // "hh:mmam/pm": a 12-hour clock with a lower-case am or pm.
    const QTime t = dt.time();
    int hour = t.hour() % 12;
    if (hour == 0) {
        hour = 12;
    }
    return QStringLiteral("%1:%2%3")
        .arg(hour, 2, 10, QLatin1Char('0'))
        .arg(t.minute(), 2, 10, QLatin1Char('0'))
        .arg(t.hour() < 12 ? QStringLiteral("am") : QStringLiteral("pm"));
}

bool isDateMask(const QString& mask) {
    return mask == QLatin1String("mm/dd/yyyy") || mask == QLatin1String("hh:mm:ss") ||
           mask == QLatin1String("hh:mmam/pm");
}

bool isNumberType(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

} // namespace

QString NormalizeKey(const QString& text) {
    int start = 0;
    int end = text.size();
    while (start < end && text.at(start) == QLatin1Char(' ')) {
        ++start;
    }
    while (end > start && text.at(end - 1) == QLatin1Char(' ')) {
        --end;
    }
    return text.mid(start, end - start).toUpper();
}

QString NormalizeKey(const QVariant& value) {
    return NormalizeKey(ValueText(value));
}

std::optional<double> ParseNumber(const QString& text) {
    int i = 0;
    const int n = text.size();
    auto skipBlanks = [&] {
        while (i < n && isBlank(text.at(i))) {
            ++i;
        }
    };
    skipBlanks();
    bool negative = false;
    bool signSeen = false;
    bool currencySeen = false;
    // A sign and a currency symbol may stand before the digits in either order.
    for (int k = 0; k < 2 && i < n; ++k) {
        const QChar c = text.at(i);
        if (!signSeen && (c == QLatin1Char('-') || c == QLatin1Char('+'))) {
            negative = c == QLatin1Char('-');
            signSeen = true;
            ++i;
            skipBlanks();
        } else if (!currencySeen && isCurrency(c)) {
            currencySeen = true;
            ++i;
            skipBlanks();
        }
    }
    QString digits;
    bool anyDigit = false;
    bool pointSeen = false;
    QChar previous;
    for (; i < n; ++i) {
        const QChar c = text.at(i);
        if (c.isDigit() && c.unicode() < 128) {
            digits += c;
            anyDigit = true;
        } else if (c == QLatin1Char(',') && !pointSeen && anyDigit) {
            // Thousands separators between the integer digits.
        } else if (c == QLatin1Char('.') && !pointSeen) {
            pointSeen = true;
            digits += c;
        } else {
            break;
        }
        previous = c;
    }
    if (!anyDigit || previous == QLatin1Char(',')) {
        return std::nullopt;
    }
    int exponent = 0;
    if (i < n && (text.at(i) == QLatin1Char('e') || text.at(i) == QLatin1Char('E'))) {
        ++i;
        bool expNegative = false;
        if (i < n && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) {
            expNegative = text.at(i) == QLatin1Char('-');
            ++i;
        }
        QString expDigits;
        while (i < n && text.at(i).isDigit() && text.at(i).unicode() < 128) {
            expDigits += text.at(i);
            ++i;
        }
        if (expDigits.isEmpty() || expDigits.size() > 4) {
            return std::nullopt;
        }
        exponent = expDigits.toInt() * (expNegative ? -1 : 1);
    }
    if (!currencySeen && i < n && isCurrency(text.at(i))) {
        ++i;
    }
    skipBlanks();
    if (i != n) {
        return std::nullopt;
    }
    bool ok = false;
    QString literal = digits;
    if (exponent != 0) {
        literal += QStringLiteral("e%1").arg(exponent);
    }
    double value = literal.toDouble(&ok);
    if (!ok || !std::isfinite(value)) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

bool IsNumeric(const QString& text) {
    return ParseNumber(text).has_value();
}

QString ValueText(const QVariant& value) {
    if (value.isNull() || !value.isValid()) {
        return QString();
    }
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Double:
    case QMetaType::Float:
        return PlainNumberText(value.toDouble());
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QTime:
        return value.toTime().toString(QStringLiteral("HH:mm:ss"));
    case QMetaType::QDateTime:
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case QMetaType::QByteArray:
        return QString::fromUtf8(value.toByteArray());
    default:
        return value.toString();
    }
}

double ToAmount(const QVariant& value) {
    if (value.isNull() || !value.isValid()) {
        throw ComponentError::invalidUseOfNull(QStringLiteral("an amount has no value"));
    }
    if (isNumberType(value)) {
        return value.toDouble();
    }
    return ParseNumber(ValueText(value).trimmed()).value_or(0.0);
}

qint16 ToSmallInt(const QVariant& value) {
    if (value.isNull() || !value.isValid()) {
        throw ComponentError::invalidUseOfNull(QStringLiteral("a count has no value"));
    }
    std::optional<double> number;
    if (isNumberType(value)) {
        number = value.toDouble();
    } else {
        number = ParseNumber(ValueText(value).trimmed());
    }
    if (!number) {
        return 0;
    }
    const double rounded = std::nearbyint(*number); // the default mode rounds halves to even
    if (rounded < -32768.0 || rounded > 32767.0) {
        throw ComponentError::overflow(
            QStringLiteral("%1 is outside the 16-bit range -32,768 to 32,767")
                .arg(ValueText(value)));
    }
    return static_cast<qint16>(rounded);
}

bool IsOutpatientNumber(const QString& text) {
    if (text.isEmpty()) {
        return false;
    }
    const QChar first = text.front();
    if (text.back() == QLatin1Char('B') && first.isDigit() && first.unicode() < 128) {
        return true;
    }
    return first == QLatin1Char('T') && IsNumeric(text.mid(1));
}

QString PlainNumberText(double value) {
    return generalForm(value, true);
}

QString NumberText(const QVariant& value) {
    if (value.isNull() || !value.isValid()) {
        return QString();
    }
    if (!isNumberType(value) && value.typeId() != QMetaType::Bool) {
        return ValueText(value);
    }
    const double number =
        value.typeId() == QMetaType::Bool ? (value.toBool() ? -1.0 : 0.0) : value.toDouble();
    const QString text = generalForm(number, false);
    return text.startsWith(QLatin1Char('-')) ? text : QLatin1Char(' ') + text;
}

double RoundAmount(double value) {
    return Format(value, QStringLiteral("##########0.00")).toDouble();
}

QString Format(const QVariant& value, const QString& mask) {
    if (value.isNull() || !value.isValid()) {
        return QString();
    }
    if (isDateMask(mask)) {
        QDateTime dt;
        switch (value.typeId()) {
        case QMetaType::QDate:
            return formatDateTime(QDateTime(value.toDate(), QTime(0, 0)), mask);
        case QMetaType::QTime:
            return formatDateTime(QDateTime(QDate(1899, 12, 30), value.toTime()), mask);
        case QMetaType::QDateTime:
            return formatDateTime(value.toDateTime(), mask);
        default:
            break;
        }
        const QString text = ValueText(value);
        bool hasDate = false, hasTime = false;
        if (parseDateTimeText(text, dt, hasDate, hasTime)) {
            return formatDateTime(dt, mask);
        }
        return text;
    }
    NumberMask m;
    if (!parseNumberMask(mask, m)) {
        return ValueText(value);
    }
    if (isNumberType(value)) {
        return formatNumber(value.toDouble(), m);
    }
    const QString text = ValueText(value);
    if (text.isEmpty()) {
        return QString();
    }
    const std::optional<double> number = ParseNumber(text);
    return number ? formatNumber(*number, m) : text;
}

} // namespace tavorin
