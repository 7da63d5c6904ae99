/*
 * Lays out a patient's statement of account as fixed-width text lines and sends them to the line
 * store in print order. The first page's header is written by its own call and must come before
 * the listing, which then walks the work table row by row. When a page is full the listing writes
 * a sub-total, a new header and the balance brought forward, and it closes with the total due.
 * Page position and totals live in the workspace: the listing updates them, and the page end and
 * header read them from there, so they must be stored before a page is turned.
 */
#include "textstatement/DetailedListing.h"

#include "context/Settings.h"
#include "context/StatementContext.h"
#include "context/StatementRequest.h"
#include "textstatement/LayoutText.h"
#include "textstatement/LineBuilder.h"
#include "textstatement/LineStore.h"
#include "textstatement/Progress.h"
#include "textstatement/TextPrimitives.h"
#include "values/CentAmounts.h"
#include "values/Values.h"

#include <QHash>
#include <algorithm>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;

namespace tavorin {

using layout::AmountMask;
using layout::amountOf;
using layout::masked;

namespace {

constexpr int Width = 120;
const QString StatementTitle = u"PATIENT'S STATEMENT OF ACCOUNT"_s;

QString rule(int count) {
    return QString(count, QLatin1Char('='));
}

// The amount titles end where the amounts end: CHARGES at column 84, CREDIT at 99 and BALANCE at
// 115, the same ends as in detailLine and the sub-total. Move a column in one place and the others
// must follow.
QString columnTitles() {
    return LineBuilder()
        .blanks(1)
        .add(u"DATE"_s)
        .blanks(10)
        .add(u"REF NO"_s)
        .blanks(5)
        .add(u"DESCRIPTION"_s)
        .blanks(30)
        .add(u"QTY "_s)
        .blanks(6)
        .add(u"CHARGES"_s)
        .blanks(9)
        .add(u"CREDIT"_s)
        .blanks(9)
        .add(u"BALANCE"_s)
        .finish(Width);
}

// The fields add up to 118 characters (5+9+45+2+17+8+15+7+10), the length of the rules drawn on
// the first page.
QString patientLine(const StatementRequest& request) {
    const StatementContext& c = context();
    return LineBuilder()
        .blanks(5)
        .add(u"PATIENT: "_s)
        .add(LeftJustify(c.patientInformation.PatientName, 45))
        .blanks(2)
        .add(u"ADMISSION NO.  : "_s)
        .add(LeftJustify(request.AdmissionNumber, 8))
        .blanks(15)
        .add(u"ROOM : "_s)
        .add(RightJustify(c.patientInformation.RoomID, 10))
        .finish(Width);
}

// The title is 30 characters long, so 45 blanks centre it in 120.
QString titleLine() {
    return LeftJustify(blankText(45) + StatementTitle, Width);
}

} // namespace

// Centres text and starts word at column slot. With a lead of 50 and a measured length of 20, the
// gap is 98 - 50 - 20 = 28, which puts word at column 98. A text reaching past the slot gets no
// gap, and word follows it directly. The centring trusts measuredLength, not the length of the
// normalized text that is added.
QString bannerLine(const QString& text, int measuredLength, int centreWidth, int slot,
                   const QString& word, const QString& value, int lineWidth) {
    const int lead = halfToEven(centreWidth - measuredLength);
    const int gap = std::max(0, slot - lead - measuredLength);
    return LineBuilder()
        .blanks(lead)
        .add(NormalizeKey(text))
        .blanks(gap)
        .add(word)
        .add(value)
        .finish(lineWidth);
}

QStringList HospitalBanner(const StatementRequest& c, qint16 pageNo) {
    // Read once, so the run date and run time belong to the same moment even around midnight.
    const QDateTime now = Clock::now();
    const QString company = NormalizeKey(c.HospitalCompany);
    const QString tin = NormalizeKey(c.TinNo);
    return {
        bannerLine(c.HospitalCompany, static_cast<int>(company.size()), Width, 98, u" PAGE NO: "_s,
                   NumberText(QVariant(int(pageNo))), Width),
        bannerLine(c.HospitalAddress1, static_cast<int>(c.HospitalAddress1.size()), Width, 98,
                   u" RUNDATE: "_s, formatWithMask(QVariant(now.date()), u"mm/dd/yyyy"_s), Width),
        bannerLine(c.TinNo, static_cast<int>(tin.size()), Width, 98, u" RUNTIME: "_s,
                   formatWithMask(QVariant(now.time()), u"hh:mm:ss"_s), Width),
    };
}

void WriteFirstPageHeader(StatementWorkspace& ws, const StatementRequest& request,
                          LineStore& lines) {
    // Must equal the number of lines written below: three banner lines, four down to the patient,
    // four more down to the company, and three for the ruled column titles. The listing measures
    // the room left on the page from it.
    ws.pageState.PageLines = 14;
    ws.pageState.TotalLines = 14;
    const StatementContext& c = context();
    const PatientInformation& p = c.patientInformation;
    HeaderSlots& hs = ws.headerSlots;

    for (const QString& line : HospitalBanner(request, ws.pageState.PageNo)) {
        lines.WriteSoaLine(line);
    }
    lines.WriteSoaLine(blankText(Width));
    lines.WriteSoaLine(titleLine());
    lines.WriteSoaLine(blankText(Width));
    lines.WriteSoaLine(patientLine(request));

    // RateText only chooses the label; the figure printed is RoomRate.
    const QString rateLabel = isNumeric(hs.RateText) ? u"RATE : "_s : u"RATE: "_s;
    lines.WriteSoaLine(LineBuilder()
                           .blanks(5)
                           .add(u"ADDRESS: "_s)
                           .add(LeftJustify(p.Address, 45))
                           .blanks(2)
                           .add(u"HOSPITAL NO.   : "_s)
                           .add(LeftJustify(request.HospitalNumber, 8))
                           .blanks(15)
                           .add(rateLabel)
                           .right(masked(p.RoomRate, u"######0.00"_s), 10)
                           .finish(Width));
    // Fourteen blanks stand in for the indent and the ADDRESS label, so the second address line
    // starts right under the first.
    lines.WriteSoaLine(LineBuilder()
                           .blanks(14)
                           .add(LeftJustify(hs.AddressLine2, 45))
                           .blanks(2)
                           .add(u"DATE ADMITTED  : "_s)
                           .add(LeftJustify(layout::dateText(p.AdmDate), 10))
                           .blanks(13)
                           .add(u"TIME : "_s)
                           .add(RightJustify(masked(p.AdmTime, u"hh:mm:ss"_s), 10))
                           .finish(Width));

    // The default is written back to the workspace, so later readers of the account see it too.
    if (hs.Account.isEmpty()) {
        hs.Account = u"PERSONAL"_s;
    }
    LineBuilder acct;
    acct.blanks(5)
        .add(u"ACCT NO: "_s)
        .add(LeftJustify(hs.Account, 45))
        .blanks(2)
        .add(u"DATE DISCHARGED: "_s);
    // A recorded discharge date wins. Without one, a pending discharge shows the current date and
    // time, and otherwise both are left blank.
    if (!p.DcrDate.isEmpty()) {
        acct.add(layout::dateText(p.DcrDate))
            .blanks(13)
            .add(u"TIME : "_s)
            .add(RightJustify(masked(p.DcrTime, u"hh:mm:ss"_s), 10));
    } else if (!hs.DischargePending.isEmpty()) {
        const QDateTime now = Clock::now();
        acct.add(formatWithMask(QVariant(now.date()), u"mm/dd/yyyy"_s))
            .blanks(13)
            .add(u"TIME : "_s)
            .add(RightJustify(formatWithMask(QVariant(now.time()), u"hh:mm:ss"_s), 10));
    } else {
        // The 10 blanks take the place of the date, which keeps the TIME label in the column it
        // has in the other two cases.
        acct.blanks(10).blanks(13).add(u"TIME : "_s);
    }
    lines.WriteSoaLine(acct.finish(Width));
    lines.WriteSoaLine(LeftJustify(blankText(5) + u"COMPANY: "_s + p.Company, Width));
    lines.WriteSoaLine(LeftJustify(rule(118), Width));
    lines.WriteSoaLine(columnTitles());
    lines.WriteSoaLine(LeftJustify(rule(118), Width));
}

void WriteContinuationHeader(StatementWorkspace& ws, const StatementRequest& request,
                             LineStore& lines) {
    PageState& page = ws.pageState;
    // Twelve lines follow: three for the banner, four down to the patient, three for the ruled
    // titles, the forwarded balance and a blank. A line added here must be counted here.
    page.PageLines = 12;
    page.TotalLines += 12;
    for (const QString& line : HospitalBanner(request, page.PageNo)) {
        lines.WriteSoaLine(line);
    }
    lines.WriteSoaLine(blankText(Width));
    lines.WriteSoaLine(titleLine());
    lines.WriteSoaLine(blankText(Width));
    lines.WriteSoaLine(patientLine(request));
    lines.WriteSoaLine(rule(Width));
    lines.WriteSoaLine(columnTitles());
    lines.WriteSoaLine(rule(Width));
    lines.WriteSoaLine(LineBuilder()
                           .blanks(58)
                           .add(u"BALANCE FORWARDED"_s)
                           .repeat(QLatin1Char('='), 24)
                           .add(u">  "_s)
                           .blanks(3)
                           .right(masked(ws.listingTotals.Balance, AmountMask), 11)
                           .finish(Width));
    lines.WriteSoaLine(blankText(Width));
    page.PageLines = 12;
    page.TotalLines += 12;
}

void WritePageEnd(StatementWorkspace& ws, const StatementRequest& request, LineStore& lines) {
    const ListingTotals& totals = ws.listingTotals;
    lines.WriteSoaLine(LeftJustify(rule(118), Width));
    // 57 blanks and the 17-character label reach column 74, where the charge column starts, so the
    // three sums stand under the charges, credits and balances of the rows.
    lines.WriteSoaLine(LineBuilder()
                           .blanks(57)
                           .add(u"SUB-TOTAL =====> "_s)
                           .right(masked(totals.TotalCharges, AmountMask), 10)
                           .blanks(5)
                           .right(masked(totals.TotalCredits, AmountMask), 10)
                           .blanks(6)
                           .right(masked(totals.Balance, AmountMask), 10)
                           .finish(Width));
    PageState& page = ws.pageState;
    // Raised before the header is written, because the banner prints this number.
    page.PageNo = static_cast<qint16>(page.PageNo + 1);
    page.PageLines = 0;
    page.TotalLines += 2;
    WriteContinuationHeader(ws, request, lines);
    // Stands for the row the caller writes next, which the listing doesn't count again. The new
    // page's first group therefore also holds five rows.
    page.DetailCount = 1;
}

namespace {

// The listing shows a zero charge or credit as blanks; "0" is how the work table holds one.
QString amountColumn(const QString& cell) {
    if (cell == QLatin1String("0")) {
        return QString();
    }
    return masked(trimBlanks(BlankIfZero(NormalizeAmountText(cell))), AmountMask);
}

// A long statement repeats a few hundred prices over thousands of rows: each charge or
// credit text is converted once per listing, and found again by the number the table holds
// it under (the same text held under a second number is found by its content).
struct AmountTexts {
    // Indexed by the table's own text number, so one AmountTexts may serve only one table. An
    // empty optional means not converted yet, which differs from an amount converted to a blank.
    std::vector<std::optional<QString>> byIndex;
    QHash<QString, QString> byText;

