// The summary's sorting of Grid1 rows, its grouping walk and its totals arithmetic.
#include "textstatement/Progress.h"
#include "textstatement/StatementSummary.h"
#include "textstatement/StatementTotals.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using namespace tavorin;

namespace {

// A Grid1 row with the columns the summary reads.
QStringList grid1Row(const QString& side, const QString& code, const QString& debit,
                     const QString& credit, const QString& name = u"NAME"_s,
                     const QString& item = QString(), const QString& section = QString()) {
    // The positions are those WorkTableFiller fills in Grid1: charge in 10, credit in 11 and
    // section in 15. Cells not named here stay null.
    QStringList cells(16);
    cells[1] = u"REF"_s;
    cells[4] = code;
    cells[5] = item;
    cells[6] = u"DESC"_s;
    cells[10] = debit;
    cells[11] = credit;
    cells[13] = name;
    cells[14] = side;
    cells[15] = section;
    return cells;
}

// The summary tables are reset after Grid1 is filled, so the reset has to leave Grid1's rows in
// place: classifySummaryRows reads them next.
StatementWorkspace workspaceWith(const QList<QStringList>& rows) {
    StatementWorkspace ws;
    ws.Grid1.setCols(16);
    for (const QStringList& r : rows) {
        ws.Grid1.appendRow(r);
    }
    ResetSummaryTables(ws);
    return ws;
}

} // namespace

// A row is sorted by its side first and then by code, item or section. The amounts differ from row
// to row, so a row sent to the wrong total shows up in the figures.
TEST(StatementSummary, ClassificationSendsEachRowToItsTableOrTotal) {
    StatementWorkspace ws = workspaceWith({
        grid1Row("D", "PH", "1500", "0", "PHARMACY"),
        grid1Row("P", "MD", "5000", "0", "PF", "D1"),
        grid1Row("C", "PP", "0", " 2000"),
        grid1Row("C", "PY", "100", " 600"),
        grid1Row("C", "MN", "0", " 50"),
        grid1Row("C", "CA", "0", " 300", "MC", "4784"),
        grid1Row("C", "ss", "0", " 40", "MC", "ss2"),
        grid1Row("C", "CA", "0", " 30", "MC", "SS3"),
        grid1Row("C", "SS", "0", " 20", "MC", "9999"),
        grid1Row("C", "MP", "0", " 10", "MEDICARE PAYMENT"),
        grid1Row("D", "MP", "700", "0"),
        grid1Row("D", "MN", "999", "0"),
        grid1Row("D", "DX", "80", "0"),
        grid1Row("D", "LB", "10", "0", "LABORATORY", "", "F"),
        grid1Row("D", "LB", "11", "0", "LABORATORY", "", "f"),
        grid1Row("D", "LB", "12", "0", "LABORATORY", "", "D"),
        grid1Row("D", "LB", "13", "0", "LABORATORY", "", "J"),
        grid1Row("X", "PH", "77", "0"),
    });
    classifySummaryRows(ws);
    const SummaryTotals& t = ws.summaryTotals;
    EXPECT_DOUBLE_EQ(t.Deposit, 2000);
    // A payment is the credit less the debit of the same row: 600 - 100 = 500.
    EXPECT_DOUBLE_EQ(t.Payment, 500);
    EXPECT_DOUBLE_EQ(t.MedicareRefund, -50);
    EXPECT_DOUBLE_EQ(t.MedicareRoom, -300);
    // The code "ss" and the item "ss2" are in lower case and still count, so both are compared
    // without regard to case.
    EXPECT_DOUBLE_EQ(t.MedicareDrugs, -40);
    EXPECT_DOUBLE_EQ(t.MedicareXrayLab, -30);
    // Item 9999 is none of 4784, SS2 and SS3, and its row lands in this total.
    EXPECT_DOUBLE_EQ(t.MedicareOr, -20);
    // The sum of the four deductions above: -300 - 40 - 30 - 20 = -390. Deductions and the refund
    // are kept negative, while deposit and payments are positive.
    EXPECT_DOUBLE_EQ(t.MedicareDeductions, -390);
    // Only the MP row on side D counts here, with its debit of 700. The MP row on side C goes to
    // Grid3 instead.
    EXPECT_DOUBLE_EQ(t.MedicarePayment, 700);
    EXPECT_TRUE(t.HasMedicare);

    // The row counts of the tables also prove what is dropped: the MN row of 999 on side D and the
    // row on side X appear in no table and no total.
    ASSERT_EQ(ws.Grid4.rows(), 1);
    EXPECT_EQ(ws.Grid4.text(0, 0), u"DESC"_s);
    EXPECT_EQ(ws.Grid4.text(0, 4), u"MD"_s);
    EXPECT_EQ(ws.Grid4.text(0, 5), u"D1"_s);
    ASSERT_EQ(ws.Grid3.rows(), 1);
    EXPECT_EQ(ws.Grid3.text(0, 0), u"MEDICARE PAYMENT"_s);
    ASSERT_EQ(ws.grid5.rows(), 1);
    EXPECT_EQ(ws.grid5.text(0, 1), u"DX"_s);

    // One label per row in the order of Grid1. The section picks the label of an LB row, F, D and
    // J having their own. Unlike codes and items it is matched by case, so "f" stays plain
    // LABORATORY.
    const QStringList labels{u"PHARMACY"_s, u"SURGICAL PATHOLOGY"_s, u"LABORATORY"_s,
                             u"BACTERIOLOGY"_s, u"BLOOD BANK"_s};
    ASSERT_EQ(ws.grid2.rows(), labels.size());
    for (int i = 0; i < labels.size(); ++i) {
        EXPECT_EQ(ws.grid2.text(i, 0), labels[i]) << i;
    }
    EXPECT_EQ(ws.grid2.text(1, 4), u"F"_s);
}

