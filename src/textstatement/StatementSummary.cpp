/*
 * Turns the transaction rows in Grid1 into the printed summary of a statement. The rows are split
 * by revenue side and code into charge, credit and fee tables, while deposits, payments and
 * Medicare amounts go straight into the running totals. Charges and credits are then grouped by
 * name, joined in grid2 and printed one line per group, which adds up the gross.
 * writeSummaryTotals finishes the page from those totals and the fee table. The steps share the
 * workspace and depend on their order, and the totals are added to rather than set, so they must
 * be zero when BuildSummary starts.
 */
#include "textstatement/StatementSummary.h"

#include "context/Settings.h"
#include "context/StatementContext.h"
#include "context/StatementRequest.h"
#include "textstatement/DetailedListing.h"
#include "textstatement/LayoutText.h"
#include "textstatement/LineBuilder.h"
#include "textstatement/LineStore.h"
#include "textstatement/Progress.h"
#include "textstatement/StatementTotals.h"
#include "textstatement/TextPrimitives.h"
#include "values/Values.h"

#include <iterator>

using namespace Qt::StringLiterals;

namespace tavorin {

using layout::AmountMask;
using layout::Marked;
using layout::masked;

namespace {

constexpr int Width = 80;

// Splits revenue code LB into separate summary lines by section. Grouping works on the label
// returned here, so section F charges add up under SURGICAL PATHOLOGY, while an LB row of another
// section stays under its revenue name.
QString chargeLabel(const QString& revenueCode, const QString& revenueName,
                    const QString& section) {
    if (revenueCode == QLatin1String("LB")) {
        if (section == QLatin1String("F")) {
            return u"SURGICAL PATHOLOGY"_s;
        }
        if (section == QLatin1String("D")) {
            return u"BACTERIOLOGY"_s;
        }
        if (section == QLatin1String("J")) {
            return u"BLOOD BANK"_s;
        }
    }
    return revenueName;
}

// The hh:mmam/pm form of the summary header; a text that is no time stays as it is.
QString shortTime(const QVariant& value) {
    return formatWithMask(value, u"hh:mmam/pm"_s);
}

} // namespace

// Empties the four target tables and sets their column counts before classifySummaryRows appends
// to them. The totals in the workspace are left alone.
void ResetSummaryTables(StatementWorkspace& ws) {
    ws.grid2.setRows(0);
    ws.grid2.setCols(ChargeColumns::Count);
    ws.Grid3.setRows(0);
    ws.Grid3.setCols(CreditColumns::Count);
    ws.Grid4.setRows(0);
    ws.Grid4.setCols(FeeColumns::Count);
    ws.grid5.setRows(0);
    ws.grid5.setCols(SetAsideColumns::Count);
}

// Each row goes to one place by its revenue side: P to the fees, C to a credit total or Grid3, D
// to a Medicare payment, grid5 or the charges. A row with another side is left out of the summary.
// Deposits and payments count credit minus debit, so they are positive when money came in; the
// Medicare totals count debit minus credit.
void classifySummaryRows(StatementWorkspace& ws) {
    using S = SummarySourceColumns;
    const WorkTable& g = ws.Grid1;
    SummaryTotals& t = ws.summaryTotals;
    for (int row = 0; row < g.rows(); ++row) {
        const QString& s = g.key(row, S::RevenueSide);
        const QString& r = g.key(row, S::RevenueCode);
        const double d = g.amount(row, S::Debit);
        const double k = g.amount(row, S::Credit);
        if (s == QLatin1String("P")) {
            // The position of a cell decides its column, so this order has to match FeeColumns, by
            // which groupFeesByDoctor reads the values back.
            const QString* cells[] = {
                &g.text(row, S::ItemDescription), &g.text(row, S::RevenueSide),
                &g.text(row, S::Debit),           &g.text(row, S::Credit),
                &g.text(row, S::RevenueCode),     &g.text(row, S::ItemCode),
                &g.text(row, S::RefNum)};
            ws.Grid4.appendRow(cells, std::size(cells));
        } else if (s == QLatin1String("C")) {
            if (r == QLatin1String("PP")) {
                t.Deposit += k - d;
            } else if (r == QLatin1String("PY")) {
                t.Payment += k - d;
            } else if (r == QLatin1String("MN")) {
                // A refund of 500 booked as a credit is held as -500; the totals code turns the
                // sign when it prints or adds it.
                t.MedicareRefund += d - k;
            } else if (r == QLatin1String("CA") || r == QLatin1String("SS")) {
                // The item code picks one of four Medicare parts, with any unlisted code falling
                // to MedicareOr. The same amount also goes into MedicareDeductions, so that total
                // equals the four parts together: a credit of 1000 under SS2 adds -1000 to
                // MedicareDrugs and to the deductions.
                const QString& item = g.key(row, S::ItemCode);
                if (item == QLatin1String("4784") || item == QLatin1String("SS1")) {
                    t.MedicareRoom += d - k;
                } else if (item == QLatin1String("4785") || item == QLatin1String("SS2")) {
                    t.MedicareDrugs += d - k;
                } else if (item == QLatin1String("4786") || item == QLatin1String("SS3")) {
                    t.MedicareXrayLab += d - k;
                } else {
                    t.MedicareOr += d - k;
                }
                t.MedicareDeductions += d - k;
                t.HasMedicare = true;
            } else {
                const QString* cells[] = {&g.text(row, S::RevenueName),
                                          &g.text(row, S::RevenueSide), &g.text(row, S::Debit),
                                          &g.text(row, S::Credit)};
                ws.Grid3.appendRow(cells, std::size(cells));
            }
        } else if (s == QLatin1String("D")) {
            if (r == QLatin1String("MP")) {
                t.MedicarePayment += d - k;
                t.HasMedicare = true;
            } else if (r == QLatin1String("MN")) {
                // a Medicare refund booked as a debit is no part of the summary
            } else if (r == QLatin1String("SP") || r == QLatin1String("MT") ||
                       r == QLatin1String("DX") || r == QLatin1String("CA")) {
                // Fills the fifth column, for which these rows have no value. Rows in grid5 enter
                // neither the gross nor the credits.
                static const QString unused;
                const QString* cells[] = {&g.text(row, S::RefNum), &g.text(row, S::RevenueCode),
                                          &g.text(row, S::Debit), &g.text(row, S::Credit), &unused};
                ws.grid5.appendRow(cells, std::size(cells));
            } else {
                const QString label =
                    chargeLabel(r, g.text(row, S::RevenueName), g.text(row, S::SectionCode));
                const QString* cells[] = {&label, &g.text(row, S::RevenueSide),
                                          &g.text(row, S::Debit), &g.text(row, S::Credit),
                                          &g.text(row, S::SectionCode)};
                ws.grid2.appendRow(cells, std::size(cells));
            }
        }
    }
}

// Also used on Grid3, which works because its name, debit and credit sit in the same columns as in
// the charge table. Do not run it twice on one table: the first row's debit is already net
// afterwards, but its credit is still there and would be subtracted again.
void groupSummaryTable(WorkTable& table, Progress& progress) {
    using C = ChargeColumns;
    // Equal labels must be adjacent, because the loop closes a group as soon as the label changes.
    SortGrid(table, C::Label, 1);
    const int rows = table.rows();
    if (rows > 0) {
        QString groupKey = table.key(0, C::Label);
        int first = 0;
        double sum = 0.0;
        int count = 0;
        for (int row = 0; row < rows; ++row) {
            // amountOf trims the text itself.
            const double net = table.amount(row, C::Debit) - table.amount(row, C::Credit);
            if (table.key(row, C::Label) == groupKey) {
                sum += net;
                ++count;
                if (count > 1) {
                    table.setText(row, C::Label, Marked);
                }
            } else {
                // Debits of 300 and 200 and a credit of 50 under one label leave 450 in the
                // group's first row. It is written only when the group closes, after that row's
                // own amounts have been read.
                table.setText(first, C::Debit, layout::plainAmountText(sum));
                first = row;
                groupKey = table.key(row, C::Label);
                sum = net;
                count = 1;
            }
        }
        // The loop closes a group only on meeting the next one, so the last group is closed here.
        table.setText(first, C::Debit, layout::plainAmountText(sum));
    }
    progress.setVisible(false);
}

QStringList summaryHeaderLines(const StatementWorkspace& ws, const StatementRequest& c) {
    const PatientInformation& p = context().patientInformation;
    const HeaderSlots& hs = ws.headerSlots;
    // Read once, so the run date, the run time and a pending discharge on one page all show the
    // same moment.
    const QDateTime now = Clock::now();
    const QString today = formatWithMask(QVariant(now.date()), u"mm/dd/yyyy"_s);
    const QString company = NormalizeKey(c.HospitalCompany);
    const QString tin = NormalizeKey(c.TinNo);

    QStringList lines;
    lines << bannerLine(c.HospitalCompany, static_cast<int>(company.size()), 82, 58,
                        u" PAGE NO: "_s, NumberText(QVariant(int(ws.pageState.PageNo))), Width);
    lines << bannerLine(c.HospitalAddress1, static_cast<int>(c.HospitalAddress1.size()), Width, 58,
                        u" RUNDATE: "_s, today, Width);
    lines << bannerLine(c.TinNo, static_cast<int>(tin.size()), Width, 58, u" RUNTIME: "_s,
                        formatWithMask(QVariant(now.time()), u"hh:mm:ss"_s), Width);
    lines << CenterText(u"VAT NO. "_s + c.VatNo, u" "_s, Width, false);
    lines << blankText(Width);
    lines << LeftJustify(blankText(25) + u"PATIENT'S STATEMENT OF ACCOUNT"_s, Width);
    lines << blankText(Width);
    // The fields fill the 80 columns exactly: 9 + 35 + 2 + 11 + 10 + 1 + 5 + 7. The address and
    // admission lines use the same widths, so a change to one field shifts its column against the
    // others.
    lines << LineBuilder()
                 .add(u"PATIENT: "_s)
                 .add(LeftJustify(p.PatientName, 35))
                 .blanks(2)
                 .add(u"ADMISSION :"_s)
                 .add(LeftJustify(c.AdmissionNumber, 10))
                 .blanks(1)
                 .add(u"ROOM:"_s)
                 .add(RightJustify(p.RoomID, 7))
                 .finish(Width);
    lines << LineBuilder()
                 .add(u"ADDRESS: "_s)
                 .add(LeftJustify(p.Address, 35))
                 .blanks(2)
                 .add(u"HOSPITAL #:"_s)
                 .add(LeftJustify(c.HospitalNumber, 10))
                 .blanks(1)
                 .add(u"RATE:"_s)
                 .right(masked(p.RoomRate, u"######0.00"_s), 7)
                 .finish(Width);
    lines << LineBuilder()
                 .blanks(9)
                 .add(LeftJustify(hs.AddressLine2, 35))
                 .blanks(2)
                 .add(u"ADMITTED  :"_s)
                 .add(LeftJustify(layout::dateText(p.AdmDate), 10))
                 .blanks(1)
                 .add(u"TIME:"_s)
                 .add(RightJustify(shortTime(QVariant(p.AdmTime)), 7))
                 .finish(Width);

    // A recorded discharge date comes first. Without one, a pending discharge shows the current
    // date and time, and otherwise both places stay blank after their labels.
    LineBuilder discharge;
    discharge.add(u"ACCT NO: "_s)
        .add(LeftJustify(hs.Account.isEmpty() ? u"PERSONAL"_s : hs.Account, 35))
        .blanks(2)
        .add(u"DISCHARGED:"_s);
    if (!p.DcrDate.isEmpty()) {
        discharge.add(layout::dateText(p.DcrDate))
            .blanks(1)
            .add(u"TIME:"_s)
            .add(RightJustify(shortTime(QVariant(p.DcrTime)), 7));
    } else if (!hs.DischargePending.isEmpty()) {
        discharge.add(today)
            .blanks(1)
            .add(u"TIME:"_s)
            .add(RightJustify(shortTime(QVariant(now.time())), 7));
    } else {
        discharge.blanks(10).blanks(1).add(u"TIME:"_s);
    }
    lines << discharge.finish(Width);
    lines << LeftJustify(u"COMPANY: "_s + p.Company, Width);
    lines << QString(Width, QLatin1Char('='));
    lines << LeftJustify(blankText(28) + u"* * * S U M M A R Y * * * "_s, Width);
    lines << blankText(Width);
    return lines;
}

void WriteSummaryHeader(StatementWorkspace& ws, const StatementRequest& request, LineStore& lines) {
    for (const QString& line : summaryHeaderLines(ws, request)) {
        lines.WriteSoaLine(line);
    }
    // The header counts as a fixed 10 on the page counter, not as the number of lines written.
    // With the limit of 70 in BuildSummary, that leaves 60 charge lines before the next header.
    ws.pageState.PageLines = 10;
    ws.pageState.TotalLines += 10;
}

// Needs Grid1 filled beforehand and works in place: Grid1 is sorted and the other tables are
// rebuilt.
void BuildSummary(StatementWorkspace& ws, const StatementRequest& request, LineStore& lines,
                  Progress& progress, qint16 roomDays) {
    SortGrid(ws.Grid1, SummarySourceColumns::RevenueSide, 1);
    ResetSummaryTables(ws);
    classifySummaryRows(ws);
    // Charges and credits are grouped before they are joined, so credits come after the charges
    // and a credit with the same name as a charge keeps its own line.
    groupSummaryTable(ws.grid2, progress);
    groupSummaryTable(ws.Grid3, progress);
    // Marked rows are carried over too and skipped when printing. A credit group's net is
    // negative, so it lowers the gross.
    for (int row = 0; row < ws.Grid3.rows(); ++row) {
        ws.grid2.appendRow({ws.Grid3.text(row, CreditColumns::RevenueName),
                            ws.Grid3.text(row, CreditColumns::RevenueSide),
                            ws.Grid3.text(row, CreditColumns::Debit),
                            ws.Grid3.text(row, CreditColumns::Credit)});
    }

    if (request.IsOutpatient) {
        lines.WriteSoaLine(QString());
    } else {
        WriteSummaryHeader(ws, request, lines);
    }

    SummaryTotals& t = ws.summaryTotals;
    PageState& page = ws.pageState;
    const WorkTable& grid2 = ws.grid2;
    if (grid2.rows() > 0) {
        progress.setMinimum(0);
        progress.setMaximum(grid2.rows());
        if (grid2.rows() > 1) {
            progress.setVisible(true);
        }
    }
    for (int row = 0; row < grid2.rows(); ++row) {
        progress.setValue(row + 1);
        // A marked row still holds its own debit, which is already part of its group's first row;
        // counting it would inflate the gross.
        if (grid2.key(row, ChargeColumns::Label) == Marked) {
            continue;
        }
        t.ChargesPrinted = true;
        if (page.PageLines >= 70) {
            page.PageNo = static_cast<qint16>(page.PageNo + 1);
            page.PageLines = 0;
            page.TotalLines += 2;
            WriteSummaryHeader(ws, request, lines);
        }
        t.Gross += grid2.amount(row, ChargeColumns::Debit);
        QString label = grid2.text(row, ChargeColumns::Label);
        // Works on a copy of the label, so the table keeps the plain name. A stay of 0 or 1 is
        // written with "day", 2 or more with "days".
        if (NormalizeKey(label) == QLatin1String("ROOM & BOARD")) {
            label += u" ("_s + masked(QString::number(roomDays), u"####"_s) +
                     (roomDays < 2 ? u" day)"_s : u" days)"_s);
        }
        const QString amount = FormatParenNegative(trimBlanks(
            masked(NormalizeAmountText(grid2.text(row, ChargeColumns::Debit)), AmountMask)));
        // Label 61, gap 2 and amount 14 end at column 77, so the dashes written after 63 blanks
        // sit right under the amounts.
        lines.WriteSoaLine(LineBuilder()
                               .add(LeftJustify(FillRight(label, u"."_s, 61), 61))
                               .blanks(2)
                               .right(amount, 14)
                               .text());
        page.PageLines = static_cast<qint16>(page.PageLines + 1);
        page.TotalLines += 1;
    }
    progress.setVisible(false);

    if (t.ChargesPrinted) {
        lines.WriteSoaLine(blankText(63) + QString(14, QLatin1Char('-')));
        // A gross line is needed only when something follows to set against it: a payment, a
        // deposit, Medicare or doctors' fees. With charges alone it is left out.
        if (roundAmount(t.Payment) != 0 || roundAmount(t.Deposit) != 0 || t.HasMedicare ||
            ws.Grid4.rows() > 0) {
            lines.WriteSoaLine(
                LineBuilder()
                    .add(LeftJustify(u"GROSS"_s, 61))
                    .blanks(2)
                    .right(FormatParenNegative(trimBlanks(masked(t.Gross, AmountMask))), 14)
                    .text());
        }
    }

    // Called last because the totals are computed from the finished gross, and called even when no
    // charge was printed.
    writeSummaryTotals(ws, lines, progress);
}

} // namespace tavorin
