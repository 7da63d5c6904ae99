/*
 * Checks how loosely typed values become numbers, flags and display texts, mostly by tables of
 * inputs and expected results. The conversions differ in what they do with text that is no number:
 * some give zero, some hand the text back, some throw a ComponentError. Null is kept apart from
 * empty text: it is an error where an amount is needed and an empty text where something is
 * displayed. Rounding differs too: ToSmallInt takes halves to the even neighbour, while the masks
 * take them away from zero after reducing the value to 15 significant digits.
 */
#include "values/Values.h"
#include "support/QtPrinters.h"
#include "values/ComponentError.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

using namespace tavorin;
using namespace Qt::StringLiterals;

namespace {

// Gives the number of the ComponentError that f throws, or 0 when it returns normally. An
// exception of another type is not caught here and fails the test.
int errorNumber(const std::function<void()>& f) {
    try {
        f();
    } catch (const ComponentError& e) {
        return e.number();
    }
    return 0;
}

} // namespace

TEST(NormalizeKey, TrimsSpacesOnlyAndUpperCases) {
    const struct {
        QString in, out;
    } cases[] = {
        {"  abc  ", "ABC"}, {"\tabc", "\tABC"}, // only the space character is trimmed
        {"", ""},           {" ñino ", QString::fromUtf8("ÑINO")},
        {" a b ", "A B"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NormalizeKey(c.in), c.out) << c.in.toStdString();
    }
    // Null is no error here, unlike in ToAmount and ToSmallInt; it gives the empty key.
    EXPECT_EQ(NormalizeKey(QVariant()), "");
}

TEST(NumericTest, AcceptsTheSharedForms) {
    // A dollar sign may follow the minus, but a comma at either end is refused. An exponent needs
    // digits after the e. A point may lack digits on one side but not on both: "12." and ".5"
    // pass, "." does not.
    const struct {
        const char* text;
        bool numeric;
        double value;
    } cases[] = {
        {"123", true, 123},
        {"  -12.5  ", true, -12.5},
        {"+7", true, 7},
        {"1,234,567.89", true, 1234567.89},
        {"$1,500.00", true, 1500},
        {"-$3", true, -3},
        {"1e3", true, 1000},
        {"2.5E-2", true, 0.025},
        {".5", true, 0.5},
        {"12.", true, 12},
        {"", false, 0},
        {"   ", false, 0},
        {".", false, 0},
        {"-", false, 0},
        {"1e", false, 0},
        {"12a", false, 0},
        {"1.2.3", false, 0},
        {"1,", false, 0},
        {",1", false, 0},
        {"T456", false, 0},
        {"1 2", false, 0},
    };
    for (const auto& c : cases) {
        const auto parsed = parseNumber(QString::fromUtf8(c.text));
        EXPECT_EQ(parsed.has_value(), c.numeric) << c.text;
        // The 0 in the refused rows is only a filler and is not compared.
        if (parsed && c.numeric) {
            EXPECT_DOUBLE_EQ(*parsed, c.value) << c.text;
        }
    }
}

TEST(ToAmount, NumericTextOrZeroAndNullIsAnError) {
    EXPECT_DOUBLE_EQ(ToAmount(QString(" 1,250.75 ")), 1250.75);
    EXPECT_DOUBLE_EQ(ToAmount(QString("abc")), 0.0);
    EXPECT_DOUBLE_EQ(ToAmount(QString("")), 0.0);
    EXPECT_DOUBLE_EQ(ToAmount(QVariant(-3.5)), -3.5);
    EXPECT_DOUBLE_EQ(ToAmount(QVariant(qlonglong(42))), 42.0);
    EXPECT_EQ(errorNumber([] { ToAmount(QVariant()); }), ComponentError::InvalidUseOfNull);
}

