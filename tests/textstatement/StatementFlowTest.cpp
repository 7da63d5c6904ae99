// Whole statements of fixture admissions in a real embedded billing database: every flow of
// the output choice, compared line for line with the expected files under golden/.
#include "StatementDatabase.h"

#include "textstatement/DetailedListing.h"
#include "textstatement/LineStore.h"
#include "textstatement/StatementSummary.h"
#include "textstatement/StatementTotals.h"
#include "textstatement/TextStatement.h"
#include "values/ComponentError.h"

using namespace tavorin;
using namespace tavorin::testing;

namespace {

const QString ByDate = QStringLiteral("Statement of Accounts Sorted By Date");
const QString Templates = QStringLiteral("/opt/tavorin/templates");

QString templatePath(const char* name) {
    return Templates + QLatin1Char('/') + QLatin1String(name);
}

// Compares line by line so a failure names the first line that differs.
void expectLines(const QStringList& actual, const QString& goldenName) {
    const QStringList expected = readLines(sourceFile(QStringLiteral("golden/") + goldenName));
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
        qputenv("TAVORIN_TEMPLATEDIR", Templates.toUtf8());
        Settings::reload();
    }
    void TearDown() override {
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
    loadFixture(QStringLiteral("listing"));
    connect();
    request(QStringLiteral("A1"), QStringLiteral("H1"));
    context().DetailedOnly = true;
    StatementWorkspace ws;
    RecordingOutput out = build(ws);
    ASSERT_EQ(out.calls.size(), 1);
    EXPECT_EQ(out.calls[0].path, templatePath("textonlyprototype2.rpt"));
    EXPECT_EQ(out.calls[0].parameters, QVariantList{QStringLiteral("CLERK1")});
    EXPECT_EQ(out.calls[0].caption, ByDate);
    EXPECT_FALSE(out.calls[0].showGroupTree);
    EXPECT_FALSE(out.calls[0].directToPrinter);
    expectLines(out.calls[0].lines, QStringLiteral("listing.txt"));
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
        loadFixture(QString::fromLatin1(c.fixture));
    }
    connect();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        request(QString::fromLatin1(c.admission), QString::fromLatin1(c.hospitalNumber));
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
    loadFixture(QStringLiteral("full"));
    connect();
    request(QStringLiteral("A3"), QStringLiteral("H3"));
    context().IsOutpatient = true;
    StatementWorkspace ws;
    RecordingOutput out = build(ws);
    ASSERT_EQ(out.calls.size(), 1);
    expectLines(out.calls[0].lines, QStringLiteral("full_outpatient_flag.txt"));
    // A text statement request neither sets nor clears the flag.
    EXPECT_TRUE(context().IsOutpatient);
}

TEST_F(StatementFlow, FullStatementToScreenIsOneViewer) {
    loadFixture(QStringLiteral("full"));
    connect();
    request(QStringLiteral("A3"), QStringLiteral("H3"));
    StatementWorkspace ws;
    RecordingOutput out = build(ws);
    ASSERT_EQ(out.calls.size(), 1);
    EXPECT_EQ(out.calls[0].path, templatePath("textonlyprototype2.rpt"));
    EXPECT_FALSE(out.calls[0].directToPrinter);
    EXPECT_EQ(out.calls[0].part, QString()) << "the whole statement has no part name";
    expectLines(out.calls[0].lines, QStringLiteral("full_screen.txt"));
    expectEnded(ws, out);
}

