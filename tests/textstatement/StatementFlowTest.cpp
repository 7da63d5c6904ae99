// Whole statements of fixture admissions in a real embedded billing database: every flow of
// the output choice, compared line for line with the expected files under golden/.
#include "StatementDatabase.h"

#include "textstatement/DetailedListing.h"
#include "textstatement/LineStore.h"
#include "textstatement/StatementSummary.h"
#include "textstatement/StatementTotals.h"
#include "textstatement/TextStatement.h"
#include "values/ComponentError.h"

using namespace Qt::StringLiterals;

using namespace tavorin;
using namespace tavorin::testing;

namespace {

const QString ByDate = u"Statement of Accounts Sorted By Date"_s;
const QString Templates = u"/opt/tavorin/templates"_s;

QString templatePath(const char* name) {
    return Templates + QLatin1Char('/') + QLatin1String(name);
}

// Compares line by line so a failure names the first line that differs.
void expectLines(const QStringList& actual, const QString& goldenName) {
    const QStringList expected = readLines(sourceFile(u"golden/"_s + goldenName));
    ASSERT_FALSE(expected.isEmpty()) << "missing golden file " << goldenName.toStdString();
    for (int i = 0; i < std::min(actual.size(), expected.size()); ++i) {
        ASSERT_EQ(actual[i], expected[i])
            << goldenName.toStdString() << " line " << i + 1 << "\n got ["
            << actual[i].toStdString() << "]\nwant [" << expected[i].toStdString() << "]";
    }
    EXPECT_EQ(actual.size(), expected.size()) << goldenName.toStdString();
}

class StatementFlow : public StatementDatabase {
protected:
    void SetUp() override {
        StatementDatabase::SetUp();
        // The base SetUp() has already reloaded the settings, but before this variable was set, so
        // a second reload is needed to pick it up.
        qputenv("TAVORIN_TEMPLATEDIR", Templates.toUtf8());
        Settings::reload();
    }
    void TearDown() override {
        // The environment belongs to the whole process: left set, the variable would still be
        // there when the next fixture reloads its settings.
        qunsetenv("TAVORIN_TEMPLATEDIR");
        StatementDatabase::TearDown();
    }

    // Builds with a fresh window workspace and checks that the request ended cleanly.
    RecordingOutput build(StatementWorkspace& ws) {
        RecordingOutput out(dir);
        RecordingProgress progress;
        BuildTextStatement(requestOf(context()), ws, progress, out);
        return out;
    }
    void expectEnded(const StatementWorkspace& ws, const RecordingOutput& out) {
        EXPECT_EQ(out.ended, 1);
        EXPECT_FALSE(context().OutputToPrinter);
        EXPECT_FALSE(context().SummaryOnly);
        EXPECT_FALSE(context().DetailedOnly);
        EXPECT_EQ(ws.pageState.PageNo, 0);
        EXPECT_EQ(ws.pageState.PageLines, 0);
        EXPECT_EQ(ws.pageState.DetailCount, 0);
        EXPECT_EQ(ws.pageState.PageLength, 72);
    }
};

} // namespace

TEST_F(StatementFlow, DetailedOnlyListingOverThreePages) {
    loadFixture(u"listing"_s);
    connect();
    request(u"A1"_s, u"H1"_s);
    context().DetailedOnly = true;
    StatementWorkspace ws;
    RecordingOutput out = build(ws);
    ASSERT_EQ(out.calls.size(), 1);
    EXPECT_EQ(out.calls[0].path, templatePath("textonlyprototype2.rpt"));
    EXPECT_EQ(out.calls[0].parameters, QVariantList{u"CLERK1"_s});
    EXPECT_EQ(out.calls[0].caption, ByDate);
    EXPECT_FALSE(out.calls[0].showGroupTree);
    EXPECT_FALSE(out.calls[0].directToPrinter);
    expectLines(out.calls[0].lines, u"listing.txt"_s);
    // Three pages of 72 lines: the printed pages and the stored lines agree.
    EXPECT_EQ(out.calls[0].lines.size(), 3 * 72);
    expectEnded(ws, out);
}

