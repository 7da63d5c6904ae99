// The layout pieces of the text statement, checked against lines put together column by
// column from the listing's column table, not from the code's own field order.
#include "textstatement/DetailedListing.h"
#include "textstatement/LayoutText.h"
#include "textstatement/LineBuilder.h"
#include "textstatement/TextPrimitives.h"
#include "textstatement/WorkTable.h"
#include "values/Values.h"

#include <gtest/gtest.h>

using namespace tavorin;

namespace {

// Writes text into a blank line starting at a 1-based column.
struct Columns {
    explicit Columns(int width) : line(width, QLatin1Char(' ')) {}
    Columns& at(int column, const QString& text) {
        line.replace(column - 1, text.size(), text);
        return *this;
    }
    // Right-aligned so that the text ends in the given column.
    Columns& endingAt(int column, const QString& text) {
        return at(column - text.size() + 1, text);
    }
    QString line;
};

WorkTable listingRow(const QStringList& cells) {
    WorkTable t;
    t.setCols(15);
    t.appendRow(cells);
    return t;
}

} // namespace

TEST(LineBuilder, RightAlignedFigureKeepsEveryDigitAndTheRightEdge) {
    struct Case {
        QString before;
        QString figure;
        int width;
        QString expected;
    } cases[] = {
        {QStringLiteral("AB  "), QStringLiteral("1.00"), 6, QStringLiteral("AB    1.00")},
        // Two digits too many: two of the four blanks to the left make room.
        {QStringLiteral("AB    "), QStringLiteral("1,234,567.89"), 10,
         QStringLiteral("AB  1,234,567.89")},
        // Each run of blanks keeps one; blanks at the start of the line may all go.
        {QStringLiteral("  X  "), QStringLiteral("123456"), 3, QStringLiteral("X 123456")},
        // Only one blank and it must stay: the figure keeps its digits, the line grows.
        {QStringLiteral("AB "), QStringLiteral("1,234,567.89"), 10,
         QStringLiteral("AB 1,234,567.89")},
        {QString(), QStringLiteral("12345"), 3, QStringLiteral("12345")},
    };
    for (const Case& c : cases) {
        LineBuilder b;
        b.add(c.before).right(c.figure, c.width);
        EXPECT_EQ(b.text(), c.expected) << c.figure.toStdString();
    }
    // finish() pads or cuts to the width, but never cuts a figure that was kept whole.
    EXPECT_EQ(LineBuilder().add(QStringLiteral("ABCDEF")).finish(4), QStringLiteral("ABCD"));
    EXPECT_EQ(
        LineBuilder().add(QStringLiteral("RATE:")).right(QStringLiteral("10000.00"), 7).finish(12),
        QStringLiteral("RATE:10000.00"));
}

// A field written in place gives what the padding primitives give, on the edge values:
// empty and null texts, a text exactly as wide as its field or wider, no width at all.
TEST(LineBuilder, FieldsWrittenInPlaceMatchThePaddingPrimitives) {
    const QString texts[] = {QString(),
                             QStringLiteral(""),
                             QStringLiteral("A"),
                             QStringLiteral(" AB "),
                             QStringLiteral("ABCDEFGHIJ"),
                             QStringLiteral("ABCDEFGHIJK"),
                             QStringLiteral("1,234,567.89"),
                             QString::fromUtf8("PE\u00d1A")};
    for (const QString& text : texts) {
        for (const int width : {-1, 0, 1, 4, 10, 11, 12}) {
            const QString lead = QStringLiteral("X ");
            EXPECT_EQ(LineBuilder().add(lead).left(text, width).text(),
                      lead + LeftJustify(text, width))
                << text.toStdString() << " in " << width;
            if (text.size() <= width) {
                EXPECT_EQ(LineBuilder().add(lead).right(QStringView(text), width).text(),
                          lead + RightJustify(text, width))
                    << text.toStdString() << " in " << width;
            }
            EXPECT_EQ(LineBuilder().add(text).finish(width), LeftJustify(text, width))
                << text.toStdString() << " in " << width;
        }
    }
}

