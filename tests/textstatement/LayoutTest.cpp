// The layout pieces of the text statement, checked against lines put together column by
// column from the listing's column table, not from the code's own field order.
#include "textstatement/DetailedListing.h"
#include "textstatement/LayoutText.h"
#include "textstatement/LineBuilder.h"
#include "textstatement/TextPrimitives.h"
#include "textstatement/WorkTable.h"
#include "values/CentAmounts.h"
#include "values/Values.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Qt::StringLiterals;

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
        {u"AB  "_s, u"1.00"_s, 6, u"AB    1.00"_s},
        // Two digits too many: two of the four blanks to the left make room.
        {u"AB    "_s, u"1,234,567.89"_s, 10, u"AB  1,234,567.89"_s},
        // Each run of blanks keeps one; blanks at the start of the line may all go.
        {u"  X  "_s, u"123456"_s, 3, u"X 123456"_s},
        // Only one blank and it must stay: the figure keeps its digits, the line grows.
        {u"AB "_s, u"1,234,567.89"_s, 10, u"AB 1,234,567.89"_s},
        {QString(), u"12345"_s, 3, u"12345"_s},
    };
    for (const Case& c : cases) {
        LineBuilder b;
        b.add(c.before).right(c.figure, c.width);
        EXPECT_EQ(b.text(), c.expected) << c.figure.toStdString();
    }
    // finish() pads or cuts to the width, but never cuts a figure that was kept whole.
    EXPECT_EQ(LineBuilder().add(u"ABCDEF"_s).finish(4), u"ABCD"_s);
    EXPECT_EQ(LineBuilder().add(u"RATE:"_s).right(u"10000.00"_s, 7).finish(12), u"RATE:10000.00"_s);
}