TEST_F(StatementFlow, SummaryOnlyStatements) {
    struct Case {
        const char* fixture;
        const char* admission;
        const char* hospitalNumber;
        const char* golden;
    } cases[] = {
        // groups (laboratory sections, names differing in case, a credit-only group, room
        // days with a room credit), deposit and payment, every deduction kind, a Medicare
        // payment after the LESS lines, fees of one doctor under two descriptions
        {"summary", "A2", "H2", "summary.txt"},
        // deductions above the charges: the last deduction line carries the total, no
        // deposit or payment, the patient claims
        {"medicare_claim", "A4", "H4", "medicare_claim.txt"},
        // Medicare payment and refund without deposit or payment: the LESS: forms
        {"medicare_refund", "A5", "H5", "medicare_refund.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        // All three admissions are put into the one database before the first build, so each
        // statement also shows that it picks up the rows of its own admission and none of the
        // others'.
        loadFixture(QString::fromLatin1(c.fixture));
    }
    connect();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        request(QString::fromLatin1(c.admission), QString::fromLatin1(c.hospitalNumber));
        // Needed on every pass: the build of the pass before has cleared the flag, and without it
        // the next statement would be a full one.
        context().SummaryOnly = true;
        StatementWorkspace ws;
        RecordingOutput out = build(ws);
        ASSERT_EQ(out.calls.size(), 1);
        EXPECT_EQ(out.calls[0].path, templatePath("textonlyprototype4.rpt"));
        EXPECT_EQ(out.calls[0].caption, ByDate);
        EXPECT_FALSE(out.calls[0].directToPrinter);
        expectLines(out.calls[0].lines, QString::fromLatin1(c.golden));
        expectEnded(ws, out);
    }
}

TEST_F(StatementFlow, OutpatientFlagLeavesOutThePaddingAndTheSummaryHeader) {
    loadFixture(u"full"_s);
    connect();
    request(u"A3"_s, u"H3"_s);
    context().IsOutpatient = true;
    StatementWorkspace ws;
    RecordingOutput out = build(ws);
    ASSERT_EQ(out.calls.size(), 1);
    expectLines(out.calls[0].lines, u"full_outpatient_flag.txt"_s);
    // A text statement request neither sets nor clears the flag.
    EXPECT_TRUE(context().IsOutpatient);
}

TEST_F(StatementFlow, FullStatementToScreenIsOneViewer) {
    loadFixture(u"full"_s);
    connect();
    request(u"A3"_s, u"H3"_s);
    StatementWorkspace ws;
    RecordingOutput out = build(ws);
    ASSERT_EQ(out.calls.size(), 1);
    EXPECT_EQ(out.calls[0].path, templatePath("textonlyprototype2.rpt"));
    EXPECT_FALSE(out.calls[0].directToPrinter);
    EXPECT_EQ(out.calls[0].part, QString()) << "the whole statement has no part name";
    expectLines(out.calls[0].lines, u"full_screen.txt"_s);
    expectEnded(ws, out);
}

// A front-end may set another admission or clerk on the shared record while a statement is
// being made: the build goes on with the request it was given, from the search to the
// stored lines and the report's logon.
TEST_F(StatementFlow, TheBuildFollowsItsOwnRequestNotTheSharedRecord) {
    loadFixture(u"full"_s);
    connect();
    request(u"A3"_s, u"H3"_s);
    StatementRequest asked = requestOf(context());
    asked.UserId = u"CLERK2"_s;
    context().AdmissionNumber = u"NO-SUCH"_s;
    context().HospitalNumber = u"NO-SUCH"_s;
    context().UserId = u"CLERK1"_s;
    StatementWorkspace ws;
    RecordingOutput out(dir);
    RecordingProgress progress;
    BuildTextStatement(asked, ws, progress, out);
    ASSERT_EQ(out.calls.size(), 1);
    EXPECT_EQ(out.calls[0].parameters, QVariantList{u"CLERK2"_s});
    expectLines(out.calls[0].lines, u"full_screen.txt"_s);
    EXPECT_EQ(storedLines(dir, u"CLERK2"_s), out.calls[0].lines);
    EXPECT_TRUE(storedLines(dir, u"CLERK1"_s).isEmpty());
    // The print job and the PDF are named after the admission that was asked for.
    EXPECT_EQ(out.calls[0].kind, u"SOA"_s);
    EXPECT_EQ(out.calls[0].admission, u"A3"_s);
}