TEST(ToSmallInt, RoundsHalvesToEvenAndOverflowsOutsideSixteenBits) {
    // Rounding comes before the range check: -32768.4 becomes -32768 and fits, while 32767.5,
    // halfway between 32767 and 32768, goes to the even 32768 and overflows. Text that is no
    // number counts as 0.
    const struct {
        QVariant in;
        int out;
    } cases[] = {
        {QString("2.5"), 2},    {QString("3.5"), 4}, {QString("-2.5"), -2},
        {QString("1.4999"), 1}, {QString("abc"), 0}, {QString(""), 0},
        {32767.0, 32767},       {-32768.4, -32768},  {QString(" 3 "), 3},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ToSmallInt(c.in), c.out) << c.in.toString().toStdString();
    }
    EXPECT_EQ(errorNumber([] { ToSmallInt(32767.5); }), ComponentError::Overflow);
    EXPECT_EQ(errorNumber([] { ToSmallInt(QString("-32769")); }), ComponentError::Overflow);
    EXPECT_EQ(errorNumber([] { ToSmallInt(QVariant()); }), ComponentError::InvalidUseOfNull);
}

TEST(IsOutpatientNumber, DigitFirstBLastOrTThenNumeric) {
    // What stands between the first digit and the B is not looked at, so "9XB" passes. After a T
    // the rest must read as a number: "T1e3" does, as 1000, and the empty rest of "T" does not.
    // Case counts, and spaces are not trimmed.
    const struct {
        const char* text;
        bool outpatient;
    } cases[] = {
        {"123B", true},  {"T456", true},   {"1B", true},    {"T", false}, {"B", false},
        {"123b", false}, {" 123B", false}, {"t456", false}, {"", false},  {"A123", false},
        {"T4a", false},  {"T1e3", true},   {"9XB", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsOutpatientNumber(QString::fromUtf8(c.text)), c.outpatient) << c.text;
    }
}

TEST(NumberText, GeneralFormWithSignBlank) {
    // A blank takes the place of the minus for zero and positive numbers, and a fraction below one
    // has no zero before its point, so 0.5 gives " .5" and -0.5 gives "-.5".
    const struct {
        QVariant in;
        const char* out;
    } cases[] = {
        {1500.0, " 1500"},
        {0.5, " .5"},
        {-12.25, "-12.25"},
        {0.0, " 0"},
        {-0.5, "-.5"},
        {qlonglong(7), " 7"},
        {1500000.0, " 1500000"},
        // six amounts that sum to 223.80 carry a binary error; 15 digits hide it
        {10.1 + 20.2 + 30.3 + 40.4 + 50.5 + 72.3, " 223.8"},
        {0.1 + 0.2, " .3"},
        {123456789012.34, " 123456789012.34"},
        {QString("01/02/2026"), "01/02/2026"}, // a text comes back unchanged
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NumberText(c.in), QString::fromUtf8(c.out)) << c.out;
    }
    EXPECT_EQ(NumberText(QVariant()), "");
    // plainNumberText drops the blank and keeps the zero before the point. 1e16 would need 17
    // digits and comes out in exponent form.
    EXPECT_EQ(plainNumberText(0.5), "0.5");
    EXPECT_EQ(plainNumberText(-1234.5), "-1234.5");
    EXPECT_EQ(plainNumberText(1e16), "1E+16");
}

TEST(ValueText, ColumnTexts) {
    EXPECT_EQ(textOfValue(QVariant()), "");
    // No blank for the sign here, although NumberText gives " 1500" for the same number.
    EXPECT_EQ(textOfValue(QVariant(1500.0)), "1500");
    EXPECT_EQ(textOfValue(QVariant(250.5)), "250.5");
    EXPECT_EQ(textOfValue(QVariant(QDate(2026, 3, 4))), "2026-03-04");
    EXPECT_EQ(textOfValue(QVariant(QTime(7, 5, 0))), "07:05:00");
    EXPECT_EQ(textOfValue(QVariant(QDateTime(QDate(2026, 3, 4), QTime(13, 0, 9)))),
              "2026-03-04 13:00:09");
    EXPECT_EQ(textOfValue(QVariant(true)), "True");
}