// A front-end may set another admission or clerk on the shared record while a statement is
// being made: the build goes on with the request it was given, from the search to the
// stored lines and the report's logon.
TEST_F(StatementFlow, TheBuildFollowsItsOwnRequestNotTheSharedRecord) {
    loadFixture(QStringLiteral("full"));
    connect();
    request(QStringLiteral("A3"), QStringLiteral("H3"));
    StatementRequest asked = requestOf(context());
    asked.UserId = QStringLiteral("CLERK2");
    context().AdmissionNumber = QStringLiteral("NO-SUCH");
    context().HospitalNumber = QStringLiteral("NO-SUCH");
    context().UserId = QStringLiteral("CLERK1");
    StatementWorkspace ws;
    RecordingOutput out(dir);
    RecordingProgress progress;
    BuildTextStatement(asked, ws, progress, out);
    ASSERT_EQ(out.calls.size(), 1);
    EXPECT_EQ(out.calls[0].parameters, QVariantList{QStringLiteral("CLERK2")});
    expectLines(out.calls[0].lines, QStringLiteral("full_screen.txt"));
    EXPECT_EQ(storedLines(dir, QStringLiteral("CLERK2")), out.calls[0].lines);
    EXPECT_TRUE(storedLines(dir, QStringLiteral("CLERK1")).isEmpty());
    // The print job and the PDF are named after the admission that was asked for.
    EXPECT_EQ(out.calls[0].kind, QStringLiteral("SOA"));
    EXPECT_EQ(out.calls[0].admission, QStringLiteral("A3"));
}

TEST_F(StatementFlow, FullStatementToPrinterIsTwoPrintJobsWithTheStoreResetBetween) {
    loadFixture(QStringLiteral("full"));
    connect();
    request(QStringLiteral("A3"), QStringLiteral("H3"));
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
    EXPECT_EQ(out.calls[0].part, QStringLiteral("detailed"));
    EXPECT_EQ(out.calls[1].part, QStringLiteral("summary"));
    expectLines(out.calls[0].lines, QStringLiteral("full_printer_1.txt"));
    expectLines(out.calls[1].lines, QStringLiteral("full_printer_2.txt"));
    expectEnded(ws, out);
    // The second job's lines are numbered from 2 again.
    QList<int> numbers;
    storedLines(dir, QStringLiteral("CLERK1"), &numbers);
    ASSERT_FALSE(numbers.isEmpty());
    EXPECT_EQ(numbers.first(), 2);
    EXPECT_EQ(numbers.last(), numbers.size() + 1);
}

TEST_F(StatementFlow, DepartmentStatementEndsAfterTheListingWithItsCaption) {
    loadFixture(QStringLiteral("full"));
    connect();
    request(QStringLiteral("A3"), QStringLiteral("H3"));
    context().SortingType = QStringLiteral("4");
    context().DepartmentName = QStringLiteral(" radiology ");
    context().DetailedOnly = false;
    StatementWorkspace ws;
    RecordingOutput out = build(ws);
    ASSERT_EQ(out.calls.size(), 1);
    EXPECT_EQ(out.calls[0].caption, QStringLiteral("RADIOLOGY Transactions"));
    EXPECT_EQ(out.calls[0].part, QStringLiteral("RADIOLOGY Transactions"));
    EXPECT_EQ(out.calls[0].path, templatePath("textonlyprototype2.rpt"));
    EXPECT_FALSE(out.calls[0].directToPrinter);
    // One page: the header, the one X-ray row, the padding, the rule and the TOTAL line.
    const QStringList lines = out.calls[0].lines;
    ASSERT_EQ(lines.size(), 72);
    EXPECT_TRUE(lines[14].contains(QStringLiteral("CHEST X-RAY PA")));
    EXPECT_TRUE(lines[15].trimmed().isEmpty());
    EXPECT_TRUE(lines[71].startsWith(QString(75, QLatin1Char(' ')) +
                                     QStringLiteral("TOTAL DUE TO HOSPITAL ======>")));
    EXPECT_TRUE(lines[71].contains(QStringLiteral("    800.00")));
    EXPECT_TRUE(ws.Grid1.rows() == 0);
    expectEnded(ws, out);
}