TEST_F(StatementFlow, FullStatementToPrinterIsTwoPrintJobsWithTheStoreResetBetween) {
    loadFixture(u"full"_s);
    connect();
    request(u"A3"_s, u"H3"_s);
    context().OutputToPrinter = true;
    StatementWorkspace ws;
    RecordingOutput out = build(ws);
    ASSERT_EQ(out.calls.size(), 2);
    EXPECT_EQ(out.calls[0].path, templatePath("textonlyprototype2.rpt"));
    EXPECT_EQ(out.calls[1].path, templatePath("textonlyprototype4.rpt"));
    for (const auto& call : out.calls) {
        EXPECT_EQ(call.caption, ByDate);
        EXPECT_TRUE(call.directToPrinter);
    }
    // Two jobs of one statement, named apart in the printer's queue.
    EXPECT_EQ(out.calls[0].part, u"detailed"_s);
    EXPECT_EQ(out.calls[1].part, u"summary"_s);
    expectLines(out.calls[0].lines, u"full_printer_1.txt"_s);
    expectLines(out.calls[1].lines, u"full_printer_2.txt"_s);
    expectEnded(ws, out);
    // The second job's lines are numbered from 2 again.
    QList<int> numbers;
    storedLines(dir, u"CLERK1"_s, &numbers);
    ASSERT_FALSE(numbers.isEmpty());
    EXPECT_EQ(numbers.first(), 2);
    EXPECT_EQ(numbers.last(), numbers.size() + 1);
}

TEST_F(StatementFlow, DepartmentStatementEndsAfterTheListingWithItsCaption) {
    loadFixture(u"full"_s);
    connect();
    request(u"A3"_s, u"H3"_s);
    context().SortingType = u"4"_s;
    context().DepartmentName = u" radiology "_s;
    context().DetailedOnly = false;
    StatementWorkspace ws;
    RecordingOutput out = build(ws);
    ASSERT_EQ(out.calls.size(), 1);
    EXPECT_EQ(out.calls[0].caption, u"RADIOLOGY Transactions"_s);
    EXPECT_EQ(out.calls[0].part, u"RADIOLOGY Transactions"_s);
    EXPECT_EQ(out.calls[0].path, templatePath("textonlyprototype2.rpt"));
    EXPECT_FALSE(out.calls[0].directToPrinter);
    // One page: the header, the one X-ray row, the padding, the rule and the TOTAL line.
    const QStringList lines = out.calls[0].lines;
    ASSERT_EQ(lines.size(), 72);
    EXPECT_TRUE(lines[14].contains(u"CHEST X-RAY PA"_s));
    EXPECT_TRUE(lines[15].trimmed().isEmpty());
    EXPECT_TRUE(
        lines[71].startsWith(QString(75, QLatin1Char(' ')) + u"TOTAL DUE TO HOSPITAL ======>"_s));
    EXPECT_TRUE(lines[71].contains(u"    800.00"_s));
    EXPECT_TRUE(ws.Grid1.rows() == 0);
    expectEnded(ws, out);
}

TEST_F(StatementFlow, OutpatientNumberTemplates) {
    runSqlScript(
        dir, u"Billing"_s,
        u"INSERT INTO tbPatient(IdNum, HospNum, AdmissionKind, PatientName, AdmDate, AdmTime) "
        u"VALUES ('000123B', 'H9', 2, 'SANTOS, ANA', '2026-12-20', '14:00:00');"
        u"INSERT INTO tbTransactions(IdNum, TransDate, TransTime, RevenueID, ItemDesc, "
        u"Quantity, Amount, DrCr, RefNum) VALUES ('000123B', '2026-12-20', '14:10:00', 'LB', "
        u"'CBC', 1, 350, 'D', 'LB-1');"_s);
    connect();
    struct Case {
        bool detailedOnly, toPrinter;
        const char* templateName;
        bool withSummary;
    } cases[] = {
        // the listing alone goes to the outpatient template and ends after the TOTAL line
        {true, true, "textonlyprototype3.rpt", false},
        // a full statement to the screen makes no outpatient test
        {false, false, "textonlyprototype2.rpt", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.templateName);
        request(u"000123B"_s, u"H9"_s);
        context().DetailedOnly = c.detailedOnly;
        context().OutputToPrinter = c.toPrinter;
        StatementWorkspace ws;
        RecordingOutput out = build(ws);
        ASSERT_EQ(out.calls.size(), 1);
        EXPECT_EQ(out.calls[0].path, templatePath(c.templateName));
        EXPECT_EQ(out.calls[0].directToPrinter, c.toPrinter);
        const QStringList& lines = out.calls[0].lines;
        ASSERT_GE(lines.size(), 72);
        EXPECT_TRUE(lines[71].contains(u"TOTAL DUE TO HOSPITAL"_s));
        EXPECT_TRUE(lines[71].contains(u"350.00"_s));
        EXPECT_EQ(lines.size() > 72, c.withSummary);
        if (c.withSummary) {
            EXPECT_EQ(lines.last(), u"__________________"_s);
        }
        expectEnded(ws, out);
    }
}