// Cells 0 to 3 are label, side, debit and credit. After the walk, cell 2 of a group's first row
// holds debits less credits, and later members carry "$$" as their label.
TEST(StatementSummary, GroupingMarksMembersAndPutsTheNetOnTheFirstRow) {
    WorkTable t;
    t.setCols(5);
    const QList<QStringList> rows{
        {"PHARMACY", "D", "100.10", "0"},  {"LABORATORY", "D", "350", "0"},
        {"pharmacy ", "D", "200.20", "0"}, {"PHARMACY", "D", "0", "300.30"},
        {"X-RAY", "D", "0", "80"},         {"LABORATORY", "D", "0.5", "0"},
    };
    for (const QStringList& r : rows) {
        t.appendRow(r);
    }
    NullProgress progress;
    // Shown beforehand so that the check after the call proves that grouping hides it.
    progress.setVisible(true);
    groupSummaryTable(t, progress);
    EXPECT_FALSE(progress.isVisible());
    // Sorted by code point: LABORATORY, PHARMACY, PHARMACY, X-RAY, pharmacy.
    const QStringList labels{"LABORATORY", "$$", "PHARMACY", "$$", "X-RAY", "pharmacy "};
    // PHARMACY nets 100.10 - 300.30 = -200.2 and LABORATORY 350 + 0.5 = 350.5. A marked row keeps
    // its own debit, here 0.5 and 0, so adding up the whole column would count members twice. The
    // "0" also shows that equal labels keep their input order.
    const QStringList sums{"350.5", "0.5", "-200.2", "0", "-80", "200.2"};
    ASSERT_EQ(t.rows(), labels.size());
    for (int i = 0; i < labels.size(); ++i) {
        EXPECT_EQ(t.text(i, 0), labels[i]) << i;
        EXPECT_EQ(t.text(i, 2), sums[i]) << i;
    }
}

// A cell's key is made once per text and must follow the cell when it is written, when the
// table is cleared and filled again, and read as empty outside the table.
TEST(StatementSummary, WorkTableKeysFollowTheirCells) {
    WorkTable t;
    t.setCols(2);
    t.appendRow({" pharmacy ", "d"});
    t.appendRow({" pharmacy ", "c "});
    EXPECT_EQ(t.key(0, 0), u"PHARMACY"_s);
    EXPECT_EQ(t.key(1, 1), u"C"_s);
    // Both rows held the same text, so writing one must change its key and leave the other's
    // alone.
    t.setText(1, 0, u"x-ray "_s);
    EXPECT_EQ(t.key(1, 0), u"X-RAY"_s);
    EXPECT_EQ(t.key(0, 0), u"PHARMACY"_s);
    // The keys must go with the cells, or the new row 0 would still answer PHARMACY.
    t.clear();
    t.setCols(2);
    t.appendRow({"lab", "p"});
    EXPECT_EQ(t.key(0, 0), u"LAB"_s);
    EXPECT_EQ(t.key(0, 1), u"P"_s);
    EXPECT_EQ(t.key(3, 0), QString());
    EXPECT_EQ(t.key(0, 5), QString());
}

