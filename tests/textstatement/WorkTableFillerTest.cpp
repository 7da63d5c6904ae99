// Transactions into the two work tables: which rows each table gets, the charge and credit
// cells by sign and kind, the two running balances and the room days.
#include "textstatement/WorkTableFiller.h"

#include "values/ComponentError.h"

#include <gtest/gtest.h>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

using namespace tavorin;

namespace {

// Reference, description and name are built from the code, so a cell can be traced back to its
// row. A default QVariant as amount or quantity stands for a null column.
TransactionFields txn(const char* drcr, const char* code, QVariant amount, QVariant quantity,
                      const char* item = "I1") {
    TransactionFields f;
    f.DrCr = QString::fromLatin1(drcr);
    f.RevenueID = QString::fromLatin1(code);
    f.Amount = amount;
    f.Quantity = quantity;
    f.TransDate = u"2026-03-14"_s;
    f.RefNum = u"R-"_s + QString::fromLatin1(code);
    f.RoomID = u"401"_s;
    f.UserId = u"CLERK"_s;
    f.ItemID = QString::fromLatin1(item);
    f.ItemDesc = u"ITEM "_s + QString::fromLatin1(code);
    f.RevenueName = u"NAME "_s + QString::fromLatin1(code);
    f.RevenueDrcr = u"D"_s;
    f.SectionID = u"F"_s;
    return f;
}

// The fillers write into these tables through the constructor's arguments, so a Tables object is
// declared before its filler. Grid1 has one column more than grid6, the section in cell 15.
struct Tables {
    Tables() {
        grid6.setCols(15);
        grid1.setCols(16);
    }
    WorkTable grid6, grid1;
};

} // namespace

TEST(WorkTableFiller, ListingAndSummaryCellsFollowSignAndKind) {
    struct Expect {
        TransactionFields row;
        bool listed;
        // grid6 cells 7, 10, 11, 12 (when listed) and Grid1 cells 7, 10, 11, 12
        QString qty6, charge6, credit6, balance6, qty1, charge1, credit1, balance1;
    };
    // One filler takes all the rows in turn, so each balance builds on the row before and the
    // order matters. After 1500 - 250.5 both stand at 1249.5. The SS row then takes 100 from the
    // summary balance alone, leaving 1149.5, and the MD rows bring that to 6149.5 and 6099.5. The
    // MN, MP and PF rows fill a charge or credit cell but move no balance. The leading blank of "
    // 1500" is part of the expected text.
    const Expect rows[] = {
        {txn("D", "PH", 1500.0, 3.0), true, " 3", "1500", "0", " 1500", "3", "1500", "0", " 1500"},
        {txn("C", "PY", -250.5, QVariant()), true, "", "0", " 250.5", " 1249.5", "", "0", " 250.5",
         " 1249.5"},
        // A discount is listed but leaves the listing balance; the summary balance takes it.
        {txn("C", "SS", -100.0, -1.0), true, " 1", "0", " 100", " 1249.5", "-1", "0", " 100",
         " 1149.5"},
        {txn("D", "LB", 0.0, 1.0), true, " 1", "0", "0", " 1249.5", "1", "0", "0", " 1149.5"},
        // Kinds the listing leaves out, each still one summary row.
        {txn("P", "MD", 5000.0, 1.0), false, "", "", "", "", "1", "5000", "0", " 6149.5"},
        {txn("P", "MD", -50.0, 1.0), false, "", "", "", "", "1", "0", "-50", " 6099.5"},
        {txn("D", "MN", -300.0, 1.0), false, "", "", "", "", "1", "0", " 300", " 6099.5"},
        {txn("D", "MP", 400.0, 1.0), false, "", "", "", "", "1", "400", "0", " 6099.5"},
        {txn("P", "PF", -200.0, 1.0), false, "", "", "", "", "1", "-200", "0", " 6099.5"},
        {txn("P", "PF", 150.0, 1.0), false, "", "", "", "", "1", "0", "150", " 6099.5"},
    };
    Tables t;
    WorkTableFiller filler(t.grid6, t.grid1, true);
    int listed = 0;
    for (int i = 0; i < int(std::size(rows)); ++i) {
        const Expect& e = rows[i];
        filler.addTransaction(e.row);
        // Every transaction gives one Grid1 row, so i is also its row number there. The listing
        // skips some, so it needs the separate count in listed.
        ASSERT_EQ(t.grid1.rows(), i + 1);
        const int g1 = i;
        EXPECT_EQ(t.grid1.text(g1, 7), e.qty1) << i;
        EXPECT_EQ(t.grid1.text(g1, 10), e.charge1) << i;
        EXPECT_EQ(t.grid1.text(g1, 11), e.credit1) << i;
        EXPECT_EQ(t.grid1.text(g1, 12), e.balance1) << i;
        EXPECT_EQ(t.grid1.text(g1, 15), u"F"_s) << i;
        if (!e.listed) {
            // A kind left out must add no row at all, not an empty one.
            EXPECT_EQ(t.grid6.rows(), listed) << i;
            continue;
        }
        // The count is raised inside the assertion, which evaluates its arguments once, so the
        // index below is listed - 1.
        ASSERT_EQ(t.grid6.rows(), ++listed) << i;
        const int g6 = listed - 1;
        EXPECT_EQ(t.grid6.text(g6, 0), u"03/14/2026"_s);
        EXPECT_EQ(t.grid6.text(g6, 7), e.qty6) << i;
        EXPECT_EQ(t.grid6.text(g6, 10), e.charge6) << i;
        EXPECT_EQ(t.grid6.text(g6, 11), e.credit6) << i;
        EXPECT_EQ(t.grid6.text(g6, 12), e.balance6) << i;
    }
    // Cell 8 keeps the amount with its sign and two decimals, while the credit cell of the same PY
    // row shows 250.5 without the sign.
    EXPECT_EQ(t.grid6.text(0, 8), u"1500.00"_s);
    EXPECT_EQ(t.grid6.text(1, 8), u"-250.50"_s);
    EXPECT_EQ(t.grid6.text(0, 13), u"NAME PH"_s);
}