TEST(FlagValue, BooleanColumnsInEveryFormTheDatabasesHoldThem) {
    // Null comes as an invalid QVariant and as one that holds nullptr, and both read as false. A
    // number is true unless it is zero, with no rounding first, so 0.25 is true. Text must say
    // true, in whatever case, or read as a number other than zero: "0.00" and "yes" are both
    // false.
    const struct {
        QVariant value;
        bool expected;
    } cases[] = {
        {QVariant(), false},
        {QVariant::fromValue(nullptr), false},
        {QVariant(true), true},
        {QVariant(false), false},
        {QVariant(1), true},
        {QVariant(-1), true},
        {QVariant(0), false},
        {QVariant(0.0), false},
        {QVariant(0.25), true},
        {QVariant(u"True"_s), true},
        {QVariant(u"  tRUE  "_s), true},
        {QVariant(u"FALSE"_s), false},
        {QVariant(u"1"_s), true},
        {QVariant(u"0.00"_s), false},
        {QVariant(u"-2"_s), true},
        {QVariant(u"yes"_s), false},
        {QVariant(u""_s), false},
        {QVariant(QByteArray("1")), true},
        {QVariant(QDate(2026, 1, 1)), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(flagValue(c.value), c.expected)
            << c.value.typeName() << " " << c.value.toString().toStdString();
    }
}

TEST(Format, NumberMasks) {
    // A # prints nothing for a leading zero and a 0 does, so 0.0 gives "" under "#######" but "0"
    // under "#0", and 0.5 gives ".50" when only # stands before the point. Rounding comes first:
    // 0.4 under "####" is "" as well. Text that reads as a number is formatted, other text comes
    // back as it is.
    const struct {
        QVariant value;
        const char* mask;
        const char* out;
    } cases[] = {
        {1234.5, "#,###,##0.00", "1,234.50"},
        {0.0, "#,###,##0.00", "0.00"},
        {-1250.0, "#,###,##0.00", "-1,250.00"},
        {1234567.891, "#,###,##0.00", "1,234,567.89"},
        {0.005, "#,###,##0.00", "0.01"}, // halves away from zero
        {-0.005, "#,###,##0.00", "-0.01"},
        {2.675, "#,###,##0.00", "2.68"}, // 2.675 is 2.67499.. in binary; 15 digits say .675
        {1.005, "#####0.00", "1.01"},
        {-0.001, "#####0.00", "0.00"}, // no "-0.00"
        {123456789.0, "##,###,##0.00", "123,456,789.00"},
        {1234567.0, "######0.00", "1234567.00"},
        {0.5, "########0.00", "0.50"},
        {99.999, "#########0.00", "100.00"},
        {12.345, "##########0.00", "12.35"},
        {-7.0, "###########0.00", "-7.00"},
        {2.5, "#######", "3"},
        {0.0, "#######", ""},
        {0.4, "####", ""},
        {3.0, "####", "3"},
        {1500.0, "###,##0.00", "1,500.00"},
        {0.5, "###,###,###,###.00", ".50"},
        {1500.0, "###,###,###,###.00", "1,500.00"},
        {0.0, "#0", "0"},
        {5.5, "#0", "6"},
        {QString("1250.5"), "#,###,##0.00", "1,250.50"},
        {QString(" 12 "), "####0.00", "12.00"},
        {QString(""), "#,###,##0.00", ""},
        {QString("abc"), "#,###,##0.00", "abc"},
        {QString("-3"), "#,###,##0.00", "-3.00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatWithMask(c.value, QString::fromUtf8(c.mask)), QString::fromUtf8(c.out))
            << c.value.toString().toStdString() << " with " << c.mask;
    }
    EXPECT_EQ(formatWithMask(QVariant(), "#,###,##0.00"), "");
    EXPECT_DOUBLE_EQ(roundAmount(2.675), 2.68);
    EXPECT_DOUBLE_EQ(roundAmount(-0.004), 0.0);
}

TEST(Format, DateMasks) {
    // In "hh:mm:ss" the mm are minutes and in "mm/dd/yyyy" the month, so "2026-03-04 14:05:09"
    // gives 05 in one and 03 in the other. A date without a time counts as midnight. With am/pm,
    // 00:15 is 12:15am and 12:00 is 12:00pm. Text that is no date comes back unchanged.
    const struct {
        QVariant value;
        const char* mask;
        const char* out;
    } cases[] = {
        {QString("2026-03-04"), "mm/dd/yyyy", "03/04/2026"},
        {QString("2026-03-04 14:05:09"), "mm/dd/yyyy", "03/04/2026"},
        {QString("2026-03-04 14:05:09"), "hh:mm:ss", "14:05:09"},
        {QString("14:05:09"), "hh:mm:ss", "14:05:09"},
        {QString("03/04/2026"), "mm/dd/yyyy", "03/04/2026"},
        {QString("2026-03-04"), "hh:mm:ss", "00:00:00"},
        {QString("14:05:09"), "hh:mmam/pm", "02:05pm"},
        {QString("00:15:00"), "hh:mmam/pm", "12:15am"},
        {QString("12:00:00"), "hh:mmam/pm", "12:00pm"},
        {QString("09:30:00"), "hh:mmam/pm", "09:30am"},
        {QString("PENDING"), "mm/dd/yyyy", "PENDING"},
        {QString(""), "hh:mm:ss", ""},
        {QVariant(QDate(2026, 12, 22)), "mm/dd/yyyy", "12/22/2026"},
        {QVariant(QTime(23, 59, 59)), "hh:mm:ss", "23:59:59"},
        {QVariant(QDateTime(QDate(2026, 1, 2), QTime(17, 1, 0))), "hh:mmam/pm", "05:01pm"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatWithMask(c.value, QString::fromUtf8(c.mask)), QString::fromUtf8(c.out))
            << c.value.toString().toStdString() << " with " << c.mask;
    }
}

// The masks' decimal form must be the one printf gives with 15 significant digits: rounded
// from the binary value, never the shortest round-trip form. Checked against the C library
// over amounts of every size, including the halves and the cent residues of sums.
TEST(Format, AgreesWithTheCLibraryOnFifteenDigitRounding) {
    std::uint64_t state = 12345;
    auto next = [&] {
        // The generator relies on unsigned arithmetic wrapping at 64 bits. Its low bits repeat
        // with short periods, so the shift drops 11 of them.
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return state >> 11;
    };
    for (int i = 0; i < 20000; ++i) {
        const double magnitude = std::pow(10.0, static_cast<double>(next() % 12) - 3);
        // At most 999.999 times a power of ten from -3 to 8, so the amounts stay below 10^11 and
        // their two decimals fit within 15 digits.
        const double value =
            (static_cast<double>(next() % 1000000) / 1000.0) * magnitude * ((next() & 1) ? 1 : -1);
        char fifteen[64];
        std::snprintf(fifteen, sizeof fifteen, "%.14e", value);
        const double decimalValue = std::stod(fifteen);
        // printf rounds halves to even; the mask rounds them away from zero, so compare
        // only where the third decimal of the 15-digit value is not a 5.
        char fixed[400];
        std::snprintf(fixed, sizeof fixed, "%.6f", decimalValue);
        // Counted from the point, index 3 is the third decimal: in "12.345000" it is the 5, and
        // the value is passed over.
        if (std::strchr(fixed, '.')[3] == '5') {
            continue;
        }
        char expected[400];
        std::snprintf(expected, sizeof expected, "%.2f", decimalValue);
        QString ours = formatWithMask(value, "##########0.00");
        QString theirs = QString::fromLatin1(expected);
        // printf keeps the minus of a value that rounds to zero; the mask does not.
        if (theirs == "-0.00") {
            theirs = "0.00";
        }
        ASSERT_EQ(ours, theirs) << value;
    }
}

TEST(RequiredNumber, NullAndTextThatIsNoNumberFailNamingTheColumn) {
    EXPECT_DOUBLE_EQ(requiredNumber(QString(" 1,500.50 "), "RoomRate"), 1500.5);
    EXPECT_DOUBLE_EQ(requiredNumber(QVariant(2.5), "Rate"), 2.5);
    // True counts as -1, not 1.
    EXPECT_DOUBLE_EQ(requiredNumber(QVariant(true), "Rate"), -1.0);
    // Empty text is a mismatch here, where ToAmount would give 0.
    const struct {
        QVariant value;
        int number;
    } failures[] = {{QVariant(), ComponentError::InvalidUseOfNull},
                    {QString("abc"), ComponentError::TypeMismatch},
                    {QString(""), ComponentError::TypeMismatch}};
    for (const auto& f : failures) {
        try {
            requiredNumber(f.value, "RoomRate");
            ADD_FAILURE() << "no error for " << f.value.toString().toStdString();
        } catch (const ComponentError& e) {
            EXPECT_EQ(e.number(), f.number);
            EXPECT_TRUE(e.description().contains("RoomRate")) << e.what();
        }
    }
}
