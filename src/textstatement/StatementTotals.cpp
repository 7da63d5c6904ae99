/*
 * Computes what is left to pay after payments, deposits and Medicare, and writes the closing lines
 * of the summary. writeSummaryTotals runs the steps in a fixed order over one SummaryTotals: the
 * totals first, then the less lines, the Medicare block, the hospital total, the doctors' fees and
 * the pay-or-claim line. Later steps read what earlier ones set, such as LessPrinted and the fee
 * sums. The last printed amount is also kept in a static record, from which callers can fetch it
 * until it is cleared or replaced.
 */
#include "textstatement/StatementTotals.h"

#include "textstatement/LayoutText.h"
#include "textstatement/LineBuilder.h"
#include "textstatement/LineStore.h"
#include "textstatement/Progress.h"
#include "textstatement/TextPrimitives.h"
#include "values/Values.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace tavorin {

using layout::AmountMask;
using layout::Marked;
using layout::masked;

namespace {

// Goes through the plain amount text before masking, as payFigure does with another mask;
// maskedFigure masks the number directly.
QString amountFigure(double value) {
    return FormatParenNegative(
        masked(NormalizeAmountText(layout::plainAmountText(value)), AmountMask));
}

QString maskedFigure(double value) {
    return FormatParenNegative(masked(value, AmountMask));
}

QString maskedFigure(const QString& text) {
    return FormatParenNegative(masked(text, AmountMask));
}

QString dottedLabel(const QString& label, int width) {
    return LeftJustify(FillRight(label, u"."_s, width), width);
}

QString rule(QChar c, int count) {
    return QString(count, c);
}

// Prints the Medicare parts that do not round to zero. The last of them also carries the
// deductions total, but only when no payment or refund follows, since those lines then carry the
// running figures.
void writeDeductionLines(LineStore& lines, const SummaryTotals& t) {
    const double r = t.MedicareDeductions;
    const double p = t.MedicarePayment;
    const double f = t.MedicareRefund;
    struct Deduction {
        const char* label;
        double amount;
        double total; // shown on the line when it is the last deduction line
    };
    const Deduction deductions[] = {
        {"MEDICARE ROOM", t.MedicareRoom, -r},
        {"MEDICARE DRUGS", t.MedicareDrugs, -r},
        {"MEDICARE XRAY/LAB/OTHERS", t.MedicareXrayLab, r},
        {"MEDICARE OR", t.MedicareOr, r},
    };
    // Shifted by one against the deductions: entry i is what comes right after deduction i, so the
    // inner loop can start at j = i. With only room and drugs set, the room line finds the drugs
    // amount and gets no total, and the drugs line finds nothing and gets it.
    const double later[] = {t.MedicareDrugs, t.MedicareXrayLab, t.MedicareOr, p, -f};
    for (int i = 0; i < 4; ++i) {
        if (roundAmount(deductions[i].amount) == 0)
            continue;
        bool last = true;
        for (int j = i; j < 5; ++j)
            if (roundAmount(later[j]) != 0)
                last = false;
        // 36 + 8 + 14 puts the amount's end at column 58 and 5 + 14 more puts the total's end at
        // 77, matching the two rules that close the Medicare block.
        LineBuilder line;
        line.add(dottedLabel(QString::fromLatin1(deductions[i].label), 36))
            .blanks(8)
            .right(amountFigure(deductions[i].amount), 14);
        if (last)
            line.blanks(5).right(amountFigure(deductions[i].total), 14);
        lines.WriteSoaLine(line.text());
    }
}

} // namespace

QString amountField(double value, int width) {
    return RightJustify(amountFigure(value), width);
}

QString maskedField(double value, int width) {
    return RightJustify(maskedFigure(value), width);
}