TEST(DetailedListing, DetailLineFollowsTheColumnTable) {
    struct Case {
        const char* name;
        QStringList cells; // grid6 columns 0..14
        Columns expected;
    };
    const QString date = QStringLiteral("03/14/2026");
    Case cases[] = {
        {"debit",
         {date, QStringLiteral("OR-1001"), QStringLiteral("401"), QStringLiteral("NURSE1"),
          QStringLiteral("PH"), QStringLiteral("I1"), QStringLiteral("PARACETAMOL 500MG"),
          QStringLiteral(" 3"), QStringLiteral("1500.00"), QStringLiteral("D"),
          QStringLiteral("1500"), QStringLiteral("0"), QStringLiteral(" 1500"),
          QStringLiteral("PHARMACY"), QStringLiteral("D")},
         Columns(120)
             .at(2, date)
             .at(13, QStringLiteral("PH"))
             .at(16, QStringLiteral("OR-1001"))
             .at(27, QStringLiteral("PARACETAMOL 500MG"))
             .endingAt(72, QStringLiteral("3"))
             .endingAt(84, QStringLiteral("1,500.00"))
             .endingAt(115, QStringLiteral("1,500.00"))},
        // A credit prints blanks as charge, a quantity of 0 stays 0, a missing one is blank.
        {"credit",
         {date, QStringLiteral("CR-7"), QString(), QString(), QStringLiteral("PY"), QString(),
          QStringLiteral("PAYMENT"), QStringLiteral(" 0"), QStringLiteral("-250.50"),
          QStringLiteral("C"), QStringLiteral("0"), QStringLiteral(" 250.5"),
          QStringLiteral(" 1249.5"), QString(), QString()},
         Columns(120)
             .at(2, date)
             .at(13, QStringLiteral("PY"))
             .at(16, QStringLiteral("CR-7"))
             .at(27, QStringLiteral("PAYMENT"))
             .endingAt(72, QStringLiteral("0"))
             .endingAt(99, QStringLiteral("250.50"))
             .endingAt(115, QStringLiteral("1,249.50"))},
        {"no quantity, zero balance",
         {date, QString(), QString(), QString(), QStringLiteral("SS"), QString(),
          QStringLiteral("SENIOR DISCOUNT"), QString(), QStringLiteral("-20.00"),
          QStringLiteral("C"), QStringLiteral("0"), QStringLiteral(" 20"), QStringLiteral(" 0"),
          QString(), QString()},
         Columns(120)
             .at(2, date)
             .at(13, QStringLiteral("SS"))
             .at(27, QStringLiteral("SENIOR DISCOUNT"))
             .endingAt(99, QStringLiteral("20.00"))
             .endingAt(115, QStringLiteral("0.00"))},
        // A three-letter code moves the rest one column to the right.
        {"long revenue code",
         {date, QStringLiteral("R1"), QString(), QString(), QStringLiteral("LAB"), QString(),
          QStringLiteral("CBC"), QStringLiteral(" 1"), QStringLiteral("350.00"),
          QStringLiteral("D"), QStringLiteral("350"), QStringLiteral("0"), QStringLiteral(" 350"),
          QString(), QString()},
         Columns(120)
             .at(2, date)
             .at(13, QStringLiteral("LAB"))
             .at(17, QStringLiteral("R1"))
             .at(28, QStringLiteral("CBC"))
             .endingAt(73, QStringLiteral("1"))
             .endingAt(85, QStringLiteral("350.00"))
             .endingAt(116, QStringLiteral("350.00"))},
        // Seven-figure amounts keep every digit and their column's right edge: the room
        // comes from the blanks before each column, and the quantity keeps a blank after it.
        {"a million and more",
         {date, QStringLiteral("OR-9"), QString(), QString(), QStringLiteral("OR"), QString(),
          QStringLiteral("OPEN HEART SURGERY"), QStringLiteral(" 1"), QStringLiteral("1234567.89"),
          QStringLiteral("D"), QStringLiteral("1234567.89"), QStringLiteral("0"),
          QStringLiteral(" 12345678.9"), QString(), QString()},
         Columns(120)
             .at(2, date)
             .at(13, QStringLiteral("OR"))
             .at(16, QStringLiteral("OR-9"))
             .at(27, QStringLiteral("OPEN HEART SURGERY"))
             .endingAt(71, QStringLiteral("1"))
             .endingAt(84, QStringLiteral("1,234,567.89"))
             .endingAt(115, QStringLiteral("12,345,678.90"))},
        // Cells keep their texts' blanks in the table; the line shows them trimmed, and a
        // description beyond its 40 columns is cut there.
        {"padded cells, long description",
         {QStringLiteral(" ") + date + QStringLiteral(" "), QStringLiteral("  R2  "), QString(),
          QString(), QStringLiteral(" X"), QString(),
          QStringLiteral("  AN ITEM DESCRIPTION THAT RUNS WELL PAST FORTY COLUMNS  "),
          QStringLiteral("   "), QStringLiteral("5.00"), QStringLiteral("D"), QStringLiteral("5"),
          QStringLiteral("0"), QStringLiteral(" 5"), QString(), QString()},
         Columns(120)
             .at(2, date)
             .at(13, QStringLiteral("X "))
             .at(16, QStringLiteral("R2"))
             .at(27, QStringLiteral("AN ITEM DESCRIPTION THAT RUNS WELL PAST "))
             .endingAt(84, QStringLiteral("5.00"))
             .endingAt(115, QStringLiteral("5.00"))},
    };
    for (const Case& c : cases) {
        const QString line = DetailLine(listingRow(c.cells), 0);
        EXPECT_EQ(line.size(), 120) << c.name;
        EXPECT_EQ(line, c.expected.line) << c.name << "\n[" << line.toStdString() << "]\n["
                                         << c.expected.line.toStdString() << "]";
    }
}

