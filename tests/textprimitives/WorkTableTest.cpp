#include "textstatement/WorkTable.h"
#include "support/QtPrinters.h"
#include "textstatement/Progress.h"
#include "values/CentAmounts.h"
#include "values/ComponentError.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using namespace tavorin;

namespace {
QStringList column(const WorkTable& t, int col) {
    QStringList out;
    for (int r = 0; r < t.rows(); ++r) {
        out << t.text(r, col);
    }
    return out;
}
} // namespace

TEST(WorkTable, AppendsTabSeparatedRowsAndReadsCells) {
    WorkTable t;
    t.setCols(3);
    t.addItem("a\tb\tc\td");
    t.addItem("x");
    EXPECT_EQ(t.rows(), 2);
    EXPECT_EQ(t.text(0, 2), "c");
    EXPECT_EQ(t.text(0, 3), ""); // surplus cell dropped
    EXPECT_EQ(t.text(1, 1), "");
    t.setText(1, 2, "z");
    EXPECT_EQ(t.text(1, 2), "z");
    // Writing past the last row throws instead of adding a row, while reading past the last
    // column, as above, just gives an empty text.
    EXPECT_THROW(t.setText(2, 0, "no"), ComponentError);
    t.setRows(0);
    EXPECT_EQ(t.rows(), 0);
}

TEST(SortGrid, NumbersAsNumbersBeforeTextsAndStable) {
    WorkTable t;
    t.setCols(2);
    const char* rows[][2] = {{"PHARMACY", "1"}, {"10", "2"},         {"9", "3"},
                             {"", "4"},         {"LABORATORY", "5"}, {"PHARMACY", "6"},
                             {"-1.5", "7"},     {"pharmacy", "8"},   {"1e1", "9"}};
    for (auto& r : rows) {
        t.appendRow({r[0], r[1]});
    }
    SortGrid(t, 0);
    // Numbers come first by value, then texts by character code: the empty text leads and upper
    // case stands before lower case.
    EXPECT_EQ(column(t, 0), QStringList({"-1.5", "9", "10", "1e1", "", "LABORATORY", "PHARMACY",
                                         "PHARMACY", "pharmacy"}));
    // equal keys keep their order: 10 before 1e1, and the two PHARMACY rows 1 before 6
    EXPECT_EQ(column(t, 1), QStringList({"7", "3", "2", "9", "4", "5", "1", "6", "8"}));
}

// Equal texts written from separate sources are held apart, yet they are one key: the
// sort keeps their rows in the order written, among numbers and other texts.
TEST(SortGrid, EqualTextsHeldApartKeepTheirOrder) {
    WorkTable t;
    t.setCols(2);
    // Enough rows that no sort can keep them by chance; all texts alive at once, so that no
    // two share their characters.
    const QString keys[] = {u"B"_s, u"A"_s, u"7"_s};
    QStringList held;
    for (int i = 0; i < 90; ++i) {
        held << QString(keys[i % 3].constData(), 1);
    }
    for (int i = 0; i < held.size(); ++i) {
        t.appendRow({held[i], QString::number(i)});
    }
    SortGrid(t, 0);
    QStringList wantKeys, wantRows;
    for (int k : {2, 1, 0}) {
        for (int i = k; i < 90; i += 3) {
            wantKeys << keys[k];
            wantRows << QString::number(i);
        }
    }
    EXPECT_EQ(column(t, 0), wantKeys);
    EXPECT_EQ(column(t, 1), wantRows);
}

TEST(SortGrid, EmptyTableUntouched) {
    WorkTable t;
    t.setCols(4);
    SortGrid(t, 2);
    EXPECT_EQ(t.rows(), 0);
}

TEST(SetProgressRange, ShowsOnlyForMoreThanOneStep) {
    NullProgress p;
    // A range starting at step 1 has minimum 0, so the indicator can stand at nothing done.
    SetProgressRange(p, 1, 1);
    EXPECT_EQ(p.minimum(), 0);
    EXPECT_EQ(p.maximum(), 1);
    EXPECT_FALSE(p.isVisible());
    SetProgressRange(p, 1, 5);
    EXPECT_EQ(p.maximum(), 5);
    EXPECT_TRUE(p.isVisible());
    SetProgressRange(p, 1, 1); // never hides
    EXPECT_TRUE(p.isVisible());
}

// A long table holds each repeated text once: every cell must still read back as written,
// through growth, a sort, a resize and a rewrite, with a null cell kept apart from an
// empty one.
TEST(WorkTable, CellsReadBackAsWrittenThroughGrowthSortAndResizing) {
    WorkTable t;
    t.setCols(3);
    const QString shared = u"PHARMACY"_s;
    for (int i = 0; i < 6000; ++i) {
        t.appendRow({i % 2 ? shared : u"LAB %1"_s.arg(i % 7), QString::number(6000 - i),
                     QString::number(i)});
    }
    t.appendRow({QString(), u""_s});
    ASSERT_EQ(t.rows(), 6001);
    EXPECT_TRUE(t.text(6000, 0).isNull());
    EXPECT_FALSE(t.text(6000, 1).isNull());
    EXPECT_TRUE(t.text(6000, 1).isEmpty());
    for (int i = 0; i < 6000; ++i) {
        ASSERT_EQ(t.text(i, 0), i % 2 ? shared : u"LAB %1"_s.arg(i % 7)) << i;
        ASSERT_EQ(t.text(i, 2), QString::number(i)) << i;
    }
    t.sortRows(0, 5999, 1); // descending numbers in column 1 come back ascending
    for (int i = 0; i < 6000; ++i) {
        ASSERT_EQ(t.text(i, 1), QString::number(i + 1)) << i;
        ASSERT_EQ(t.text(i, 2), QString::number(5999 - i)) << i;
    }
    t.setText(10, 0, t.text(11, 0) + u"!"_s);
    EXPECT_EQ(t.text(10, 0), t.text(11, 0) + u"!"_s);
    t.setCols(2);
    EXPECT_EQ(t.text(0, 2), QString());
    EXPECT_EQ(t.text(0, 1), u"1"_s);
    t.setCols(3);
    EXPECT_TRUE(t.text(0, 2).isEmpty());
    t.setRows(6003);
    EXPECT_EQ(t.rows(), 6003);
    EXPECT_TRUE(t.text(6002, 1).isEmpty());
    t.release();
    EXPECT_EQ(t.rows(), 0);
    EXPECT_EQ(t.cols(), 3);
    t.addItem(u"a\tb"_s);
    EXPECT_EQ(t.text(0, 1), u"b"_s);
}