TEST_F(StatementFlow, SummaryOnlyToPrinterPrintsTheSummaryTemplate) {
    loadFixture(u"summary"_s);
    connect();
    request(u"A2"_s, u"H2"_s);
    context().SummaryOnly = true;
    context().OutputToPrinter = true;
    StatementWorkspace ws;
    RecordingOutput out = build(ws);
    ASSERT_EQ(out.calls.size(), 1);
    EXPECT_EQ(out.calls[0].path, templatePath("textonlyprototype4.rpt"));
    EXPECT_TRUE(out.calls[0].directToPrinter);
    expectLines(out.calls[0].lines, u"summary.txt"_s);
}

TEST_F(StatementFlow, UnsupportedSortingTypeStopsWithAClearError) {
    loadFixture(u"full"_s);
    connect();
    request(u"A3"_s, u"H3"_s);
    for (const char* type : {"2", "", "01"}) {
        context().SortingType = QString::fromLatin1(type);
        StatementWorkspace ws;
        RecordingOutput out(dir);
        NullProgress progress;
        try {
            BuildTextStatement(requestOf(context()), ws, progress, out);
            ADD_FAILURE() << "sorting type '" << type << "' was accepted";
        } catch (const ComponentError& e) {
            EXPECT_EQ(e.description(),
                      u"Sorting type %1 is not supported"_s.arg(QLatin1String(type)));
        }
        EXPECT_TRUE(out.calls.isEmpty());
    }
}

// After a real patient, an admission the database does not know is an error naming it:
// no page under its number with the earlier patient's name, and the user's stored lines
// are still the earlier statement's.
TEST_F(StatementFlow, AnUnknownAdmissionAfterARealOneIsAnErrorAndWritesNothing) {
    loadFixture(u"full"_s);
    connect();
    request(u"A3"_s, u"H3"_s);
    StatementWorkspace ws;
    const QStringList earlier = build(ws).calls.value(0).lines;
    ASSERT_FALSE(earlier.isEmpty());
    for (const char* unknown : {"A999999", "a3", "A3 "}) {
        request(QString::fromLatin1(unknown), u"H3"_s);
        RecordingOutput out(dir);
        NullProgress progress;
        try {
            BuildTextStatement(requestOf(context()), ws, progress, out);
            ADD_FAILURE() << "admission " << unknown << " was built";
        } catch (const ComponentError& e) {
            EXPECT_EQ(e.number(), 3021);
            EXPECT_TRUE(
                e.description().contains(u"No admission %1 in"_s.arg(QString::fromLatin1(unknown))))
                << e.description().toStdString();
        }
        EXPECT_TRUE(out.calls.isEmpty());
        EXPECT_EQ(storedLines(dir, context().UserId), earlier);
    }
}

// An amount no figure of the statement can show exactly ends the build with an error
// naming it, on the summary-only statement (the pay line) as on the full one (the listing),
// instead of "PLEASE PAY THIS AMOUNT 3.00".
TEST_F(StatementFlow, AnAmountTheFiguresCannotShowIsAnErrorNamingIt) {
    loadFixture(u"full"_s);
    runSqlScript(dir, u"Billing"_s,
                 u"INSERT INTO tbTransactions(IdNum, TransDate, TransTime, RevenueID, "
                 u"ItemID, ItemDesc, Quantity, Amount, DrCr, RefNum, RoomID, UserID) VALUES "
                 u"('A3', '2026-12-02', '09:30:00', 'PH', 'P1', 'CEFTRIAXONE 1G', 1, "
                 u"3000000000000000.0, 'D', 'R-09:30', '301', 'NURSE1');"_s);
    connect();
    for (const bool summaryOnly : {true, false}) {
        request(u"A3"_s, u"H3"_s);
        context().SummaryOnly = summaryOnly;
        StatementWorkspace ws;
        RecordingOutput out(dir);
        NullProgress progress;
        try {
            BuildTextStatement(requestOf(context()), ws, progress, out);
            ADD_FAILURE() << "the amount was printed";
        } catch (const ComponentError& e) {
            EXPECT_EQ(e.number(), ComponentError::Overflow);
            EXPECT_TRUE(e.description().contains(u"cannot be printed exactly"_s))
                << e.description().toStdString();
            // The amount, or a sum it is part of, as the statement holds it.
            const QString named =
                e.description().section(u"The amount "_s, 1).section(u" cannot"_s, 0, 0);
            EXPECT_GE(named.toDouble(), 3e15) << e.description().toStdString();
            EXPECT_LT(named.toDouble(), 3.1e15) << e.description().toStdString();
        }
        EXPECT_TRUE(out.calls.isEmpty());
    }
}