TEST_F(StatementFlow, OutpatientNumberTemplates) {
    runSqlScript(
        dir, QStringLiteral("Billing"),
        QStringLiteral(
            "INSERT INTO tbPatient(IdNum, HospNum, AdmissionKind, PatientName, AdmDate, AdmTime) "
            "VALUES ('000123B', 'H9', 2, 'SANTOS, ANA', '2026-12-20', '14:00:00');"
            "INSERT INTO tbTransactions(IdNum, TransDate, TransTime, RevenueID, ItemDesc, "
            "Quantity, Amount, DrCr, RefNum) VALUES ('000123B', '2026-12-20', '14:10:00', 'LB', "
            "'CBC', 1, 350, 'D', 'LB-1');"));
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
        request(QStringLiteral("000123B"), QStringLiteral("H9"));
        context().DetailedOnly = c.detailedOnly;
        context().OutputToPrinter = c.toPrinter;
        StatementWorkspace ws;
        RecordingOutput out = build(ws);
        ASSERT_EQ(out.calls.size(), 1);
        EXPECT_EQ(out.calls[0].path, templatePath(c.templateName));
        EXPECT_EQ(out.calls[0].directToPrinter, c.toPrinter);
        const QStringList& lines = out.calls[0].lines;
        ASSERT_GE(lines.size(), 72);
        EXPECT_TRUE(lines[71].contains(QStringLiteral("TOTAL DUE TO HOSPITAL")));
        EXPECT_TRUE(lines[71].contains(QStringLiteral("350.00")));
        EXPECT_EQ(lines.size() > 72, c.withSummary);
        if (c.withSummary) {
            EXPECT_EQ(lines.last(), QStringLiteral("__________________"));
        }
        expectEnded(ws, out);
    }
}

TEST_F(StatementFlow, SummaryOnlyToPrinterPrintsTheSummaryTemplate) {
    loadFixture(QStringLiteral("summary"));
    connect();
    request(QStringLiteral("A2"), QStringLiteral("H2"));
    context().SummaryOnly = true;
    context().OutputToPrinter = true;
    StatementWorkspace ws;
    RecordingOutput out = build(ws);
    ASSERT_EQ(out.calls.size(), 1);
    EXPECT_EQ(out.calls[0].path, templatePath("textonlyprototype4.rpt"));
    EXPECT_TRUE(out.calls[0].directToPrinter);
    expectLines(out.calls[0].lines, QStringLiteral("summary.txt"));
}

TEST_F(StatementFlow, UnsupportedSortingTypeStopsWithAClearError) {
    loadFixture(QStringLiteral("full"));
    connect();
    request(QStringLiteral("A3"), QStringLiteral("H3"));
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
                      QStringLiteral("Sorting type %1 is not supported").arg(QLatin1String(type)));
        }
        EXPECT_TRUE(out.calls.isEmpty());
    }
}

