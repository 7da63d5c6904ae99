// Whole statements of fixture admissions in a real embedded billing database: every flow of
// the output choice, compared line for line with the expected files under golden/.
#include "StatementDatabase.h"

#include "textstatement/LineStore.h"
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
        BuildTextStatement(ws, progress, out);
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

TEST_F(StatementFlow, SummaryOnlyGroupsMedicareAndProfessionalFees) {
    loadFixture(QStringLiteral("summary"));
    connect();
    request(QStringLiteral("A2"), QStringLiteral("H2"));
    context().SummaryOnly = true;
    StatementWorkspace ws;
    RecordingOutput out = build(ws);
    ASSERT_EQ(out.calls.size(), 1);
    EXPECT_EQ(out.calls[0].path, templatePath("textonlyprototype4.rpt"));
    EXPECT_EQ(out.calls[0].caption, ByDate);
    EXPECT_FALSE(out.calls[0].directToPrinter);
    expectLines(out.calls[0].lines, QStringLiteral("summary.txt"));
    expectEnded(ws, out);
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
    expectLines(out.calls[0].lines, QStringLiteral("full_screen.txt"));
    expectEnded(ws, out);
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

TEST_F(StatementFlow, OutpatientDetailedOnlyUsesTheOutpatientTemplate) {
    billingdb::runSqlScript(
        dir, QStringLiteral("Billing"),
        QStringLiteral(
            "INSERT INTO tbPatient(IdNum, HospNum, AdmissionKind, PatientName, AdmDate, AdmTime) "
            "VALUES ('000123B', 'H9', 2, 'SANTOS, ANA', '2026-12-20', '14:00:00');"
            "INSERT INTO tbTransactions(IdNum, TransDate, TransTime, RevenueID, ItemDesc, "
            "Quantity, Amount, DrCr, RefNum) VALUES ('000123B', '2026-12-20', '14:10:00', 'LB', "
            "'CBC', 1, 350, 'D', 'LB-1');"));
    connect();
    request(QStringLiteral("000123B"), QStringLiteral("H9"));
    context().DetailedOnly = true;
    context().OutputToPrinter = true;
    StatementWorkspace ws;
    RecordingOutput out = build(ws);
    ASSERT_EQ(out.calls.size(), 1);
    EXPECT_EQ(out.calls[0].path, templatePath("textonlyprototype3.rpt"));
    EXPECT_TRUE(out.calls[0].directToPrinter);
    // No summary and no footer after the TOTAL line.
    EXPECT_TRUE(out.calls[0].lines.last().contains(QStringLiteral("TOTAL DUE TO HOSPITAL")));
    EXPECT_TRUE(out.calls[0].lines.last().contains(QStringLiteral("350.00")));
    expectEnded(ws, out);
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
            BuildTextStatement(ws, progress, out);
            ADD_FAILURE() << "sorting type '" << type << "' was accepted";
        } catch (const ComponentError& e) {
            EXPECT_EQ(e.description(),
                      QStringLiteral("Sorting type %1 is not supported").arg(QLatin1String(type)));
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