TEST_F(StatementFlow, TwoRequestsInARowStartFromCleanTables) {
    loadFixture(u"full"_s);
    connect();
    request(u"A3"_s, u"H3"_s);
    StatementWorkspace ws;
    build(ws);
    RecordingOutput second = build(ws);
    ASSERT_EQ(second.calls.size(), 1);
    expectLines(second.calls[0].lines, u"full_screen.txt"_s);
}

TEST_F(StatementFlow, SummaryChargeLineOnAFullPageGoesUnderANewHeader) {
    // 65 charge groups: the header leaves the page at 10 lines, so the 61st group finds 70
    // lines on the page and is written under the header of page 2.
    QString revenue, transactions;
    for (int i = 0; i < 65; ++i) {
        const QString code = u"Z%1"_s.arg(i, 2, 10, QLatin1Char('0'));
        revenue += u"INSERT INTO tbRevenueCode(RevenueID, RevenueName, RevenueDrcr, "
                   u"DepartmentName) VALUES ('%1', 'GROUP %1', 'D', 'X');"_s.arg(code);
        transactions += u"INSERT INTO tbTransactions(IdNum, TransDate, TransTime, "
                        u"RevenueID, Quantity, Amount, DrCr, RefNum) VALUES ('A6', "
                        u"'2026-12-02', '09:00:00', '%1', 1, 100.5, 'D', 'R');"_s.arg(code);
    }
    runSqlScript(dir, u"Build_file"_s, revenue);
    runSqlScript(dir, u"Billing"_s,
                 u"INSERT INTO tbPatient(IdNum, HospNum, AdmissionKind, PatientName, AdmDate, "
                 u"AdmTime) VALUES ('A6', 'H6', 1, 'REYES, ANA', '2026-12-01', '08:00:00');"_s +
                     transactions);
    connect();
    request(u"A6"_s, u"H6"_s);
    context().SummaryOnly = true;
    StatementWorkspace ws;
    RecordingOutput out = build(ws);
    ASSERT_EQ(out.calls.size(), 1);
    const QStringList lines = out.calls[0].lines;
    ASSERT_GT(lines.size(), 95);
    EXPECT_TRUE(lines[0].contains(u" PAGE NO:  1"_s));
    EXPECT_TRUE(lines[74].startsWith(u"GROUP Z59...."_s));
    EXPECT_TRUE(lines[75].contains(u" PAGE NO:  2"_s));
    EXPECT_TRUE(lines[88].contains(u"* * * S U M M A R Y * * *"_s));
    EXPECT_TRUE(lines[90].startsWith(u"GROUP Z60...."_s));
    EXPECT_TRUE(lines[94].startsWith(u"GROUP Z64...."_s));
    // Charges only: the underline and no GROSS line; the group on the new page is counted.
    EXPECT_EQ(lines[95], QString(63, QLatin1Char(' ')) + QString(14, QLatin1Char('-')));
    EXPECT_EQ(lines[96], QString(23, QLatin1Char(' ')) +
                             u"PLEASE PAY THIS AMOUNT===============>        6,532.50"_s);
}

