/*
 * Converts values between the C variant and QVariant by switching on the type tag of the one and
 * the meta type of the other. Both directions share the two date functions and the null helpers,
 * so a date or a null is encoded and decoded by matching rules. Only texts own memory:
 * toTavorinVariant() allocates it through copyText(), and clearTavorinVariant() releases it.
 */
#include "automation/VariantConversion.h"

#include "automation/DispatchException.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

using namespace Qt::StringLiterals;

namespace tavorin {

namespace {

// A double, so that dividing the milliseconds of a time by it gives a fraction and not 0.
constexpr double MillisecondsPerDay = 86400000.0;

QDate automationEpoch() {
    return QDate(1899, 12, 30);
}

// Uses malloc because clearTavorinVariant() releases the text with free; the extra byte holds the
// NUL.
char* copyText(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    char* copy = static_cast<char*>(std::malloc(static_cast<size_t>(utf8.size()) + 1));
    if (copy == nullptr) {
        throw std::bad_alloc();
    }
    std::memcpy(copy, utf8.constData(), static_cast<size_t>(utf8.size()));
    copy[utf8.size()] = '\0';
    return copy;
}

} // namespace

QVariant nullVariant() {
    return QVariant::fromValue(nullptr);
}

bool isNullVariant(const QVariant& value) {
    // Compares the type, since QVariant::isNull() is also true for an invalid variant, which means
    // empty here.
    return value.metaType() == QMetaType::fromType<std::nullptr_t>();
}

double toAutomationDate(const QDateTime& value) {
    const qint64 days = automationEpoch().daysTo(value.date());
    const double fraction = value.time().msecsSinceStartOfDay() / MillisecondsPerDay;
    // Before the epoch the time is subtracted: 1899-12-29 06:00 is day -1 and fraction 0.25, so
    // -1.25. Adding would give -0.75, which reads back as 18:00 on the epoch day.
    return days >= 0 ? static_cast<double>(days) + fraction : static_cast<double>(days) - fraction;
}

QDateTime fromAutomationDate(double value) {
    // Cuts toward zero to match toAutomationDate(): -1.25 splits into day -1 and 0.25, where
    // rounding down would give -2 and 0.75. The value must be finite; toQVariant() checks that
    // first.
    const double whole = std::trunc(value);
    const double fraction = std::fabs(value - whole);
    // Rounded, because a fraction held in a double can land just under the intended millisecond.
    qint64 msecs = std::llround(fraction * MillisecondsPerDay);
    qint64 days = static_cast<qint64>(whole);
    if (msecs >= static_cast<qint64>(MillisecondsPerDay)) {
        msecs -= static_cast<qint64>(MillisecondsPerDay);
        days += value >= 0 ? 1 : -1;
    }
    return QDateTime(automationEpoch().addDays(days),
                     QTime::fromMSecsSinceStartOfDay(static_cast<int>(msecs)));
}

QVariant toQVariant(const TavorinVariant& variant) {
    switch (variant.type) {
    case TAVORIN_VT_EMPTY:
        return {};
    case TAVORIN_VT_NULL:
        return nullVariant();
    case TAVORIN_VT_I2:
        return QVariant::fromValue<qint16>(variant.value.i2);
    case TAVORIN_VT_I4:
        return QVariant::fromValue<qint32>(variant.value.i4);
    case TAVORIN_VT_R8:
        return QVariant(variant.value.r8);
    case TAVORIN_VT_DATE:
        // The finite test is needed beside the range test: NaN compares false with every bound and
        // would slip through.
        if (!std::isfinite(variant.value.date) || std::fabs(variant.value.date) > 2958465.0) {
            throw DispatchException::typeMismatch(
                u"the date value %1 is out of range"_s.arg(variant.value.date));
        }
        return QVariant(fromAutomationDate(variant.value.date));
    case TAVORIN_VT_BSTR:
        // A null pointer becomes an empty text, not the null variant.
        return QVariant(variant.value.text == nullptr ? QString()
                                                      : QString::fromUtf8(variant.value.text));
    case TAVORIN_VT_BOOL:
        return QVariant(variant.value.boolValue != 0);
    default:
        throw DispatchException::typeMismatch(u"unknown variant type %1"_s.arg(variant.type));
    }
}

void toTavorinVariant(const QVariant& value, TavorinVariant* out) {
    // Overwrites the old content without freeing it, so a variant that still holds a text must be
    // cleared first.
    std::memset(out, 0, sizeof(*out));
    out->type = TAVORIN_VT_EMPTY;
    if (!value.isValid()) {
        return;
    }
    if (isNullVariant(value)) {
        out->type = TAVORIN_VT_NULL;
        return;
    }
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        out->type = TAVORIN_VT_BOOL;
        // Automation's true is -1, all bits set; toQVariant() takes any nonzero value as true.
        out->value.boolValue = value.toBool() ? -1 : 0;
        return;
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Char: {
        const int v = value.toInt();
        // An unsigned 16-bit value may not fit the signed field: 40000 goes out as a 32-bit
        // integer instead.
        if (v >= std::numeric_limits<qint16>::min() && v <= std::numeric_limits<qint16>::max()) {
            out->type = TAVORIN_VT_I2;
            out->value.i2 = static_cast<int16_t>(v);
        } else {
            out->type = TAVORIN_VT_I4;
            out->value.i4 = v;
        }
        return;
    }
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: {
        bool ok = false;
        const qlonglong v = value.toLongLong(&ok);
        if (ok && v >= std::numeric_limits<qint32>::min() &&
            v <= std::numeric_limits<qint32>::max()) {
            out->type = TAVORIN_VT_I4;
            out->value.i4 = static_cast<int32_t>(v);
        } else {
            // An integer beyond 32 bits, such as 3000000000, travels as a double, which is exact
            // up to 2 to the power 53.
            out->type = TAVORIN_VT_R8;
            out->value.r8 = value.toDouble();
        }
        return;
    }
    case QMetaType::Double:
    case QMetaType::Float:
        out->type = TAVORIN_VT_R8;
        out->value.r8 = value.toDouble();
        return;
    case QMetaType::QDateTime:
        out->type = TAVORIN_VT_DATE;
        out->value.date = toAutomationDate(value.toDateTime());
        return;
    case QMetaType::QDate:
        out->type = TAVORIN_VT_DATE;
        out->value.date = toAutomationDate(QDateTime(value.toDate(), QTime(0, 0)));
        return;
    case QMetaType::QTime:
        out->type = TAVORIN_VT_DATE;
        // A bare time is put on the epoch day, so only the fraction remains: 18:00 gives 0.75.
        out->value.date = toAutomationDate(QDateTime(automationEpoch(), value.toTime()));
        return;
    default:
        // The text is copied before the type is set: if the allocation throws, out is still a
        // valid empty variant.
        out->value.text = copyText(value.toString());
        out->type = TAVORIN_VT_BSTR;
        return;
    }
}

void clearTavorinVariant(TavorinVariant* variant) {
    if (variant == nullptr) {
        return;
    }
    if (variant->type == TAVORIN_VT_BSTR) {
        std::free(variant->value.text);
    }
    // Wiping pointer and type makes a second clear do nothing instead of freeing the text twice.
    std::memset(variant, 0, sizeof(*variant));
    variant->type = TAVORIN_VT_EMPTY;
}

} // namespace tavorin