TEST(WorkTableFiller, ListingBalanceIsRoundedToTheCentAtEveryRow) {
    // Six amounts that sum to 223.80: the balance must not drift to 223.79999999999998.
    Tables t;
    WorkTableFiller filler(t.grid6, t.grid1, true);
    for (double a : {37.3, 37.3, 37.3, 37.3, 37.3, 37.3}) {
        filler.addTransaction(txn("D", "PH", a, 1.0));
    }
    // The number text drops the trailing zero and puts a blank before a positive value, hence "
    // 223.8" and not "223.80".
    EXPECT_EQ(t.grid6.text(5, 12), u" 223.8"_s);
}

// A day count is the quantity, at least one, added for a charge and taken off for a negative
// amount: 3 - 2 = 1 for the credit case. The code "ra " matches too, so blanks and case do not
// matter.
TEST(WorkTableFiller, RoomDaysCountQuantitiesAndCredits) {
    struct Case {
        const char* name;
        std::vector<TransactionFields> rows;
        int days;
    } cases[] = {
        {"one day", {txn("D", "RA", 1200.0, 1.0)}, 1},
        {"three days", {txn("D", "RA", 3600.0, 3.0)}, 3},
        {"a room credit of two days",
         {txn("D", "RA", 3600.0, 3.0), txn("C", "ra ", -2400.0, 2.0)},
         1},
        {"quantity below one day counts one", {txn("D", "RA", 600.0, 0.4)}, 1},
        {"no quantity counts one", {txn("D", "RA", 600.0, QVariant())}, 1},
        {"other codes count nothing", {txn("D", "RB", 3600.0, 3.0)}, 0},
        {"a zero room charge counts nothing", {txn("D", "RA", 0.0, 3.0)}, 0},
    };
    for (const Case& c : cases) {
        // Room days add up over a filler's life, so each case gets a new one.
        Tables t;
        WorkTableFiller filler(t.grid6, t.grid1, true);
        for (const TransactionFields& r : c.rows) {
            filler.addTransaction(r);
        }
        EXPECT_EQ(filler.roomDays(), c.days) << c.name;
    }
}

TEST(WorkTableFiller, WithoutSummaryRowsOnlyTheListingIsFilled) {
    Tables t;
    WorkTableFiller filler(t.grid6, t.grid1, false);
    filler.addTransaction(txn("D", "RA", 3600.0, 3.0));
    filler.addTransaction(txn("P", "MD", 5000.0, 1.0));
    EXPECT_EQ(t.grid6.rows(), 1);
    EXPECT_EQ(t.grid1.rows(), 0);
    // Room days are counted along with the summary rows, so a filler without them reports 0 even
    // for a room charge of three days.
    EXPECT_EQ(filler.roomDays(), 0);
}