TEST_F(StatementFlow, BlankLineThatFillsThePageClosesItBeforeTheDetailLine) {
    connect();
    LineStore store(requestOf(context()));
    store.ResetSoaLines();
    StatementWorkspace ws;
    ws.grid6.setCols(15);
    ws.grid6.appendRow({"12/02/2026", "R1", "", "", "PH", "", "PARACETAMOL", " 1", "10.00", "D",
                        "10", "0", " 510", "PHARMACY", "D"});
    ws.listingTotals = {u"500.00"_s, u"500.00"_s, u"0.00"_s};
    ws.pageState.PageNo = 1;
    ws.pageState.PageLines = 69; // a sixth detail line is due on a page of 69 lines
    ws.pageState.DetailCount = 5;
    RecordingProgress progress;
    WriteDetailedListing(ws, requestOf(context()), store, progress);
    store.CommitSoaLines();
    const QStringList lines = storedLines(dir, context().UserId);
    ASSERT_EQ(lines.size(), 1 + 2 + 12 + 1 + 57 + 2);
    EXPECT_EQ(lines[0], QString(120, QLatin1Char(' ')));
    EXPECT_EQ(lines[1], QString(118, QLatin1Char('=')) + u"  "_s);
    EXPECT_TRUE(lines[2].contains(u"SUB-TOTAL =====>     500.00"_s));
    EXPECT_TRUE(lines[3].contains(u" PAGE NO:  2"_s));
    EXPECT_TRUE(lines[13].contains(u"BALANCE FORWARDED"_s));
    EXPECT_TRUE(lines[13].endsWith(u"500.00    "_s));
    EXPECT_TRUE(lines[15].startsWith(u" 12/02/2026 PH R1"_s));
    EXPECT_EQ(ws.listingTotals.TotalCharges, u"510.00"_s);
    EXPECT_EQ(ws.listingTotals.Balance, u"510.00"_s);
    EXPECT_EQ(ws.pageState.PageNo, 3);
    EXPECT_EQ(ws.pageState.DetailCount, 1);
    EXPECT_FALSE(progress.isVisible());
}

TEST_F(StatementFlow, DepartmentStatementTakesPrecedenceOverDetailedOnly) {
    loadFixture(u"full"_s);
    connect();
    struct Case {
        bool detailedOnly, toPrinter;
    } cases[] = {{true, false}, {true, true}, {false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "detailed only " << c.detailedOnly << ", printer " << c.toPrinter);
        request(u"A3"_s, u"H3"_s);
        context().SortingType = u"4"_s;
        context().DepartmentName = u"Pharmacy"_s;
        context().DetailedOnly = c.detailedOnly;
        context().OutputToPrinter = c.toPrinter;
        StatementWorkspace ws;
        RecordingOutput out = build(ws);
        // One output after the listing, with the department caption, printed when asked.
        ASSERT_EQ(out.calls.size(), 1);
        EXPECT_EQ(out.calls[0].caption, u"PHARMACY Transactions"_s);
        EXPECT_EQ(out.calls[0].path, templatePath("textonlyprototype2.rpt"));
        EXPECT_EQ(out.calls[0].directToPrinter, c.toPrinter);
        const QStringList& lines = out.calls[0].lines;
        ASSERT_EQ(lines.size(), 72);
        EXPECT_TRUE(lines[14].contains(u"CEFTRIAXONE 1G"_s));
        EXPECT_TRUE(lines[71].contains(u"TOTAL DUE TO HOSPITAL ======>   1,250.00"_s));
        expectEnded(ws, out);
    }
}

TEST_F(StatementFlow, SummaryOnlyDepartmentStatementWritesTheSummaryOfNoRows) {
    // The department procedure fills the listing table only, so the summary has no charge,
    // credit or fee: its header, a pay line of 0.00 and the footer.
    loadFixture(u"full"_s);
    connect();
    request(u"A3"_s, u"H3"_s);
    context().SortingType = u"4"_s;
    context().DepartmentName = u"PHARMACY"_s;
    context().SummaryOnly = true;
    StatementWorkspace ws;
    RecordingOutput out = build(ws);
    ASSERT_EQ(out.calls.size(), 1);
    EXPECT_EQ(out.calls[0].path, templatePath("textonlyprototype4.rpt"));
    EXPECT_EQ(out.calls[0].caption, ByDate);
    const QStringList& lines = out.calls[0].lines;
    ASSERT_EQ(lines.size(), 15 + 2 + 6 + 4);
    EXPECT_TRUE(lines[0].contains(u" PAGE NO:  1"_s));
    EXPECT_EQ(lines[13], QString(28, QLatin1Char(' ')) + u"* * * S U M M A R Y * * * "_s +
                             QString(26, QLatin1Char(' ')));
    EXPECT_EQ(lines[15], QString(23, QLatin1Char(' ')) + u"PLEASE PAY THIS AMOUNT"_s +
                             QString(15, QLatin1Char('=')) + u">  "_s +
                             QString(10, QLatin1Char(' ')) + u"0.00"_s);
    EXPECT_EQ(lines[16], QString(63, QLatin1Char(' ')) + QString(14, QLatin1Char('=')));
    EXPECT_EQ(lines[17], QString(80, QLatin1Char(' ')));
    EXPECT_EQ(lines.last(), u"__________________"_s);
    EXPECT_EQ(ws.Grid1.rows(), 0);
    expectEnded(ws, out);
}

