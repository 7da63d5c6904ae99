#include "textstatement/TextPrimitives.h"
#include "support/QtPrinters.h"
#include "textstatement/LayoutText.h"
#include "values/Values.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using namespace tavorin;

namespace {
// One character but two bytes in UTF-8, so a helper that counted bytes would fail the rows using
// it.
const QString kEnye = QString::fromUtf8("Ñ");
}

TEST(Justify, PadsOrCutsByCharacters) {
    // Both justifiers keep the left end of a text that is too long: the 12 characters of
    // 1,234,567.89 at width 10 become "1,234,567." either way. CutToWidth never pads, and a width
    // of zero or less gives an empty text.
    const struct {
        QString text;
        int width;
        QString left, right, cut;
    } cases[] = {
        {"ABC", 5, "ABC  ", "  ABC", "ABC"},
        {"ABCDEF", 4, "ABCD", "ABCD", "ABCD"},
        {"1,234,567.89", 10, "1,234,567.", "1,234,567.", "1,234,567."},
        {"", 3, "   ", "   ", ""},
        {"AB", 0, "", "", ""},
        {"AB", -2, "", "", ""},
        // widths count characters, not bytes
        {"PE" + kEnye + "A", 6, "PE" + kEnye + "A  ", "  PE" + kEnye + "A", "PE" + kEnye + "A"},
        {"PE" + kEnye + "A", 3, "PE" + kEnye, "PE" + kEnye, "PE" + kEnye},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LeftJustify(c.text, c.width), c.left) << c.text.toStdString() << c.width;
        EXPECT_EQ(RightJustify(c.text, c.width), c.right) << c.text.toStdString() << c.width;
        EXPECT_EQ(CutToWidth(c.text, c.width), c.cut) << c.text.toStdString() << c.width;
    }
}

TEST(Fill, UsesFirstFillCharacterAndNeverCuts) {
    EXPECT_EQ(FillRight("ABCD", "-", 2), "ABCD");
    // A fill of "xy" over two missing places gives "xx", not "xy".
    EXPECT_EQ(FillRight("AB", "xy", 4), "ABxx");
    EXPECT_EQ(FillLeft("AB", "xy", 4), "xxAB");
    // An empty fill has no first character, so the text stays short of the width.
    EXPECT_EQ(FillRight("AB", "", 4), "AB");
    EXPECT_EQ(FillRight("AB", ".", -1), "AB");
    EXPECT_EQ(FillRight(kEnye, ".", 3), kEnye + "..");
}

TEST(RepeatText, RepeatsWholeText) {
    // The number counts repeats, not places: "ab" twice is four characters long.
    EXPECT_EQ(RepeatText("=", 3), "===");
    EXPECT_EQ(RepeatText("ab", 2), "abab");
    EXPECT_EQ(RepeatText("ab", 0), "");
    EXPECT_EQ(RepeatText("ab", -1), "");
}

TEST(CenterText, OddRemainderGoesRight) {
    // Each side gets half of the free places, and the odd one goes right: "AB" in 7 leaves 5, so 2
    // go left and 3 right. Without fillRight the right side is left off. An empty text gets one
    // side only, 7 / 2 = 3 fills. The half counts repeats of the fill, so "-=" at width 6 gives
    // two repeats a side and 10 characters in all.
    const struct {
        QString text, fill;
        int width;
        bool fillRight;
        QString out;
    } cases[] = {
        {"", "*", 7, true, "***"},
        {"", "*", 7, false, "***"},
        {"AB", "*", 7, true, "**AB***"},
        {"AB", "*", 7, false, "**AB"},
        {"ABC", "*", 7, true, "**ABC**"},
        {"ABCDEFGH", "*", 7, true, "ABCDEFG"},
        {"AB", "-=", 6, true, "-=-=AB-=-="}, // a fill of several characters is repeated whole
        {"AB", "*", 2, true, "AB"},
        {"AB", "*", 0, true, ""},
        {"", "*", -3, true, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CenterText(c.text, c.fill, c.width, c.fillRight), c.out)
            << c.text.toStdString() << "/" << c.width << "/" << c.fillRight;
    }
}