// After a real patient, an admission the database does not know is an error naming it:
// no page under its number with the earlier patient's name, and the user's stored lines
// are still the earlier statement's.
TEST_F(StatementFlow, AnUnknownAdmissionAfterARealOneIsAnErrorAndWritesNothing) {
    loadFixture(QStringLiteral("full"));
    connect();
    request(QStringLiteral("A3"), QStringLiteral("H3"));
    StatementWorkspace ws;
    const QStringList earlier = build(ws).calls.value(0).lines;
    ASSERT_FALSE(earlier.isEmpty());
    for (const char* unknown : {"A999999", "a3", "A3 "}) {
        request(QString::fromLatin1(unknown), QStringLiteral("H3"));
        RecordingOutput out(dir);
        NullProgress progress;
        try {
            BuildTextStatement(requestOf(context()), ws, progress, out);
            ADD_FAILURE() << "admission " << unknown << " was built";
        } catch (const ComponentError& e) {
            EXPECT_EQ(e.number(), 3021);
            EXPECT_TRUE(e.description().contains(
                QStringLiteral("No admission %1 in").arg(QString::fromLatin1(unknown))))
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
    loadFixture(QStringLiteral("full"));
    runSqlScript(
        dir, QStringLiteral("Billing"),
        QStringLiteral("INSERT INTO tbTransactions(IdNum, TransDate, TransTime, RevenueID, "
                       "ItemID, ItemDesc, Quantity, Amount, DrCr, RefNum, RoomID, UserID) VALUES "
                       "('A3', '2026-12-02', '09:30:00', 'PH', 'P1', 'CEFTRIAXONE 1G', 1, "
                       "3000000000000000.0, 'D', 'R-09:30', '301', 'NURSE1');"));
    connect();
    for (const bool summaryOnly : {true, false}) {
        request(QStringLiteral("A3"), QStringLiteral("H3"));
        context().SummaryOnly = summaryOnly;
        StatementWorkspace ws;
        RecordingOutput out(dir);
        NullProgress progress;
        try {
            BuildTextStatement(requestOf(context()), ws, progress, out);
            ADD_FAILURE() << "the amount was printed";
        } catch (const ComponentError& e) {
            EXPECT_EQ(e.number(), ComponentError::Overflow);
            EXPECT_TRUE(e.description().contains(QStringLiteral("cannot be printed exactly")))
                << e.description().toStdString();
            // The amount, or a sum it is part of, as the statement holds it.
            const QString named = e.description()
                                      .section(QStringLiteral("The amount "), 1)
                                      .section(QStringLiteral(" cannot"), 0, 0);
            EXPECT_GE(named.toDouble(), 3e15) << e.description().toStdString();
            EXPECT_LT(named.toDouble(), 3.1e15) << e.description().toStdString();
        }
        EXPECT_TRUE(out.calls.isEmpty());
    }
}

TEST_F(StatementFlow, TwoRequestsInARowStartFromCleanTables) {
    loadFixture(QStringLiteral("full"));
    connect();
    request(QStringLiteral("A3"), QStringLiteral("H3"));
    StatementWorkspace ws;
    build(ws);
    RecordingOutput second = build(ws);
    ASSERT_EQ(second.calls.size(), 1);
    expectLines(second.calls[0].lines, QStringLiteral("full_screen.txt"));
}

TEST_F(StatementFlow, SummaryChargeLineOnAFullPageGoesUnderANewHeader) {
    // 65 charge groups: the header leaves the page at 10 lines, so the 61st group finds 70
    // lines on the page and is written under the header of page 2.
    QString revenue, transactions;
    for (int i = 0; i < 65; ++i) {
        const QString code = QStringLiteral("Z%1").arg(i, 2, 10, QLatin1Char('0'));
        revenue += QStringLiteral("INSERT INTO tbRevenueCode(RevenueID, RevenueName, RevenueDrcr, "
                                  "DepartmentName) VALUES ('%1', 'GROUP %1', 'D', 'X');")
                       .arg(code);
        transactions += QStringLiteral("INSERT INTO tbTransactions(IdNum, TransDate, TransTime, "
                                       "RevenueID, Quantity, Amount, DrCr, RefNum) VALUES ('A6', "
                                       "'2026-12-02', '09:00:00', '%1', 1, 100.5, 'D', 'R');")
                            .arg(code);
    }
    runSqlScript(dir, QStringLiteral("Build_file"), revenue);
    runSqlScript(
        dir, QStringLiteral("Billing"),
        QStringLiteral("INSERT INTO tbPatient(IdNum, HospNum, AdmissionKind, PatientName, AdmDate, "
                       "AdmTime) VALUES ('A6', 'H6', 1, 'REYES, ANA', '2026-12-01', '08:00:00');") +
            transactions);
    connect();
    request(QStringLiteral("A6"), QStringLiteral("H6"));
    context().SummaryOnly = true;
    StatementWorkspace ws;
    RecordingOutput out = build(ws);
    ASSERT_EQ(out.calls.size(), 1);
    const QStringList lines = out.calls[0].lines;
    ASSERT_GT(lines.size(), 95);
    EXPECT_TRUE(lines[0].contains(QStringLiteral(" PAGE NO:  1")));
    EXPECT_TRUE(lines[74].startsWith(QStringLiteral("GROUP Z59....")));
    EXPECT_TRUE(lines[75].contains(QStringLiteral(" PAGE NO:  2")));
    EXPECT_TRUE(lines[88].contains(QStringLiteral("* * * S U M M A R Y * * *")));
    EXPECT_TRUE(lines[90].startsWith(QStringLiteral("GROUP Z60....")));
    EXPECT_TRUE(lines[94].startsWith(QStringLiteral("GROUP Z64....")));
    // Charges only: the underline and no GROSS line; the group on the new page is counted.
    EXPECT_EQ(lines[95], QString(63, QLatin1Char(' ')) + QString(14, QLatin1Char('-')));
    EXPECT_EQ(lines[96],
              QString(23, QLatin1Char(' ')) +
                  QStringLiteral("PLEASE PAY THIS AMOUNT===============>        6,532.50"));
}

TEST_F(StatementFlow, BlankLineThatFillsThePageClosesItBeforeTheDetailLine) {
    connect();
    LineStore store(requestOf(context()));
    store.ResetSoaLines();
    StatementWorkspace ws;
    ws.grid6.setCols(15);
    ws.grid6.appendRow({"12/02/2026", "R1", "", "", "PH", "", "PARACETAMOL", " 1", "10.00", "D",
                        "10", "0", " 510", "PHARMACY", "D"});
    ws.listingTotals = {QStringLiteral("500.00"), QStringLiteral("500.00"), QStringLiteral("0.00")};
    ws.pageState.PageNo = 1;
    ws.pageState.PageLines = 69; // a sixth detail line is due on a page of 69 lines
    ws.pageState.DetailCount = 5;
    RecordingProgress progress;
    WriteDetailedListing(ws, requestOf(context()), store, progress);
    store.CommitSoaLines();
    const QStringList lines = storedLines(dir, context().UserId);
    ASSERT_EQ(lines.size(), 1 + 2 + 12 + 1 + 57 + 2);
    EXPECT_EQ(lines[0], QString(120, QLatin1Char(' ')));
    EXPECT_EQ(lines[1], QString(118, QLatin1Char('=')) + QStringLiteral("  "));
    EXPECT_TRUE(lines[2].contains(QStringLiteral("SUB-TOTAL =====>     500.00")));
    EXPECT_TRUE(lines[3].contains(QStringLiteral(" PAGE NO:  2")));
    EXPECT_TRUE(lines[13].contains(QStringLiteral("BALANCE FORWARDED")));
    EXPECT_TRUE(lines[13].endsWith(QStringLiteral("500.00    ")));
    EXPECT_TRUE(lines[15].startsWith(QStringLiteral(" 12/02/2026 PH R1")));
    EXPECT_EQ(ws.listingTotals.TotalCharges, QStringLiteral("510.00"));
    EXPECT_EQ(ws.listingTotals.Balance, QStringLiteral("510.00"));
    EXPECT_EQ(ws.pageState.PageNo, 3);
    EXPECT_EQ(ws.pageState.DetailCount, 1);
    EXPECT_FALSE(progress.isVisible());
}

TEST_F(StatementFlow, DepartmentStatementTakesPrecedenceOverDetailedOnly) {
    loadFixture(QStringLiteral("full"));
    connect();
    struct Case {
        bool detailedOnly, toPrinter;
    } cases[] = {{true, false}, {true, true}, {false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "detailed only " << c.detailedOnly << ", printer " << c.toPrinter);
        request(QStringLiteral("A3"), QStringLiteral("H3"));
        context().SortingType = QStringLiteral("4");
        context().DepartmentName = QStringLiteral("Pharmacy");
        context().DetailedOnly = c.detailedOnly;
        context().OutputToPrinter = c.toPrinter;
        StatementWorkspace ws;
        RecordingOutput out = build(ws);
        // One output after the listing, with the department caption, printed when asked.
        ASSERT_EQ(out.calls.size(), 1);
        EXPECT_EQ(out.calls[0].caption, QStringLiteral("PHARMACY Transactions"));
        EXPECT_EQ(out.calls[0].path, templatePath("textonlyprototype2.rpt"));
        EXPECT_EQ(out.calls[0].directToPrinter, c.toPrinter);
        const QStringList& lines = out.calls[0].lines;
        ASSERT_EQ(lines.size(), 72);
        EXPECT_TRUE(lines[14].contains(QStringLiteral("CEFTRIAXONE 1G")));
        EXPECT_TRUE(lines[71].contains(QStringLiteral("TOTAL DUE TO HOSPITAL ======>   1,250.00")));
        expectEnded(ws, out);
    }
}

TEST_F(StatementFlow, SummaryOnlyDepartmentStatementWritesTheSummaryOfNoRows) {
    // The department procedure fills the listing table only, so the summary has no charge,
    // credit or fee: its header, a pay line of 0.00 and the footer.
    loadFixture(QStringLiteral("full"));
    connect();
    request(QStringLiteral("A3"), QStringLiteral("H3"));
    context().SortingType = QStringLiteral("4");
    context().DepartmentName = QStringLiteral("PHARMACY");
    context().SummaryOnly = true;
    StatementWorkspace ws;
    RecordingOutput out = build(ws);
    ASSERT_EQ(out.calls.size(), 1);
    EXPECT_EQ(out.calls[0].path, templatePath("textonlyprototype4.rpt"));
    EXPECT_EQ(out.calls[0].caption, ByDate);
    const QStringList& lines = out.calls[0].lines;
    ASSERT_EQ(lines.size(), 15 + 2 + 6 + 4);
    EXPECT_TRUE(lines[0].contains(QStringLiteral(" PAGE NO:  1")));
    EXPECT_EQ(lines[13], QString(28, QLatin1Char(' ')) +
                             QStringLiteral("* * * S U M M A R Y * * * ") +
                             QString(26, QLatin1Char(' ')));
    EXPECT_EQ(lines[15], QString(23, QLatin1Char(' ')) + QStringLiteral("PLEASE PAY THIS AMOUNT") +
                             QString(15, QLatin1Char('=')) + QStringLiteral(">  ") +
                             QString(10, QLatin1Char(' ')) + QStringLiteral("0.00"));
    EXPECT_EQ(lines[16], QString(63, QLatin1Char(' ')) + QString(14, QLatin1Char('=')));
    EXPECT_EQ(lines[17], QString(80, QLatin1Char(' ')));
    EXPECT_EQ(lines.last(), QStringLiteral("__________________"));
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
        if (total)
            line += QString::fromLatin1(total).rightJustified(77 - 58);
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
          QStringLiteral("MEDICARE PAYMENT").leftJustified(49) + QString(5, QLatin1Char(' ')) +
              QStringLiteral("(300.00)").rightJustified(11),
          QStringLiteral("MEDICARE REFUND").leftJustified(49) + QString(5, QLatin1Char(' ')) +
              QStringLiteral("50.00").rightJustified(11) + QString(3, QLatin1Char(' ')) +
              QStringLiteral("150.00").rightJustified(13) + QString(2, QLatin1Char(' ')) +
              QStringLiteral("550.00").rightJustified(13)}},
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
        WriteSummaryTotals(ws, store, progress);
        store.CommitSoaLines();
        const QStringList lines = storedLines(dir, context().UserId);
        const qsizetype start = lines.indexOf(QStringLiteral("  SUB-TOTAL"));
        const qsizetype end = lines.indexOf(rule);
        ASSERT_GE(start, 0);
        ASSERT_GT(end, start);
        EXPECT_EQ(lines.mid(start + 1, end - start - 1), c.block);
    }
}