// A summary-only statement fills no listing table, and its summary table, balance and room
// days are those of the full statement.
TEST(WorkTableFiller, WithoutListingRowsTheSummaryIsTheSame) {
    const TransactionFields rows[] = {txn("D", "RA", 3600.0, 3.0), txn("C", "PY", -250.5, 1.0),
                                      txn("C", "SS", -100.0, -1.0), txn("P", "MD", 5000.0, 1.0),
                                      txn("D", "RA", -1200.0, 1.0)};
    Tables full, summaryOnly;
    WorkTableFiller both(full.grid6, full.grid1, true);
    // The last argument turns the listing off. Left out, as in the filler above, it is on.
    WorkTableFiller summary(summaryOnly.grid6, summaryOnly.grid1, true, false);
    for (const TransactionFields& row : rows) {
        both.addTransaction(row);
        summary.addTransaction(row);
    }
    // Of the five rows only the MD one is not listed.
    EXPECT_EQ(full.grid6.rows(), 4);
    EXPECT_EQ(summaryOnly.grid6.rows(), 0);
    ASSERT_EQ(summaryOnly.grid1.rows(), full.grid1.rows());
    for (int r = 0; r < full.grid1.rows(); ++r) {
        for (int c = 0; c < full.grid1.cols(); ++c) {
            EXPECT_EQ(summaryOnly.grid1.text(r, c), full.grid1.text(r, c)) << r << "," << c;
        }
    }
    EXPECT_EQ(summary.roomDays(), both.roomDays());
    EXPECT_EQ(summary.summaryBalance(), both.summaryBalance());
    // The listing balance is kept up even when no listing row is written.
    EXPECT_EQ(summary.listingBalance(), both.listingBalance());
}

TEST(WorkTableFiller, NullAmountCountsAsZero) {
    Tables t;
    WorkTableFiller filler(t.grid6, t.grid1, true);
    filler.addTransaction(txn("D", "PH", 100.0, 1.0));
    filler.addTransaction(txn("D", "PH", QVariant(), 1.0));
    ASSERT_EQ(t.grid6.rows(), 2);
    // The null amount is written as a zero credit and leaves the balance at 100.
    EXPECT_EQ(t.grid6.text(1, 11), u"0"_s);
    EXPECT_EQ(t.grid6.text(1, 12), u" 100"_s);
}

namespace {

// The rows as a result read by column holds them: the columns in an order of the result's
// own, one more that the filler never reads, and each column's repeated values held once.
ColumnRows byColumn(const std::vector<TransactionFields>& rows, TransactionColumnPositions& at) {
    // The order of this array is the column order of the result. The null pointer at index 3 marks
    // the extra column.
    QVariant TransactionFields::*const fields[] = {
        &TransactionFields::SectionID, &TransactionFields::Amount,
        &TransactionFields::ItemDesc,  nullptr,
        &TransactionFields::DrCr,      &TransactionFields::TransDate,
        &TransactionFields::Quantity,  &TransactionFields::RefNum,
        &TransactionFields::RoomID,    &TransactionFields::UserId,
        &TransactionFields::ItemID,    &TransactionFields::RevenueName,
        &TransactionFields::RevenueID, &TransactionFields::RevenueDrcr};
    // Each number is an index into the array above, so the two must change together: 6 is
    // Quantity, 4 DrCr, 12 RevenueID. Index 3 is absent, which is how the filler is kept from the
    // extra column.
    at = {6, 4, 12, 1, 5, 7, 8, 9, 10, 2, 11, 13, 0};
    ColumnRows result;
    for (int c = 0; c < int(std::size(fields)); ++c) {
        result.columns << u"c%1"_s.arg(c);
        // Slot 0 of every column is reserved for null, so a cell index of 0 means no value.
        result.values.push_back({QVariant()});
    }
    for (const TransactionFields& row : rows) {
        for (std::size_t c = 0; c < std::size(fields); ++c) {
            const QVariant value = fields[c] ? row.*fields[c] : QVariant(u"extra"_s);
            QVector<QVariant>& values = result.values[c];
            // The search starts at 1 to pass over the null slot. In the RevenueID column of the
            // next test RA gets 1 and PH 2, and the second RA row finds 1 again.
            qsizetype index = value.isNull() ? 0 : values.indexOf(value, 1);
            if (index < 0) {
                values.push_back(value);
                index = values.size() - 1;
            }
            // Cells are laid out row by row, one index per column, so the cell of row r and column
            // c is at r times the column count plus c.
            result.cells.push_back(quint32(index));
        }
    }
    return result;
}

} // namespace