// A field written in place gives what the padding primitives give, on the edge values:
// empty and null texts, a text exactly as wide as its field or wider, no width at all.
TEST(LineBuilder, FieldsWrittenInPlaceMatchThePaddingPrimitives) {
    const QString texts[] = {QString(),
                             u""_s,
                             u"A"_s,
                             u" AB "_s,
                             u"ABCDEFGHIJ"_s,
                             u"ABCDEFGHIJK"_s,
                             u"1,234,567.89"_s,
                             QString::fromUtf8("PE\u00d1A")};
    for (const QString& text : texts) {
        for (const int width : {-1, 0, 1, 4, 10, 11, 12}) {
            const QString lead = u"X "_s;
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
    const QString date = u"03/14/2026"_s;
    Case cases[] = {
        {"debit",
         {date, u"OR-1001"_s, u"401"_s, u"NURSE1"_s, u"PH"_s, u"I1"_s, u"PARACETAMOL 500MG"_s,
          u" 3"_s, u"1500.00"_s, u"D"_s, u"1500"_s, u"0"_s, u" 1500"_s, u"PHARMACY"_s, u"D"_s},
         Columns(120)
             .at(2, date)
             .at(13, u"PH"_s)
             .at(16, u"OR-1001"_s)
             .at(27, u"PARACETAMOL 500MG"_s)
             .endingAt(72, u"3"_s)
             .endingAt(84, u"1,500.00"_s)
             .endingAt(115, u"1,500.00"_s)},
        // A credit prints blanks as charge, a quantity of 0 stays 0, a missing one is blank.
        {"credit",
         {date, u"CR-7"_s, QString(), QString(), u"PY"_s, QString(), u"PAYMENT"_s, u" 0"_s,
          u"-250.50"_s, u"C"_s, u"0"_s, u" 250.5"_s, u" 1249.5"_s, QString(), QString()},
         Columns(120)
             .at(2, date)
             .at(13, u"PY"_s)
             .at(16, u"CR-7"_s)
             .at(27, u"PAYMENT"_s)
             .endingAt(72, u"0"_s)
             .endingAt(99, u"250.50"_s)
             .endingAt(115, u"1,249.50"_s)},
        {"no quantity, zero balance",
         {date, QString(), QString(), QString(), u"SS"_s, QString(), u"SENIOR DISCOUNT"_s,
          QString(), u"-20.00"_s, u"C"_s, u"0"_s, u" 20"_s, u" 0"_s, QString(), QString()},
         Columns(120)
             .at(2, date)
             .at(13, u"SS"_s)
             .at(27, u"SENIOR DISCOUNT"_s)
             .endingAt(99, u"20.00"_s)
             .endingAt(115, u"0.00"_s)},
        // A three-letter code moves the rest one column to the right.
        {"long revenue code",
         {date, u"R1"_s, QString(), QString(), u"LAB"_s, QString(), u"CBC"_s, u" 1"_s, u"350.00"_s,
          u"D"_s, u"350"_s, u"0"_s, u" 350"_s, QString(), QString()},
         Columns(120)
             .at(2, date)
             .at(13, u"LAB"_s)
             .at(17, u"R1"_s)
             .at(28, u"CBC"_s)
             .endingAt(73, u"1"_s)
             .endingAt(85, u"350.00"_s)
             .endingAt(116, u"350.00"_s)},
        // Seven-figure amounts keep every digit and their column's right edge: the room
        // comes from the blanks before each column, and the quantity keeps a blank after it.
        {"a million and more",
         {date, u"OR-9"_s, QString(), QString(), u"OR"_s, QString(), u"OPEN HEART SURGERY"_s,
          u" 1"_s, u"1234567.89"_s, u"D"_s, u"1234567.89"_s, u"0"_s, u" 12345678.9"_s, QString(),
          QString()},
         Columns(120)
             .at(2, date)
             .at(13, u"OR"_s)
             .at(16, u"OR-9"_s)
             .at(27, u"OPEN HEART SURGERY"_s)
             .endingAt(71, u"1"_s)
             .endingAt(84, u"1,234,567.89"_s)
             .endingAt(115, u"12,345,678.90"_s)},
        // Cells keep their texts' blanks in the table; the line shows them trimmed, and a
        // description beyond its 40 columns is cut there.
        {"padded cells, long description",
         {u" "_s + date + u" "_s, u"  R2  "_s, QString(), QString(), u" X"_s, QString(),
          u"  AN ITEM DESCRIPTION THAT RUNS WELL PAST FORTY COLUMNS  "_s, u"   "_s, u"5.00"_s,
          u"D"_s, u"5"_s, u"0"_s, u" 5"_s, QString(), QString()},
         Columns(120)
             .at(2, date)
             .at(13, u"X "_s)
             .at(16, u"R2"_s)
             .at(27, u"AN ITEM DESCRIPTION THAT RUNS WELL PAST "_s)
             .endingAt(84, u"5.00"_s)
             .endingAt(115, u"5.00"_s)},
    };
    for (const Case& c : cases) {
        const QString line = detailLineText(listingRow(c.cells), 0);
        EXPECT_EQ(line.size(), 120) << c.name;
        EXPECT_EQ(line, c.expected.line) << c.name << "\n[" << line.toStdString() << "]\n["
                                         << c.expected.line.toStdString() << "]";
    }
}

TEST(DetailedListing, BannerPutsTheWordInColumn99AndNeverAGapBelowZero) {
    // A 20-character name: half of 100 blanks before it, the word in column 99.
    const QString name = u"ST. LUKE'S HOSPITAL."_s;
    EXPECT_EQ(bannerLine(name, 20, 120, 98, u" PAGE NO: "_s, u" 1"_s, 120),
              Columns(120).at(51, name).at(99, u" PAGE NO:  1"_s).line);
    // 21 characters: half of 99 is 49.5, which goes to the even 50.
    const QString odd = u"ST. LUKE'S HOSPITAL.."_s;
    EXPECT_EQ(bannerLine(odd, 21, 120, 98, u" PAGE NO: "_s, u" 1"_s, 120),
              Columns(120).at(51, odd).at(99, u" PAGE NO:  1"_s).line);
    // 80 characters would need a gap of -2: the word follows the text directly, the line
    // stays 120 wide.
    const QString longName = QString(80, QLatin1Char('H'));
    EXPECT_EQ(bannerLine(longName, 80, 120, 98, u" PAGE NO: "_s, u" 12"_s, 120),
              Columns(120).at(21, longName).at(101, u" PAGE NO:  12"_s).line);
    // The text is trimmed and upper-cased; the caller's measured length (here the untrimmed
    // 15 of an address) places the word: 32 blanks (half of 65, to even), 11 letters, 11
    // blanks, so the word starts in column 55.
    EXPECT_EQ(bannerLine(u"  quezon city  "_s, 15, 80, 58, u" RUNDATE: "_s, u"12/22/2026"_s, 80),
              Columns(80).at(33, u"QUEZON CITY"_s).at(55, u" RUNDATE: 12/22/2026"_s).line);
}

// The figure of a cent count is the one the text route makes of the balance text the table
// would otherwise hold: centsNumberText, cut to the cent, grouped.
TEST(FixedLine, CentFigureIsTheTextRoutesFigure) {
    const qint64 counts[] = {0,
                             5,
                             -5,
                             50,
                             -50,
                             100,
                             -100,
                             123456,
                             -123456,
                             99999999,
                             -99999999,
                             100000000,
                             -100000000,
                             1234567890,
                             999999999999,
                             -1,
                             10000000000,
                             -10000000000,
                             999999999999999};
    for (const qint64 cents : counts) {
        const QString figure =
            groupedAmountText(trimmedAmountText(centsNumberText(double(cents) / 100.0)));
        EXPECT_EQ(groupedCentsText(cents), figure) << cents;
        FixedLine line(40);
        line.lastCents(3, cents, 30);
        EXPECT_EQ(line.take(), Columns(40).endingAt(33, figure).line) << cents;
    }
    // The extremes of the count are written without wrapping round.
    EXPECT_EQ(groupedCentsText(std::numeric_limits<qint64>::min()),
              u"-92,233,720,368,547,758.08"_s);
    EXPECT_EQ(groupedCentsText(std::numeric_limits<qint64>::max()), u"92,233,720,368,547,758.07"_s);
}

// The last field of a fixed line is placed as LineBuilder places a right-aligned figure
// after the same fields and finishes the line: a wide figure takes room from the runs of
// blanks to its left, each keeping one unless it starts the line, and the line grows only
// when too few are left.
TEST(FixedLine, LastFieldTakesItsRoomAsLineBuilderDoes) {
    struct Case {
        QString before;
        int at; // where the field starts; the text before it is `before`, blank-filled
        QString figure;
        int width;
        int lineWidth;
    } cases[] = {
        {u"AB"_s, 4, u"1.00"_s, 6, 12},
        {u"AB"_s, 6, u"1,234,567.89"_s, 10, 20},
        {u"  X"_s, 5, u"123456"_s, 3, 10},
        {u"AB"_s, 3, u"1,234,567.89"_s, 10, 13},
        {u"AB"_s, 3, u"1,234,567.89"_s, 10, 20},
        {QString(), 0, u"12345"_s, 3, 4},
        {u" 1 22   333"_s, 14, u"-12,345,678.90"_s, 10, 26},
        {u"A B C"_s, 5, u"123456789"_s, 2, 8},
        {QString::fromUtf8("ÑO    É"), 9, u"99,999.00"_s, 5, 16},
    };
    for (const Case& c : cases) {
        const QString before = LeftJustify(c.before, c.at);
        FixedLine line(c.lineWidth);
        line.left(0, before, c.at);
        line.last(c.at, c.figure, c.width);
        EXPECT_EQ(line.take(),
                  LineBuilder().add(before).right(c.figure, c.width).finish(c.lineWidth))
            << c.before.toStdString() << " / " << c.figure.toStdString();
    }
}

// Texts are placed and cut by their characters, non-ASCII ones too; a figure too wide for
// its column, or a column past the line's end, writes nothing.
TEST(FixedLine, FieldsLandInTheirColumnsAndAWideFigureIsRefused) {
    const QString name = QString::fromUtf8("PE\u00d1A \u00c9LISE");
    FixedLine line(20);
    line.left(1, name, 4);
    line.left(6, u"ABCDEFGHIJ"_s, 30); // cut at the line's end
    EXPECT_FALSE(line.right(0, u"12345"_s, 4));
    EXPECT_FALSE(line.right(18, u"1"_s, 3));
    EXPECT_EQ(line.take(),
              Columns(20).at(2, QString::fromUtf8("PE\u00d1A")).at(7, u"ABCDEFGHIJ"_s).line);
    FixedLine figures(12);
    EXPECT_TRUE(figures.right(0, u"1,000.00"_s, 10));
    EXPECT_TRUE(figures.right(10, QString::fromUtf8("\u00d12"), 2));
    EXPECT_EQ(figures.take(), u"  1,000.00"_s + QString::fromUtf8("\u00d12"));
}

// A balance the table holds as cents prints, and reads, as the same balance held as its
// text: on ordinary lines, negative and zero ones, and on lines whose figures or revenue
// code do not fit their columns.
TEST(DetailedListing, BalanceHeldAsCentsPrintsAsItsText) {
    const QString date = u"03/14/2026"_s;
    const QString longName =
        QString::fromUtf8("\u00d1INO'S P\u00c9DIATRIC CONSULTATION AND FOLLOW-UP VISIT");
    struct Case {
        const char* name;
        QString revenue;
        QString description;
        QString charge;
        qint64 balance;
    } cases[] = {
        {"ordinary", u"PH"_s, u"PARACETAMOL"_s, u"1500"_s, 150000},
        {"negative", u"PY"_s, u"PAYMENT"_s, u"0"_s, -2505},
        {"zero", u"SS"_s, u"DISCOUNT"_s, u"0"_s, 0},
        {"under a peso", u"PH"_s, u"COTTON"_s, u".5"_s, 5},
        {"under a peso, negative", u"PY"_s, u"REFUND"_s, u"0"_s, -5},
        {"balance wider than its column", u"OR"_s, u"SURGERY"_s, u"1234567.89"_s, 1234567890},
        {"negative, wider than its column", u"PY"_s, u"PAYMENT"_s, u"0"_s, -123456789},
        {"charge wider than its column", u"OR"_s, u"SURGERY"_s, u"12345678.9"_s, 50},
        {"long revenue code", u"LAB"_s, u"CBC"_s, u"350"_s, 35000},
        {"non-ASCII description past its column", u"PF"_s, longName, u"800"_s, 80000},
    };
    for (const Case& c : cases) {
        const QString text = centsNumberText(double(c.balance) / 100.0);
        const QStringList cells = {date,      u"R-1"_s,      QString(), QString(), c.revenue,
                                   QString(), c.description, u" 1"_s,   u"0.00"_s, u"D"_s,
                                   c.charge,  u"0"_s,        text,      QString(), QString()};
        WorkTable asText = listingRow(cells);
        WorkTable asCents = listingRow(cells);
        asCents.setCents(0, ListingColumns::Balance, c.balance);
        EXPECT_EQ(asCents.heldCents(0, ListingColumns::Balance), c.balance) << c.name;
        EXPECT_EQ(asCents.text(0, ListingColumns::Balance), text) << c.name;
        EXPECT_EQ(asCents.key(0, ListingColumns::Balance), asText.key(0, ListingColumns::Balance))
            << c.name;
        EXPECT_EQ(asCents.amount(0, ListingColumns::Balance),
                  asText.amount(0, ListingColumns::Balance))
            << c.name;
        const QString line = detailLineText(asCents, 0);
        EXPECT_EQ(line, detailLineText(asText, 0)) << c.name << "\n[" << line.toStdString() << "]";
        EXPECT_GE(line.size(), 120) << c.name;
    }
}
