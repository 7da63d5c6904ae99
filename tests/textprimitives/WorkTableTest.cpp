#include "textstatement/WorkTable.h"
#include "support/QtPrinters.h"
#include "textstatement/Progress.h"
#include "values/ComponentError.h"

#include <gtest/gtest.h>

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
    EXPECT_EQ(column(t, 0), QStringList({"-1.5", "9", "10", "1e1", "", "LABORATORY", "PHARMACY",
                                         "PHARMACY", "pharmacy"}));
    // equal keys keep their order: 10 before 1e1, and the two PHARMACY rows 1 before 6
    EXPECT_EQ(column(t, 1), QStringList({"7", "3", "2", "9", "4", "5", "1", "6", "8"}));
}

TEST(SortGrid, EmptyTableUntouched) {
    WorkTable t;
    t.setCols(4);
    SortGrid(t, 2);
    EXPECT_EQ(t.rows(), 0);
}

TEST(SetProgressRange, ShowsOnlyForMoreThanOneStep) {
    NullProgress p;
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