// Read by column, each distinct value is made into its cells once: the tables, balances and
// room days must be those of the same rows given one by one, for rows that repeat values.
TEST(WorkTableFiller, RowsReadByColumnFillTheTablesAsRowsGivenOneByOne) {
    // The rows repeat values on purpose and also hold a null amount, a null quantity and "ra "
    // beside "RA", which are distinct values of one column but the same room code.
    const std::vector<TransactionFields> rows = {
        txn("D", "RA", 3600.0, 3.0), txn("D", "PH", 1500.0, 3.0),   txn("C", "PY", -250.5, {}),
        txn("D", "RA", 3600.0, 3.0), txn("C", "ra ", -2400.0, 2.0), txn("P", "MD", 5000.0, 1.0),
        txn("D", "PH", {}, 40000.0), txn("C", "SS", -100.0, -1.0),  txn("D", "MP", 400.0, 1.0),
        txn("D", "PH", 1500.0, 3.0), txn("P", "PF", 150.0, 1.0),    txn("D", "RA", 600.0, 0.4)};
    for (const bool listing : {true, false}) {
        Tables one, columns;
        WorkTableFiller byRow(one.grid6, one.grid1, true, listing);
        for (const TransactionFields& row : rows) {
            byRow.addTransaction(row);
        }
        TransactionColumnPositions at{};
        // This call also fills at, so it has to come before readColumns. The rows are then added
        // by their number in the result.
        const ColumnRows result = byColumn(rows, at);
        WorkTableFiller byCol(columns.grid6, columns.grid1, true, listing);
        byCol.readColumns(result, at);
        for (qsizetype r = 0; r < result.rowCount(); ++r) {
            byCol.addTransaction(r);
        }
        for (auto [a, b] : {std::pair{&one.grid6, &columns.grid6}, {&one.grid1, &columns.grid1}}) {
            ASSERT_EQ(b->rows(), a->rows()) << listing;
            for (int r = 0; r < a->rows(); ++r) {
                for (int c = 0; c < a->cols(); ++c) {
                    EXPECT_EQ(b->text(r, c), a->text(r, c)) << listing << " " << r << "," << c;
                    // QString compares a null and an empty string as equal, so the null state
                    // needs a check of its own.
                    EXPECT_EQ(b->text(r, c).isNull(), a->text(r, c).isNull()) << r << "," << c;
                }
            }
        }
        EXPECT_EQ(one.grid1.rows(), int(rows.size()));
        EXPECT_EQ(byCol.roomDays(), byRow.roomDays());
        // The four room rows: 3 and 3 again, 2 taken off by the credit, and 0.4 counted as one
        // day, 5 in all.
        EXPECT_EQ(byCol.roomDays(), 3 + 3 - 2 + 1);
        EXPECT_EQ(byCol.listingBalance(), byRow.listingBalance());
        EXPECT_EQ(byCol.summaryBalance(), byRow.summaryBalance());
    }
}

// A quantity too large for a day count is refused only on a room row, however often the
// same quantity was met before on other rows.
TEST(WorkTableFiller, RowsReadByColumnRefuseTooManyRoomDaysOnlyOnARoomRow) {
    const std::vector<TransactionFields> rows = {txn("D", "PH", 10.0, 40000.0),
                                                 txn("D", "PH", 10.0, 40000.0),
                                                 txn("D", "RA", 10.0, 40000.0)};
    Tables t;
    TransactionColumnPositions at{};
    const ColumnRows result = byColumn(rows, at);
    WorkTableFiller filler(t.grid6, t.grid1, true);
    filler.readColumns(result, at);
    // The first two rows share one stored quantity with the third, so preparing that value must
    // not throw, neither when it is first met nor when it is reused.
    filler.addTransaction(0);
    filler.addTransaction(1);
    // Only here is the quantity needed as a number of days, and the row is refused with a
    // ComponentError.
    EXPECT_THROW(filler.addTransaction(2), ComponentError);
}