TEST(DetailedListing, BannerPutsTheWordInColumn99AndNeverAGapBelowZero) {
    // A 20-character name: half of 100 blanks before it, the word in column 99.
    const QString name = QStringLiteral("ST. LUKE'S HOSPITAL.");
    EXPECT_EQ(
        BannerLine(name, 20, 120, 98, QStringLiteral(" PAGE NO: "), QStringLiteral(" 1"), 120),
        Columns(120).at(51, name).at(99, QStringLiteral(" PAGE NO:  1")).line);
    // 21 characters: half of 99 is 49.5, which goes to the even 50.
    const QString odd = QStringLiteral("ST. LUKE'S HOSPITAL..");
    EXPECT_EQ(BannerLine(odd, 21, 120, 98, QStringLiteral(" PAGE NO: "), QStringLiteral(" 1"), 120),
              Columns(120).at(51, odd).at(99, QStringLiteral(" PAGE NO:  1")).line);
    // 80 characters would need a gap of -2: the word follows the text directly, the line
    // stays 120 wide.
    const QString longName = QString(80, QLatin1Char('H'));
    EXPECT_EQ(
        BannerLine(longName, 80, 120, 98, QStringLiteral(" PAGE NO: "), QStringLiteral(" 12"), 120),
        Columns(120).at(21, longName).at(101, QStringLiteral(" PAGE NO:  12")).line);
    // The text is trimmed and upper-cased; the caller's measured length (here the untrimmed
    // 15 of an address) places the word: 32 blanks (half of 65, to even), 11 letters, 11
    // blanks, so the word starts in column 55.
    EXPECT_EQ(BannerLine(QStringLiteral("  quezon city  "), 15, 80, 58,
                         QStringLiteral(" RUNDATE: "), QStringLiteral("12/22/2026"), 80),
              Columns(80)
                  .at(33, QStringLiteral("QUEZON CITY"))
                  .at(55, QStringLiteral(" RUNDATE: 12/22/2026"))
                  .line);
}