TEST_F(StatementFlow, MedicareBlockLinesByDeductionKindAndWhatFollows) {
    connect();
    // A line of the block put together by position: the label dotted to 36, the amount
    // ending in column 58 and, on the last deduction line, the total ending in column 77.
    auto deduction = [](const char* label, const char* amount, const char* total = nullptr) {
        QString line = QString::fromLatin1(label).leftJustified(36, QLatin1Char('.'));
        line += QString::fromLatin1(amount).rightJustified(58 - 36);
        if (total) {
            line += QString::fromLatin1(total).rightJustified(77 - 58);
        }
        return line;
    };
    struct Case {
        const char* name;
        double room, drugs, xray, orr, payment, refund, deposit;
        QStringList block; // the lines between SUB-TOTAL and the rule under the block
    } cases[] = {
        {"room alone: the total without parentheses",
         -2000,
         0,
         0,
         0,
         0,
         0,
         0,
         {deduction("MEDICARE ROOM", "(2,000.00)", "2,000.00")}},
        {"drugs last after room: the total on the drugs line",
         -2000,
         -500.5,
         0,
         0,
         0,
         0,
         0,
         {deduction("MEDICARE ROOM", "(2,000.00)"),
          deduction("MEDICARE DRUGS", "(500.50)", "2,500.50")}},
        {"x-ray last: the total in parentheses",
         0,
         0,
         -100,
         0,
         0,
         0,
         0,
         {deduction("MEDICARE XRAY/LAB/OTHERS", "(100.00)", "(100.00)")}},
        {"operating room last: the total in parentheses",
         -300,
         0,
         0,
         -800,
         0,
         0,
         0,
         {deduction("MEDICARE ROOM", "(300.00)"),
          deduction("MEDICARE OR", "(800.00)", "(1,100.00)")}},
        {"a refund after the deductions: no total on them; after a deposit, no LESS:",
         -400,
         0,
         0,
         0,
         300,
         -50,
         100,
         {deduction("MEDICARE ROOM", "(400.00)"),
          u"MEDICARE PAYMENT"_s.leftJustified(49) + QString(5, QLatin1Char(' ')) +
              u"(300.00)"_s.rightJustified(11),
          u"MEDICARE REFUND"_s.leftJustified(49) + QString(5, QLatin1Char(' ')) +
              u"50.00"_s.rightJustified(11) + QString(3, QLatin1Char(' ')) +
              u"150.00"_s.rightJustified(13) + QString(2, QLatin1Char(' ')) +
              u"550.00"_s.rightJustified(13)}},
    };
    const QString rule = QString(44, QLatin1Char(' ')) + QString(14, QLatin1Char('-')) +
                         QString(5, QLatin1Char(' ')) + QString(14, QLatin1Char('-'));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LineStore store(requestOf(context()));
        store.ResetSoaLines();
        StatementWorkspace ws;
        ResetSummaryTables(ws);
        SummaryTotals& t = ws.summaryTotals;
        t.Gross = 5000;
        t.Deposit = c.deposit;
        t.MedicareRoom = c.room;
        t.MedicareDrugs = c.drugs;
        t.MedicareXrayLab = c.xray;
        t.MedicareOr = c.orr;
        t.MedicareDeductions = c.room + c.drugs + c.xray + c.orr;
        t.MedicarePayment = c.payment;
        t.MedicareRefund = c.refund;
        t.HasMedicare = true;
        RecordingProgress progress;
        writeSummaryTotals(ws, store, progress);
        store.CommitSoaLines();
        const QStringList lines = storedLines(dir, context().UserId);
        const qsizetype start = lines.indexOf(u"  SUB-TOTAL"_s);
        const qsizetype end = lines.indexOf(rule);
        ASSERT_GE(start, 0);
        ASSERT_GT(end, start);
        EXPECT_EQ(lines.mid(start + 1, end - start - 1), c.block);
    }
}
