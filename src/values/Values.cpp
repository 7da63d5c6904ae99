/*
 * Turns values of varying type into texts, numbers and flags, and writes numbers and dates by a
 * mask. A number in a text is read by parseNumber, which gathers its digits in a NumberScan and
 * converts them in one go. A number to be written goes through toDecimal, whose 15 digits are laid
 * out by generalForm or formatNumber, so the plain and the masked text of one amount start from
 * the same digits. Null is settled apart from the conversions: some functions give an empty text
 * or false for it, the stricter ones throw a ComponentError.
 */
#include "values/Values.h"

#include "values/ComponentError.h"
// The fast forms are header-only and used only outside this module; included here they
// compile, and are checked, with the general functions they must equal.
#include "values/CentAmounts.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDateTime>
#include <QTime>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace Qt::StringLiterals;

namespace tavorin {

namespace {

// A line end or a no-break space is no blank here, so parseNumber refuses a text that holds one;
// ToAmount and ToSmallInt trim their text beforehand.
bool isBlank(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

bool isCurrency(QChar c) {
    return c == QLatin1Char('$') || c == QChar(0x20B1) /* peso sign */;
}

// A number text being read: where the reading stands, and the plain buffer that the
// digits, the point and the exponent are copied into for from_chars, which reads them the
// same in every locale.
struct NumberScan {
    // Keeps a pointer into the text and no copy, so the text must outlive the scan.
    explicit NumberScan(const QString& text) : s(text.constData()), n(text.size()) {}

    void skipBlanks() {
        while (i < n && isBlank(s[i])) {
            ++i;
        }
    }

    const QChar* s;
    int n;
    int i = 0;
    // Holds the longest number the scans let through: 80 digits, the point, the 'e', a minus and 4
    // exponent digits make 87 characters. Raising a limit in scanMantissa or scanExponent means
    // counting again.
    char buffer[96];
    int length = 0;
    bool negative = false;
    // Set by a symbol before the digits; parseNumber then takes none after them. "$5" and "5$" are
    // read, "$5$" is not.
    bool currencySeen = false;
};

bool isAsciiDigit(QChar c) {
    return c.unicode() >= '0' && c.unicode() <= '9';
}

// A sign and a currency symbol may stand before the digits in either order.
void scanSignAndCurrency(NumberScan& scan) {
    bool signSeen = false;
    // Two rounds are enough for one sign and one symbol, as in "-$5" or "$ -5". A second sign
    // matches neither branch and stays where it is, so scanMantissa finds no digit and "--5" is
    // refused.
    for (int k = 0; k < 2 && scan.i < scan.n; ++k) {
        const QChar c = scan.s[scan.i];
        if (!signSeen && (c == QLatin1Char('-') || c == QLatin1Char('+'))) {
            scan.negative = c == QLatin1Char('-');
            signSeen = true;
            ++scan.i;
            scan.skipBlanks();
        } else if (!scan.currencySeen && isCurrency(c)) {
            scan.currencySeen = true;
            ++scan.i;
            scan.skipBlanks();
        }
    }
}

// The integer digits with their thousands separators, the point and the decimals: false
// when there is no digit, a separator ends them, or there are too many for the buffer.
bool scanMantissa(NumberScan& scan) {
    bool anyDigit = false;
    bool pointSeen = false;
    QChar previous;
    for (; scan.i < scan.n; ++scan.i) {
        const QChar c = scan.s[scan.i];
        if (isAsciiDigit(c)) {
            if (scan.length >= 80) {
                return false;
            }
            scan.buffer[scan.length++] = static_cast<char>(c.unicode());
            anyDigit = true;
        } else if (c == QLatin1Char(',') && !pointSeen && anyDigit) {
            // Thousands separators between the integer digits.
        } else if (c == QLatin1Char('.') && !pointSeen) {
            pointSeen = true;
            scan.buffer[scan.length++] = '.';
        } else {
            break;
        }
        previous = c;
    }
    // Commas are dropped without counting the digits between them: "1,234.50" and "12,34.50" both
    // leave "1234.50" in the buffer. A comma at the very end, as in "1,", is refused here. One
    // after the point, as in "1.5,0", has stopped the loop and is refused by parseNumber as text
    // left over.
    return anyDigit && previous != QLatin1Char(',');
}

// The exponent, when the text has one: false when it has no digit or more than four.
bool scanExponent(NumberScan& scan) {
    const QChar* s = scan.s;
    if (scan.i >= scan.n || (s[scan.i] != QLatin1Char('e') && s[scan.i] != QLatin1Char('E'))) {
        return true;
    }
    // Once the 'e' is taken, digits must follow: "5e" and "5e+" fail and are not read as 5.
    ++scan.i;
    scan.buffer[scan.length++] = 'e';
    if (scan.i < scan.n && (s[scan.i] == QLatin1Char('-') || s[scan.i] == QLatin1Char('+'))) {
        if (s[scan.i] == QLatin1Char('-')) {
            scan.buffer[scan.length++] = '-';
        }
        ++scan.i;
    }
    int expDigits = 0;
    while (scan.i < scan.n && isAsciiDigit(s[scan.i])) {
        if (++expDigits > 4) {
            return false;
        }
        scan.buffer[scan.length++] = static_cast<char>(s[scan.i].unicode());
        ++scan.i;
    }
    return expDigits != 0;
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

// Zero, an infinity and a NaN come back with no digits, which the callers write as zero.
Decimal toDecimal(double value) {
    Decimal d;
    if (value == 0.0 || !std::isfinite(value)) {
        return d;
    }
    d.negative = value < 0;
    char buffer[40];
    // "d.dddddddddddddde+XX", correctly rounded as printf's %.14e, without the locale.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer - 1, std::fabs(value),
                                      std::chars_format::scientific, 14);
    *result.ptr = '\0';
    // The places are fixed: one digit, the point, 14 decimals, the 'e' at 16 and the exponent's
    // sign at 17. 223.79999999999998 comes as "2.23800000000000e+02"; its digits shrink to "2238",
    // and the exponent 2 becomes 3 because the value is now 0.2238 * 10^3.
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
        return u"0"_s;
    }
    char out[64];
    int n = 0;
    if (d.negative) {
        out[n++] = '-';
    }
    // This exponent is one more than the printed one. 1e15 has 16 here and gives "1E+15"; 0.0001
    // has -3 and stays fixed; 0.00001 has -4 and gives "1E-05".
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
        // One zero for each step below 0: 0.05 has the digit 5 and the exponent -1, which gives
        // ".05", or "0.05" with the leading zero.
        for (int i = d.exponent; i < 0; ++i) {
            out[n++] = '0';
        }
        for (int i = 0; i < d.count; ++i) {
            out[n++] = d.digits[i];
        }
    } else {
        for (int i = 0; i < d.exponent; ++i) {
            // Trailing zeros were cut from the digits and are put back here: 1200 is "12" with the
            // exponent 4.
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

// What a mask asks for: "#,##0.0#" means grouped, at least one integer digit, up to two decimals
// and at least one of them.
struct NumberMask {
    bool grouped = false;
    int minIntegerDigits = 0;
    int decimals = 0;
    int minDecimals = 0;
};

// False for a character other than these, a second point included; m may then be half filled and
// must not be used. A '#' before the point adds nothing, because formatNumber prints integer
// digits beyond the mask's places anyway.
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

// Rounds on the decimal digits as characters, not by arithmetic on the double, so a half is judged
// on the 15 digits that toDecimal gives.
QString formatNumber(double value, const NumberMask& m) {
    const Decimal d = toDecimal(value);
    // Keeps the integer digits within the buffers below; a larger number is written with an
    // exponent and the mask is ignored.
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
        // Places outside the known digits are zeros. For 0.005 with two decimals the digit is 5
        // and the exponent -2, so the indexes run -2, -1, 0 and the places read 0, 0, 5; the last
        // one rounds the result up to 0.01.
        const int index = i < integerLength ? i : d.exponent + (i - integerLength);
        all[i + 1] = (index >= 0 && index < d.count) ? d.digits[index] : '0';
    }
    const int kept = integerLength + m.decimals; // all[1..kept]
    if (all[kept + 1] >= '5') {                  // halves away from zero
        int i = kept;
        // Stops at all[0] at the latest, which is '0' until a carry reaches it. 9.995 with two
        // decimals is laid out as "09995"; the final 5 carries through three nines and leaves
        // "1000", that is 10.00.
        while (all[i] == '9') {
            all[i] = '0';
            --i;
        }
        ++all[i];
    }
    const char* integerDigits = all;
    int integerCount = integerLength + 1;
    // Drops the unused carry place and leaves 0.5 with no integer digit at all. The mask's zeros
    // bring it back as padding: "0.0" gives "0.5", "#.0" gives ".5".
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
    // Only decimals asked for with '#' may go: 1.5 under "0.0#" prints "1.5", and 2 under "0.##"
    // prints "2" without a point.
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
        // shown - i is the number of digits still to come, so 1234567 gets its commas before the
        // sixth and the third digit from the right. Padding counts as digits: 5 under "0,000"
        // prints "0,005".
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
// Reads `count` ASCII digits at `at`; -1 when any is not a digit.
int digitsAt(const QString& text, int at, int count) {
    // There is no check of the length here; the caller makes sure that at + count lies inside the
    // text.
    int value = 0;
    for (int k = 0; k < count; ++k) {
        const char16_t c = text.at(at + k).unicode();
        if (c < '0' || c > '9') {
            return -1;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

// The forms the databases hand us, read by hand: this runs for every date of every line,
// and the general parser below goes through the time-zone machinery on each call.
bool parseIsoText(const QString& text, QDateTime& out, bool& hasDate, bool& hasTime) {
    // The length picks the form: 8 is a time, 10 a date, 19 both. "1/5/2024" has 8 characters too,
    // but no colon in third place, and is left to parseDateTimeText. The results are written only
    // on success.
    const int n = text.size();
    auto timeAt = [&](int at, QTime& t) {
        if (n < at + 8 || text.at(at + 2) != QLatin1Char(':') ||
            text.at(at + 5) != QLatin1Char(':')) {
            return false;
        }
        const int h = digitsAt(text, at, 2), m = digitsAt(text, at + 3, 2),
                  sec = digitsAt(text, at + 6, 2);
        t = QTime(h, m, sec);
        return h >= 0 && m >= 0 && sec >= 0 && t.isValid();
    };
    if (n == 8) {
        QTime t;
        if (!timeAt(0, t)) {
            return false;
        }
        // A QDateTime needs a date, so a time alone is set on 1899-12-30, as in parseDateTimeText;
        // hasDate tells it from a date that was read.
        out = QDateTime(QDate(1899, 12, 30), t);
        hasDate = false;
        hasTime = true;
        return true;
    }
    if (n != 10 && n != 19) {
        return false;
    }
    int y, mo, d;
    if (text.at(4) == QLatin1Char('-') && text.at(7) == QLatin1Char('-')) {
        y = digitsAt(text, 0, 4), mo = digitsAt(text, 5, 2), d = digitsAt(text, 8, 2);
    } else if (text.at(2) == QLatin1Char('/') && text.at(5) == QLatin1Char('/')) {
        // The month comes first: "01/02/2024" is January 2.
        mo = digitsAt(text, 0, 2), d = digitsAt(text, 3, 2), y = digitsAt(text, 6, 4);
    } else {
        return false;
    }
    const QDate date(y, mo, d);
    if (y < 0 || mo < 0 || d < 0 || !date.isValid()) {
        return false;
    }
    QTime t(0, 0);
    if (n == 19) {
        const QChar separator = text.at(10);
        if ((separator != QLatin1Char(' ') && separator != QLatin1Char('T')) || !timeAt(11, t)) {
            return false;
        }
    }
    out = QDateTime(date, t);
    hasDate = true;
    hasTime = n == 19;
    return true;
}

// Tries the fixed forms on the text as it came, then the list below on the trimmed text, so a date
// with blanks around it takes the slower way. When nothing fits, both flags are false and out is
// unchanged.
bool parseDateTimeText(const QString& raw, QDateTime& out, bool& hasDate, bool& hasTime) {
    if (parseIsoText(raw, out, hasDate, hasTime)) {
        return true;
    }
    const QString text = raw.trimmed();
    hasDate = hasTime = false;
    static const struct {
        QStringView format;
        bool date, time;
    } forms[] = {
        {DateTimeMask, true, true},
        {u"yyyy-MM-ddTHH:mm:ss", true, true},
        {u"yyyy-MM-dd HH:mm:ss.zzz", true, true},
        {u"yyyy-MM-dd HH:mm", true, true},
        {u"yyyy-MM-dd", true, false},
        {u"MM/dd/yyyy HH:mm:ss", true, true},
        {u"MM/dd/yyyy", true, false},
        {u"M/d/yyyy", true, false},
        {u"HH:mm:ss", false, true},
        {u"HH:mm", false, true},
        {u"H:mm:ss", false, true},
    };
    // The first format that fits the whole text wins: "1/5/2024" fails the two-digit forms and is
    // read by "M/d/yyyy" as January 5.
    for (const auto& f : forms) {
        const QString format = f.format.toString();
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

// The masks can't be handed to Qt as they are, since its "mm" means minutes and its "MM" the
// month.
QString formatDateTime(const QDateTime& dt, const QString& mask) {
    if (mask == QLatin1String("mm/dd/yyyy")) {
        return dt.date().toString(u"MM/dd/yyyy"_s);
    }
    if (mask == QLatin1String("hh:mm:ss")) {
        return dt.time().toString(u"HH:mm:ss"_s);
    }
    // "hh:mmam/pm": a 12-hour clock with a lower-case am or pm.
    const QTime t = dt.time();
    // 00:05 gives "12:05am", 12:05 gives "12:05pm" and 13:30 gives "01:30pm".
    int hour = t.hour() % 12;
    if (hour == 0) {
        hour = 12;
    }
    return u"%1:%2%3"_s.arg(hour, 2, 10, QLatin1Char('0'))
        .arg(t.minute(), 2, 10, QLatin1Char('0'))
        .arg(t.hour() < 12 ? u"am"_s : u"pm"_s);
}

// Goes with formatDateTime: a mask added here without a branch there would print as the 12-hour
// clock.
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

// Takes off the plain space only; tabs and line ends stay, unlike with QString::trimmed().
QString trimBlanks(const QString& text) {
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text.at(first) == QLatin1Char(' ')) {
        ++first;
    }
    while (last > first && text.at(last - 1) == QLatin1Char(' ')) {
        --last;
    }
    return text.mid(first, last - first);
}

// Puts one blank for each character, so the length stays the same: a tab becomes one blank, "\r\n"
// two.
QString blankControlCharacters(const QString& text) {
    QString out = text;
    for (QChar& c : out) {
        const QChar::Category category = c.category();
        if (category == QChar::Other_Control || category == QChar::Separator_Line ||
            category == QChar::Separator_Paragraph) {
            c = QLatin1Char(' ');
        }
    }
    return out;
}

// Makes texts comparable: " a1 " and "A1" give the same key. Blanks inside the text count.
QString NormalizeKey(const QString& text) {
    return trimBlanks(text).toUpper();
}

// Goes through textOfValue, so the number 12.0 and the text "12" share a key, and a null gives an
// empty one.
QString NormalizeKey(const QVariant& value) {
    return NormalizeKey(textOfValue(value));
}

// The scans run in the order of the text and each goes on where the last one stopped. "$ 1,234.50"
// leaves "1234.50" in the buffer and gives 1234.5; an empty text has no digit and gives nothing.
std::optional<double> parseNumber(const QString& text) {
    NumberScan scan(text);
    scan.skipBlanks();
    scanSignAndCurrency(scan);
    if (!scanMantissa(scan) || !scanExponent(scan)) {
        return std::nullopt;
    }
    // The symbol must follow the number directly: "5$ " is read, "5 $" is not.
    if (!scan.currencySeen && scan.i < scan.n && isCurrency(scan.s[scan.i])) {
        ++scan.i;
    }
    scan.skipBlanks();
    if (scan.i != scan.n) {
        return std::nullopt;
    }
    double value = 0.0;
    const char* const last = scan.buffer + scan.length;
    const auto [end, error] = std::from_chars(scan.buffer, last, value);
    // A number beyond the range of a double, such as "1e999", is refused here and does not become
    // an infinity.
    if (error != std::errc() || end != last || !std::isfinite(value)) {
        return std::nullopt;
    }
    return scan.negative ? -value : value;
}

bool isNumeric(const QString& text) {
    return parseNumber(text).has_value();
}

// The text form that keys, flags and number reading build on. Null gives an empty text, so a
// caller to whom null is an error has to test for it first, as ToAmount does.
QString textOfValue(const QVariant& value) {
    // Most values read are texts already: shared as they are, without a conversion.
    if (value.typeId() == QMetaType::QString) {
        return *static_cast<const QString*>(value.constData());
    }
    if (value.isNull() || !value.isValid()) {
        return QString();
    }
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Double:
    case QMetaType::Float:
        // Written from 15 digits, so the sum of 0.1 and 0.2 reads "0.3" and not
        // "0.30000000000000004".
        return plainNumberText(value.toDouble());
    case QMetaType::Bool:
        return value.toBool() ? u"True"_s : u"False"_s;
    case QMetaType::QDate:
        return value.toDate().toString(u"yyyy-MM-dd"_s);
    case QMetaType::QTime:
        return value.toTime().toString(u"HH:mm:ss"_s);
    case QMetaType::QDateTime:
        return value.toDateTime().toString(DateTimeMask);
    case QMetaType::QByteArray:
        return QString::fromUtf8(value.toByteArray());
    default:
        return value.toString();
    }
}

// True for a Bool that is true, the word "true" in any case, or a number other than zero: "-1" is
// true; "0.00", "yes" and null are false.
bool flagValue(const QVariant& value) {
    if (value.isNull() || !value.isValid()) {
        return false;
    }
    if (value.typeId() == QMetaType::Bool) {
        return value.toBool();
    }
    const QString text = trimBlanks(textOfValue(value));
    if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
        return true;
    }
    const std::optional<double> number = parseNumber(text);
    return number && *number != 0.0;
}

// Lenient about texts but not about null: "abc" and an empty text count as 0, while null throws.
// requiredNumber is the strict one.
double ToAmount(const QVariant& value) {
    if (value.isNull() || !value.isValid()) {
        throw ComponentError::invalidUseOfNull(u"an amount has no value"_s);
    }
    if (isNumberType(value)) {
        return value.toDouble();
    }
    return parseNumber(textOfValue(value).trimmed()).value_or(0.0);
}

// Throws for null and for a text that is no number; `what` names the value in the error. True
// counts as -1, as in NumberText.
double requiredNumber(const QVariant& value, const QString& what) {
    if (value.isNull() || !value.isValid()) {
        throw ComponentError::invalidUseOfNull(what);
    }
    if (value.typeId() == QMetaType::Bool) {
        return value.toBool() ? -1.0 : 0.0;
    }
    const std::optional<double> number = parseNumber(textOfValue(value));
    if (!number) {
        throw ComponentError::typeMismatch(
            u"%1 is not a number (\"%2\")"_s.arg(what, textOfValue(value)));
    }
    return *number;
}

// Null throws and an unreadable text gives 0, as in ToAmount.
qint16 ToSmallInt(const QVariant& value) {
    if (value.isNull() || !value.isValid()) {
        throw ComponentError::invalidUseOfNull(u"a count has no value"_s);
    }
    std::optional<double> number;
    if (isNumberType(value)) {
        number = value.toDouble();
    } else {
        number = parseNumber(textOfValue(value).trimmed());
    }
    if (!number) {
        return 0;
    }
    const double rounded = std::nearbyint(*number); // the default mode rounds halves to even
    // Tested after the rounding: 32767.4 becomes 32767 and passes, 32767.5 becomes 32768 and
    // throws.
    if (rounded < -32768.0 || rounded > 32767.0) {
        throw ComponentError::overflow(
            u"%1 is outside the 16-bit range -32,768 to 32,767"_s.arg(textOfValue(value)));
    }
    return static_cast<qint16>(rounded);
}

// Two forms pass: an ASCII digit first and a 'B' last, with nothing between them checked, or a 'T'
// followed by whatever parseNumber reads. "12B" and "T45" pass; "T" alone and "t45" do not.
bool IsOutpatientNumber(const QString& text) {
    if (text.isEmpty()) {
        return false;
    }
    const QChar first = text.front();
    if (text.back() == QLatin1Char('B') && first.isDigit() && first.unicode() < 128) {
        return true;
    }
    return first == QLatin1Char('T') && isNumeric(text.mid(1));
}

QString plainNumberText(double value) {
    return generalForm(value, true);
}

// Puts a blank where a minus would stand and leaves out the zero before the point: 0.5 gives "
// .5", -0.5 gives "-.5". Texts and dates come back from textOfValue without the blank.
QString NumberText(const QVariant& value) {
    if (value.isNull() || !value.isValid()) {
        return QString();
    }
    if (!isNumberType(value) && value.typeId() != QMetaType::Bool) {
        return textOfValue(value);
    }
    const double number =
        value.typeId() == QMetaType::Bool ? (value.toBool() ? -1.0 : 0.0) : value.toDouble();
    const QString text = generalForm(number, false);
    return text.startsWith(QLatin1Char('-')) ? text : QLatin1Char(' ') + text;
}

double roundAmount(double value) {
    return formatWithMask(value, u"##########0.00"_s).toDouble();
}

// Never fails on its input: what the mask can't be applied to comes back as its plain text, and
// null as an empty one.
QString formatWithMask(const QVariant& value, const QString& mask) {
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
        // Other types are tried as a date by their text; "n/a" comes back unchanged.
        const QString text = textOfValue(value);
        bool hasDate = false, hasTime = false;
        if (parseDateTimeText(text, dt, hasDate, hasTime)) {
            return formatDateTime(dt, mask);
        }
        return text;
    }
    NumberMask m;
    if (!parseNumberMask(mask, m)) {
        return textOfValue(value);
    }
    if (isNumberType(value)) {
        return formatNumber(value.toDouble(), m);
    }
    const QString text = textOfValue(value);
    // An empty text stays empty and does not turn into "0.00".
    if (text.isEmpty()) {
        return QString();
    }
    const std::optional<double> number = parseNumber(text);
    return number ? formatNumber(*number, m) : text;
}

// The digest is taken over the UTF-8 bytes and gives 64 hex digits, for an empty text too. Another
// encoding would change the digest of texts with characters beyond ASCII.
QString contentDigestOf(const QString& text) {
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

} // namespace tavorin