    QString column(const WorkTable& grid6, int row, int col) {
        const std::optional<quint32> index = grid6.textIndex(row, col);
        if (!index) {
            return converted(grid6.text(row, col));
        }
        // Sized from the table's current count, so a number handed out since the last call still
        // finds its slot.
        if (byIndex.size() < std::size_t(grid6.textCount())) {
            byIndex.resize(std::size_t(grid6.textCount()));
        }
        // The reference stays valid through converted(), which touches only byText and doesn't
        // resize byIndex.
        std::optional<QString>& known = byIndex[*index];
        if (!known) {
            known = converted(grid6.text(row, col));
        }
        return *known;
    }
    QString converted(const QString& cell) {
        // A price held under numbers 3 and 9 is converted for the first and copied from here for
        // the second.
        auto it = byText.constFind(cell);
        if (it == byText.constEnd()) {
            it = byText.insert(cell, amountColumn(cell));
        }
        return it.value();
    }
};

// trimBlanks without a copy: the cell stays where the table holds it.
QStringView blanksTrimmed(QStringView text) {
    // Only spaces are cut, not tabs. A cell of nothing but spaces ends with first equal to last
    // and gives an empty view. The result points into the caller's text and must not outlive it.
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text.at(first) == QLatin1Char(' ')) {
        ++first;
    }
    while (last > first && text.at(last - 1) == QLatin1Char(' ')) {
        --last;
    }
    return text.sliced(first, last - first);
}

QString normalizedBalance(const WorkTable& grid6, int row) {
    return trimmedAmountText(grid6.text(row, ListingColumns::Balance));
}

QString detailLine(const WorkTable& grid6, int row, AmountTexts& texts) {
    using L = ListingColumns;
    auto cell = [&](int col) { return blanksTrimmed(grid6.text(row, col)); };
    const QStringView revenueCode = cell(L::RevenueCode);
    const QString quantity = BlankIfZero(grid6.text(row, L::Quantity));
    const QString charge = texts.column(grid6, row, L::Charge);
    const QString credit = texts.column(grid6, row, L::Credit);
    // A balance held as cents is written from them; one held as a text is cut to the cent.
    const std::optional<qint64> cents = grid6.heldCents(row, L::Balance);
    QString balance;
    // Makes the text on first use and keeps it; a null balance means it hasn't been made.
    auto balanceFigure = [&]() -> const QString& {
        if (balance.isNull()) {
            balance = groupedAmountText(normalizedBalance(grid6, row));
        }
        return balance;
    };
    if (!cents) {
        // Cut to the cent before the other figures: an amount that cannot be printed is
        // named in that order.
        balanceFigure();
    }
    // Nearly every line has each field but the balance within its column: the fields go
    // straight to their columns of one blank line, and a balance wider than its column takes
    // its room there.
    if (revenueCode.size() <= 2) {
        // These offsets repeat the widths summed up by the builder below: the description starts
        // at 26 and ends at 66, three blanks lead to the quantity at 69, and the balance starts at
        // 105. Change both together, or rows of one listing will stand in different columns.
        FixedLine line(Width);
        line.left(1, cell(L::TransDate), 10);
        line.left(12, revenueCode, 2);
        line.left(15, cell(L::RefNum), 10);
        line.left(26, cell(L::ItemDescription), 40);
        // When one of these figures doesn't fit, the half-filled line is dropped and the row is
        // built again from the start below.
        if (line.right(69, blanksTrimmed(quantity), 3) && line.right(74, charge, 10) &&
            line.right(89, credit, 10)) {
            if (cents) {
                line.lastCents(105, *cents, 10);
            } else {
                line.last(105, balanceFigure(), 10);
            }
            return line.take();
        }
    }
    // A charge or credit wider than its column moves the fields after it, and a revenue code
    // is filled to two characters and never cut: such a line is built field by field.
    return LineBuilder()
        .blanks(1)
        .left(cell(L::TransDate), 10)
        .blanks(1)
        .add(revenueCode)
        .blanks(2 - static_cast<int>(revenueCode.size()))
        .blanks(1)
        .left(cell(L::RefNum), 10)
        .blanks(1)
        .left(cell(L::ItemDescription), 40)
        .blanks(3)
        .right(blanksTrimmed(quantity), 3)
        .blanks(2)
        .right(charge, 10)
        .blanks(5)
        .right(credit, 10)
        .blanks(6)
        .right(cents ? groupedCentsText(*cents) : balanceFigure(), 10)
        .finish(Width);
}

// The running charge and credit totals. Each step is the held text read back, plus the
// row's amount, formatted to the cent; the value is kept as the number that text reads as,
// and the texts are written out whenever a page end or the TOTAL line shows them.
struct RunningTotals {
    double charges = 0.0;
    double credits = 0.0;
    // Tells a listing without rows from one whose rows add up to zero; only the second may
    // overwrite the stored totals.
    bool any = false;