TEST(NormalizeAmountText, GivesTwoDecimalsByCutting) {
    // A leading zero followed by digits reads as if the point came after it: 0123 is taken as
    // 0.123 and cut to 0.12. Cutting also turns 12.349 into 12.34. Leading blanks survive, and a
    // text that is no number gives 0.00.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"125", "125.00"},     {"-3", "-3.00"},     {"0", "0.00"},        {"05", "0.50"},
        {"0123", "0.12"},      {".5", "0.50"},      {".25", "0.25"},      {".256", "0.25"},
        {"12.", "12.00"},      {"12.5", "12.50"},   {"12.345", "12.34"},  {"12.349", "12.34"},
        {"abc", "0.00"},       {"", "0.00"},        {"7", "7.00"},        {" 12", " 12.00"},
        {" 250.5", " 250.50"}, {"1500", "1500.00"}, {"-12.25", "-12.25"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NormalizeAmountText(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
    }
}

// A figure written with an exponent has no digits to cut: printing it cut would show
// another amount ("3E+15" as 3.00), so it is an error that names it.
TEST(NormalizeAmountText, RefusesAFigureWrittenWithAnExponent) {
    for (const char* text : {"3E+15", "-2.5E+16", " 1E+20", "1.5e+3"}) {
        try {
            NormalizeAmountText(QString::fromLatin1(text));
            ADD_FAILURE() << text << " was cut";
        } catch (const ComponentError& e) {
            EXPECT_EQ(e.number(), ComponentError::Overflow);
            EXPECT_TRUE(e.description().contains(u"The amount %1 cannot be printed exactly"_s.arg(
                QString::fromLatin1(text).trimmed())))
                << e.description().toStdString();
        }
    }
}

namespace {

// The text trimBlanks(NormalizeAmountText(text)) gives, or the error it raises.
QString generalAmountOutcome(const QString& text) {
    try {
        return trimBlanks(NormalizeAmountText(text));
    } catch (const ComponentError& e) {
        return u"error: "_s + e.description();
    }
}

QString shortAmountOutcome(const QString& text) {
    try {
        return trimmedAmountText(text);
    } catch (const ComponentError& e) {
        return u"error: "_s + e.description();
    }
}

} // namespace

// The short way for plain decimals must give what the general rules give for any text:
// every text of up to five characters from the characters those rules treat specially, then
// the shapes a work table and a damaged cell can hold.
TEST(TrimmedAmountText, GivesWhatTheGeneralRulesGive) {
    const QString alphabet = u"-0.19E +,"_s;
    QStringList texts{QString()};
    QStringList level{QString()};
    for (int length = 1; length <= 5; ++length) {
        QStringList next;
        for (const QString& prefix : level) {
            for (QChar c : alphabet) {
                next.append(prefix + c);
            }
        }
        texts += next;
        level = next;
    }
    texts += QStringList{
        u"-1234.5"_s,
        u"1234.56"_s,
        u"-1234.567"_s,
        u"0.5"_s,
        u"-0.05"_s,
        u"-0"_s,
        u"0123"_s,
        u"-0123"_s,
        u"12345678901234567890.129"_s,    // 24 characters
        u"123456789012345678901.129"_s,   // 25 characters
        u"-12345678901234567890123456"_s, // past the short way's length
        QString(400, QLatin1Char('9')),   // beyond a double
        u"3E+15"_s,
        u"1.5e+3"_s,
        u"\u0661\u0662"_s,   // Arabic-Indic digits
        u"\uFF11\uFF12.5"_s, // full-width digits
        u"$12.50"_s,
        u"(12.50)"_s,
        u"12.50-"_s,
        u"1,234.50"_s,
        u"\t12"_s,
        u"12\n"_s,
    };
    for (const QString& text : texts) {
        EXPECT_EQ(shortAmountOutcome(text), generalAmountOutcome(text)) << text.toStdString();
    }
}

// Sums of ten trillion and more whose 15 digits no longer reach the cents are refused; a
// large sum that still fits is written whole.
TEST(PlainAmountText, RefusesASumWhoseCentsItCannotWrite) {
    EXPECT_THROW(layout::plainAmountText(3e15), ComponentError);
    EXPECT_THROW(layout::plainAmountText(12345678901234.56), ComponentError);
    EXPECT_THROW(layout::plainAmountText(-12345678901234.56), ComponentError);
    EXPECT_EQ(layout::plainAmountText(9999999999999.99), u"9999999999999.99"_s);
    EXPECT_EQ(layout::plainAmountText(10000000000000.0), u"10000000000000"_s);
}

TEST(SmallTransforms, BlankIfZeroParenNegativeDoctorPart) {
    // Only the spellings 0, 0.0 and 0.00 count as zero; the texts are compared, not their values.
    EXPECT_EQ(BlankIfZero("0"), "");
    EXPECT_EQ(BlankIfZero("0.0"), "");
    EXPECT_EQ(BlankIfZero("0.00"), "");
    EXPECT_EQ(BlankIfZero(" 0"), " 0"); // not trimmed
    EXPECT_EQ(BlankIfZero("0.000"), "0.000");
    EXPECT_EQ(BlankIfZero("12"), "12");

    EXPECT_EQ(FormatParenNegative("-1,250.00"), "(1,250.00)");
    EXPECT_EQ(FormatParenNegative("1,250.00"), "1,250.00");
    EXPECT_EQ(FormatParenNegative(""), "");

    EXPECT_EQ(DoctorPart("PF - DR. JOSE RIZAL"), "DR. JOSE RIZAL");
    EXPECT_EQ(DoctorPart("JOSE RIZAL MD"), "JOSE RIZAL MD");
    EXPECT_EQ(DoctorPart("dr. santos"), "dr. santos"); // exact, upper case only
    // The part starts at the first "DR.", so a second one stays inside it. A text without "DR."
    // comes back whole.
    EXPECT_EQ(DoctorPart("DR.A DR.B"), "DR.A DR.B");
}

TEST(HalfToEven, RoundsHalvesToEvenNeighbour) {
    EXPECT_EQ(halfToEven(99), 50); // 49.5 -> 50
    EXPECT_EQ(halfToEven(97), 48); // 48.5 -> 48
    EXPECT_EQ(halfToEven(100), 50);
    EXPECT_EQ(halfToEven(1), 0);
    EXPECT_EQ(halfToEven(-3), -2);
}