TEST(StatementSummary, GroupSumOfAResidueIsZero) {
    // 150.10 + 200.20 - 350.30 leaves about -5.7e-14 in binary; its exponent text, cut to
    // two decimals, would print 5.68.
    WorkTable t;
    t.setCols(5);
    t.appendRow({"OR", "D", "150.10", "0"});
    t.appendRow({"OR", "D", "200.20", "0"});
    t.appendRow({"OR", "D", "0", "350.30"});
    NullProgress progress;
    groupSummaryTable(t, progress);
    EXPECT_EQ(t.text(0, 2), u"0"_s);
}

// Credits are deposit, payment, the refund without its sign, and the larger of Medicare payment
// and deductions: 100 + 20 + 300 = 420 in the fifth case. In the last case the three Medicare
// amounts add up to zero, and credits are 150, not 50 + 50 + 150 = 250.
TEST(StatementTotals, CreditsTakeTheLargerOfMedicarePaymentAndDeductions) {
    struct Case {
        const char* name;
        double gross, deposit, payment, deductions, medicarePayment, refund;
        double credits, total;
    } cases[] = {
        {"no credits", 900, 0, 0, 0, 0, 0, 0, 900},
        {"deposit and payment", 900, 200, 100.5, 0, 0, 0, 300.5, 599.5},
        {"deductions and a refund", 900, 0, 0, -300, 0, -50, 350, 550},
        {"medicare payment larger", 900, 0, 0, -300, 400, 0, 400, 500},
        {"deductions larger than payment", 900, 100, 0, -300, 250, -20, 420, 480},
        {"payment equals deductions", 900, 0, 0, -300, 300, 0, 300, 600},
        {"all medicare cancels out", 900, 0, 50, -100, 150, -50, 150, 750},
    };
    for (const Case& c : cases) {
        SummaryTotals t;
        t.Gross = c.gross;
        t.Deposit = c.deposit;
        t.Payment = c.payment;
        t.MedicareDeductions = c.deductions;
        t.MedicarePayment = c.medicarePayment;
        t.MedicareRefund = c.refund;
        computeStatementTotals(t);
        EXPECT_DOUBLE_EQ(t.Credits, c.credits) << c.name;
        EXPECT_DOUBLE_EQ(t.Total, c.total) << c.name;
    }
}

// The two functions differ in the third decimal: for 12.345 amountField cuts to 12.34 and
// maskedField rounds to 12.35. Both right-align in the width, and the last case fills all 14
// characters.
TEST(StatementTotals, AmountFieldsCutToTheCentAndShowNegativesInParentheses) {
    struct Case {
        double value;
        QString normalised, masked;
    } cases[] = {
        {1234.5, "      1,234.50", "      1,234.50"},
        {-300, "      (300.00)", "      (300.00)"},
        {12.345, "         12.34", "         12.35"},
        {0, "          0.00", "          0.00"},
        {-1234567.891, "(1,234,567.89)", "(1,234,567.89)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(amountField(c.value, 14), c.normalised) << c.value;
        EXPECT_EQ(maskedField(c.value, 14), c.masked) << c.value;
    }
}

// What a batch's index and a mail say the patient owes is the printed figure itself: its
// grouping gone, a claim negative, and nothing owed never a claim.
TEST(StatementTotals, TheAmountToPayAsDataIsThePrintedFigure) {
    struct Case {
        QString figure;
        bool claim;
        QString data;
    } cases[] = {
        {"      1,234.50", false, "1234.50"},    {"      1,234.50", true, "-1234.50"},
        {"12,345,678.90", false, "12345678.90"}, {"          0.00", true, "0.00"},
        {"         -0.00", false, "0.00"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(amountToPayData(c.figure, c.claim), c.data) << c.figure.toStdString();
    }
}