// Credits are payments and deposits plus one Medicare figure. If deductions, payment and refund do
// not cancel out, the larger of deductions with refund and the payment counts; if they do, the
// deductions count. With gross 10000, payment 1000, deposit 500, deductions -3000 and a Medicare
// payment of 2000, 3000 is larger than 2000, so credits are 4500 and the total is 5500. With a
// Medicare payment of 3500 instead, credits would be 5000.
void computeStatementTotals(SummaryTotals& t) {
    const double r = t.MedicareDeductions;
    const double p = t.MedicarePayment;
    const double f = t.MedicareRefund;
    double credits = 0.0;
    if (roundAmount(-r - p - f) != 0) {
        const double q = roundAmount(-f - r);
        credits = q > p ? t.Payment + t.Deposit - r - f : t.Payment + t.Deposit + p;
    } else {
        credits = t.Payment + t.Deposit - r;
    }
    t.Credits = roundAmount(credits);
    // Uses the unrounded credits, so the difference is rounded only once.
    t.Total = roundAmount(t.Gross - credits);
}

namespace {

// The deposit and payment lines, which set LessPrinted.
void writeLessLines(LineStore& lines, SummaryTotals& t) {
    if (t.Deposit == 0 && t.Payment == 0)
        return;
    auto lessLine = [&lines](const QString& label, double amount) {
        lines.WriteSoaLine(LineBuilder()
                               .add(dottedLabel(label, 61))
                               .blanks(2)
                               .right(maskedFigure(amount), 14)
                               .text());
    };
    // The word LESS appears on the first line only. A payment that follows a deposit is indented
    // beneath it.
    if (t.Deposit != 0) {
        lessLine(u"LESS: PATIENT'S DEPOSIT"_s, -t.Deposit);
        t.LessPrinted = true;
        if (t.Payment != 0)
            lessLine(u"      PAYMENT"_s, -t.Payment);
    } else {
        lessLine(u"LESS: PAYMENT"_s, -t.Payment);
        t.LessPrinted = true;
    }
    lines.WriteSoaLine(blankText(63) + rule(QLatin1Char('-'), 14));
    // The subtotal is the balance the Medicare block starts from: gross 10000 less 1500 received
    // shows 8500. Without Medicare the total line gives that figure.
    if (t.HasMedicare)
        lines.WriteSoaLine(LineBuilder()
                               .blanks(63)
                               .right(maskedFigure(t.Gross - (t.Payment + t.Deposit)), 14)
                               .text());
}

// Must run after writeLessLines, because the labels leave out the word LESS once it has been
// printed.
void writeMedicareBlock(LineStore& lines, const SummaryTotals& t) {
    const double r = t.MedicareDeductions;
    const double p = t.MedicarePayment;
    const double f = t.MedicareRefund;
    lines.WriteSoaLine(blankText(2) + u"SUB-TOTAL"_s);
    writeDeductionLines(lines, t);
    // Both forms fill 49 columns, 36 + 13 or 42 + 7, so the figures start in the same place either
    // way.
    auto labelPart = [&](const QString& name, LineBuilder& line) {
        if (t.LessPrinted)
            line.add(LeftJustify(name, 36)).blanks(13);
        else
            line.add(LeftJustify(u"LESS: "_s + name, 42)).blanks(7);
    };
    const double deductions = roundAmount(-r);
    const double payment = roundAmount(p);
    const double refund = roundAmount(-f);
    if (payment != 0) {
        LineBuilder line;
        labelPart(u"MEDICARE PAYMENT"_s, line);
        line.blanks(5).right(amountFigure(-p), 11);
        // The remaining balance and the credits belong on the block's last line, so the payment
        // line shows them only when no refund line follows. Deductions of 3000 and a payment of
        // 2000 leave 1000 here.
        if (refund == 0)
            line.blanks(3)
                .right(amountFigure(deductions - payment), 13)
                .blanks(2)
                .right(amountFigure(t.Credits), 13);
        lines.WriteSoaLine(line.text());
    }
    if (refund != 0) {
        LineBuilder line;
        labelPart(u"MEDICARE REFUND"_s, line);
        line.blanks(5)
            .right(amountFigure(-f), 11)
            .blanks(3)
            .right(amountFigure(deductions - payment + refund), 13)
            .blanks(2)
            .right(amountFigure(t.Credits), 13);
        lines.WriteSoaLine(line.text());
    }
    lines.WriteSoaLine(blankText(44) + rule(QLatin1Char('-'), 14) + blankText(5) +
                       rule(QLatin1Char('-'), 14));
}

// Left out when there is no payment, deposit or Medicare, as the charges then stand unreduced.
void writeTotalLine(LineStore& lines, const SummaryTotals& t) {
    if (roundAmount(t.Payment) != 0 || roundAmount(t.Deposit) != 0 || t.HasMedicare) {
        lines.WriteSoaLine(LineBuilder()
                               .blanks(50)
                               .add(u"TOTAL"_s)
                               .blanks(8)
                               .right(amountFigure(t.Total), 14)
                               .text());
        lines.WriteSoaLine(blankText(63) + rule(QLatin1Char('='), 14));
    }
}

// Rewrites the fee table in place: each doctor's rows grouped under the doctor's part of the
// description, the group's first row holding its sums and the others marked.
void groupFeesByDoctor(WorkTable& fees) {
    using F = FeeColumns;
    // Descriptions are cut to the normalized doctor's part before sorting, so that rows of one
    // doctor become neighbours.
    for (int row = 0; row < fees.rows(); ++row)
        fees.setText(row, F::Doctor, NormalizeKey(DoctorPart(fees.text(row, F::Doctor))));
    SortGrid(fees, F::Doctor, 1);
    if (fees.rows() == 0)
        return;
    QString doctor = fees.text(0, F::Doctor);
    int first = 0;
    double charges = 0.0;
    double payments = 0.0;
    int count = 0;
    // Captures the group's variables by reference, so it must be called before they are reset for
    // the next doctor.
    auto closeGroup = [&]() {
        fees.setText(first, F::Debit, layout::plainAmountText(charges));
        fees.setText(first, F::Credit, layout::plainAmountText(-payments));
    };
    for (int row = 0; row < fees.rows(); ++row) {
        // Debit and credit are added, and the revenue code alone decides whether the amount is a
        // charge (MD) or a payment. The payment sum is stored with its sign turned: an MD row of
        // 5000 and a payment row of -1000 leave 5000 and 1000 in the group's first row.
        const double amount = fees.amount(row, F::Debit) + fees.amount(row, F::Credit);
        const bool isCharge = NormalizeKey(fees.text(row, F::RevenueCode)) == QLatin1String("MD");
        if (NormalizeKey(fees.text(row, F::Doctor)) != NormalizeKey(doctor)) {
            closeGroup();
            first = row;
            doctor = fees.text(row, F::Doctor);
            charges = 0.0;
            payments = 0.0;
            count = 0;
        }
        (isCharge ? charges : payments) += amount;
        ++count;
        if (count > 1)
            fees.setText(row, F::Doctor, Marked);
    }
    // Closes the last doctor's group, which no later row does. The early return above ensures that
    // there is one.
    closeGroup();
}

// Groups the table first and writes nothing when there are no fees. The sums it adds up are needed
// by the pay-or-claim line.
void writeProfessionalFees(LineStore& lines, WorkTable& fees, SummaryTotals& t) {
    using F = FeeColumns;
    groupFeesByDoctor(fees);
    if (fees.rows() == 0)
        return;
    const QString feeRule =
        blankText(6) + rule(QLatin1Char('-'), 38) + blankText(3) + rule(QLatin1Char('-'), 14);
    lines.WriteSoaLine(blankText(80));
    lines.WriteSoaLine(blankText(23) + u"   * * * PROFESSIONAL FEES * * *"_s);
    lines.WriteSoaLine(blankText(80));
    lines.WriteSoaLine(blankText(4) + u"  DOCTOR"_s + blankText(18) + u"   CHARGES"_s +
                       blankText(7) + u"PAYMENT/DISCOUNT/MEDICARE"_s);
    lines.WriteSoaLine(feeRule);
    for (int row = 0; row < fees.rows(); ++row) {
        // Only a group's first row is printed and added, as it already holds the doctor's sums.
        // Its item code is the one shown.
        if (NormalizeKey(fees.text(row, F::Doctor)) == Marked)
            continue;
        const QString name = FillRight(trimBlanks(fees.text(row, F::ItemCode)), u" "_s, 4) +
                             u"-"_s + NormalizeKey(DoctorPart(fees.text(row, F::Doctor)));
        lines.WriteSoaLine(LineBuilder()
                               .add(LeftJustify(name, 30))
                               .right(maskedFigure(trimBlanks(fees.text(row, F::Debit))), 14)
                               .blanks(3)
                               .right(maskedFigure(trimBlanks(fees.text(row, F::Credit))), 14)
                               .finish(80));
        t.PfCharges += fees.amount(row, F::Debit);
        t.PfPayments += fees.amount(row, F::Credit);
    }
    lines.WriteSoaLine(feeRule);
    // The first two sums stand under their columns, which end at 61. After a gap of 2 the net
    // starts at column 64, above the double rule.
    lines.WriteSoaLine(LineBuilder()
                           .blanks(30)
                           .right(amountFigure(t.PfCharges), 14)
                           .blanks(3)
                           .right(amountFigure(t.PfPayments), 14)
                           .blanks(2)
                           .right(amountFigure(t.PfCharges - t.PfPayments), 14)
                           .text());
    lines.WriteSoaLine(blankText(63) + rule(QLatin1Char('='), 14));
    lines.WriteSoaLine(blankText(80));
}

// One record for the whole program, not one per workspace, so each new pay-or-claim line replaces
// the amount before it.
QString& amountToPayRecord() {
    static QString amount;
    return amount;
}

// The figure under PLEASE PAY / PLEASE CLAIM, grouped as printed.
QString payFigure(double value) {
    return masked(NormalizeAmountText(layout::plainAmountText(value)), u"##,###,##0.00"_s);
}

// The amount the patient pays, or may claim back.
void writePayOrClaimLine(LineStore& lines, const SummaryTotals& t) {
    const double x = t.PfCharges - t.PfPayments + t.Total;
    // Decided on the rounded amount, so -0.004 is a payment of nothing and not a claim.
    const bool claim = roundAmount(x) < 0;
    const QString figure = payFigure(claim ? std::fabs(x) : x);
    if (claim) {
        lines.WriteSoaLine(LineBuilder()
                               .blanks(23)
                               .add(u"PLEASE CLAIM THIS AMOUNT"_s)
                               .repeat(QLatin1Char('='), 12)
                               .add(u"> "_s)
                               .add(u"("_s)
                               .right(figure, 14)
                               .add(u")"_s)
                               .text());
    } else {
        // Both forms end at column 77. The claim form spends one column on each bracket, so its
        // figure ends one column earlier.
        lines.WriteSoaLine(LineBuilder()
                               .blanks(23)
                               .add(u"PLEASE PAY THIS AMOUNT"_s)
                               .repeat(QLatin1Char('='), 15)
                               .add(u"> "_s)
                               .blanks(1)
                               .right(figure, 14)
                               .text());
    }
    lines.WriteSoaLine(blankText(63) + rule(QLatin1Char('='), 14));
    amountToPayRecord() = amountToPayData(figure, claim);
}

} // namespace