    void add(const WorkTable& grid6, int row) {
        using L = ListingColumns;
        // The held value is already to the cent, so a zero cell leaves it as it is.
        if (grid6.text(row, L::Charge) != QLatin1String("0")) {
            // Rounded at each step, so binary fractions don't build up over thousands of rows and
            // the sum stays equal to what its two-decimal text would read as.
            charges = roundCents(charges + grid6.amount(row, L::Charge));
        }
        if (grid6.text(row, L::Credit) != QLatin1String("0")) {
            credits = roundCents(credits + grid6.amount(row, L::Credit));
        }
        any = true;
    }
    void store(ListingTotals& totals) const {
        if (!any) {
            return;
        }
        totals.TotalCharges = masked(charges, u"######0.00"_s);
        totals.TotalCredits = masked(credits, u"##########0.00"_s);
    }
};

} // namespace

// Converts with a cache of its own that ends with the call, so a caller writing many rows gains
// nothing from repeated prices.
QString detailLineText(const WorkTable& grid6, int row) {
    AmountTexts texts;
    return detailLine(grid6, row, texts);
}

void WriteDetailLine(const StatementWorkspace& ws, LineStore& lines, int row) {
    lines.WriteSoaLine(detailLineText(ws.grid6, row));
}

// Expects the first page's header to be written already, since PageLines must say how much of the
// page is taken. A page holds 70 lines before its two closing lines: after a first header of 14,
// that leaves 56 for rows and the blanks between them.
void WriteDetailedListing(StatementWorkspace& ws, const StatementRequest& request, LineStore& lines,
                          Progress& progress) {
    PageState& page = ws.pageState;
    ListingTotals& totals = ws.listingTotals;
    const WorkTable& grid6 = ws.grid6;
    AmountTexts texts;
    RunningTotals running;
    // Starts from the totals already in the workspace, so amounts stored there earlier are carried
    // on.
    running.charges = amountOf(totals.TotalCharges);
    running.credits = amountOf(totals.TotalCredits);
    // The balance the page ends and the TOTAL line show: the last listed row's, cut to the
    // cent, made only when shown.
    int lastListed = -1;
    // The balance isn't summed here: it is the last row's own balance cell. Before a row is listed
    // the stored balance stays as it was.
    auto storeBalance = [&] {
        if (lastListed >= 0) {
            totals.Balance = normalizedBalance(grid6, lastListed);
        }
    };
    // The totals go first, because the sub-total and the forwarded balance are printed from the
    // workspace texts.
    auto pageEnd = [&] {
        running.store(totals);
        storeBalance();
        WritePageEnd(ws, request, lines);
    };
    for (int r = 0; r < grid6.rows(); ++r) {
        if (page.PageLines > 69) {
            pageEnd();
        } else {
            page.DetailCount = static_cast<qint16>(page.DetailCount + 1);
            // Puts a blank line between groups of five: a count going from 5 to 6 gives 6 % 5 ==
            // 1. The first row of a page also gives 1 and is left out.
            if (page.DetailCount % 5 == 1 && page.DetailCount != 1) {
                lines.WriteSoaLine(blankText(Width));
                page.PageLines = static_cast<qint16>(page.PageLines + 1);
                page.TotalLines += 1;
            }
        }
        // Checked again because the blank line may have taken the last place: at 69 lines it makes
        // 70, and the row must open the next page.
        if (page.PageLines > 69) {
            pageEnd();
        }
        lines.WriteSoaLine(detailLine(grid6, r, texts));
        page.PageLines = static_cast<qint16>(page.PageLines + 1);
        page.TotalLines += 1;

        running.add(grid6, r);
        lastListed = r;
    }
    // Needed after the loop as well, since rows listed after the last page end haven't reached the
    // workspace yet.
    running.store(totals);
    storeBalance();

    progress.setVisible(false);
    // Fills the last page to 70 lines, so the closing rule and total stand at its foot, where
    // other pages have their sub-total. With 40 lines used, 30 blanks are written. An outpatient's
    // total follows the last row directly.
    if (!request.IsOutpatient) {
        for (int i = page.PageLines; i < 70; ++i) {
            lines.WriteSoaLine(blankText(Width));
        }
    }
    page.PageNo = static_cast<qint16>(page.PageNo + 1);
    lines.WriteSoaLine(rule(Width));
    // 75 blanks and the 30-character label reach column 105, so the total stands in the balance
    // column.
    lines.WriteSoaLine(LineBuilder()
                           .blanks(75)
                           .add(u"TOTAL DUE TO HOSPITAL ======> "_s)
                           .right(masked(totals.Balance, AmountMask), 10)
                           .finish(Width));
}

} // namespace tavorin