// Rows sort on a column of cents as on the texts those cents read as, numbers before texts.
TEST(WorkTable, CentCellsSortAsTheirTexts) {
    const qint64 balances[] = {150, -5, 0, 1234567, -100000, 5, 150};
    WorkTable asText;
    WorkTable asCents;
    for (WorkTable* t : {&asText, &asCents}) {
        t->setCols(2);
    }
    int row = 0;
    for (const qint64 cents : balances) {
        const QString tag = QString::number(row);
        asText.appendRow({tag, centsNumberText(double(cents) / 100.0)});
        asCents.appendRow({tag, QString()});
        asCents.setCents(row, 1, cents);
        ++row;
    }
    for (WorkTable* t : {&asText, &asCents}) {
        t->appendRow({u"text"_s, u"ZZ"_s});
        t->appendRow({u"text2"_s, u"AA"_s});
        SortGrid(*t, 1);
    }
    for (int r = 0; r < asText.rows(); ++r) {
        EXPECT_EQ(asCents.text(r, 0), asText.text(r, 0)) << r;
        EXPECT_EQ(asCents.text(r, 1), asText.text(r, 1)) << r;
    }
    EXPECT_EQ(asCents.text(0, 1), u"-1000"_s);
    EXPECT_EQ(asCents.text(asCents.rows() - 1, 1), u"ZZ"_s);
}

// A text appended with where its number is kept reads back as itself in every table it goes
// to: one whose texts are others, a copy that has since taken other texts, the same table
// after it was cleared.
TEST(WorkTable, RowsAppendedWithHeldNumbersReadBackTheirTexts) {
    const QString d = u"D"_s;
    const QString* cells[] = {&d};
    auto append = [&](WorkTable& table, WorkTable::Held& held) {
        WorkTable::Held* places[] = {&held};
        table.appendRow(cells, places, 1);
    };
    WorkTable first;
    first.setCols(1);
    first.appendRow({u"A"_s});
    WorkTable copy = first;
    copy.appendRow({u"C"_s});
    // D is held under the same number in first as C in the copy.
    WorkTable::Held inFirst;
    append(first, inFirst);
    WorkTable::Held kept = inFirst;
    append(copy, inFirst);
    WorkTable other;
    other.setCols(1);
    other.appendRow({u"X"_s});
    other.appendRow({u"Y"_s});
    WorkTable::Held again = kept;
    append(other, again);
    first.clear();
    first.setCols(1);
    first.appendRow({u"Q"_s});
    first.appendRow({u"R"_s});
    append(first, kept);
    append(first, kept);
    EXPECT_EQ(column(copy, 0), QStringList({u"A"_s, u"C"_s, u"D"_s}));
    EXPECT_EQ(column(other, 0), QStringList({u"X"_s, u"Y"_s, u"D"_s}));
    EXPECT_EQ(column(first, 0), QStringList({u"Q"_s, u"R"_s, u"D"_s, u"D"_s}));
}

// A column of texts alone is put in code-point order keeping the rows of one text in the
// order they came, equal texts held twice included; a number among them comes first.
TEST(WorkTable, TextOnlySortKeepsTheOrderOfEqualTexts) {
    const QStringList keys = {u"D"_s,    u"C"_s, u"P"_s, u"D"_s, u"C"_s, u"d"_s,
                              QString(), u"D"_s, u""_s,  u"P"_s, u"C"_s, u"\u00c9"_s};
    for (const bool withNumber : {false, true}) {
        WorkTable t;
        t.setCols(2);
        QList<std::pair<QString, int>> expected;
        int row = 0;
        for (const QString& key : keys) {
            // A copy of the text, so that equal texts are not all held under one number.
            t.appendRow({QString(key.constData(), key.size()), QString::number(row)});
            expected.append({key, row});
            ++row;
        }
        if (withNumber) {
            t.appendRow({u"5"_s, QString::number(row)});
        }
        std::stable_sort(expected.begin(), expected.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        if (withNumber) {
            expected.prepend({u"5"_s, row});
        }
        SortGrid(t, 0);
        ASSERT_EQ(t.rows(), expected.size());
        for (int r = 0; r < t.rows(); ++r) {
            EXPECT_EQ(t.text(r, 0), expected[r].first) << r << " " << withNumber;
            EXPECT_EQ(t.text(r, 1), QString::number(expected[r].second)) << r << " " << withNumber;
        }
    }
}