// Turns the printed figure into plain data with a sign: "1,234.50" as a claim becomes "-1234.50",
// and "0.00" stays "0.00" either way.
QString amountToPayData(const QString& figure, bool claim) {
    QString plain = figure.trimmed();
    plain.remove(QLatin1Char(','));
    // A debt of less than half a cent is printed as a payment of nothing.
    if (plain.startsWith(QLatin1Char('-'))) {
        plain.remove(0, 1);
    }
    // A claim cut to nothing by the two decimals claims nothing.
    return claim && plain.toDouble() != 0 ? QLatin1Char('-') + plain : plain;
}

// Empty until a pay-or-claim line has been written, and again after forgetAmountToPay.
QString lastAmountToPay() {
    return amountToPayRecord();
}

void forgetAmountToPay() {
    amountToPayRecord().clear();
}

// Needs the final gross and the classified rows in the workspace. Fees are written before the last
// line because it adds them to the hospital total.
void writeSummaryTotals(StatementWorkspace& ws, LineStore& lines, Progress& progress) {
    SummaryTotals& t = ws.summaryTotals;
    computeStatementTotals(t);
    writeLessLines(lines, t);
    if (t.HasMedicare)
        writeMedicareBlock(lines, t);
    writeTotalLine(lines, t);
    writeProfessionalFees(lines, ws.Grid4, t);
    progress.setVisible(false);
    writePayOrClaimLine(lines, t);
}

} // namespace tavorin
