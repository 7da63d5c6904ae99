// The line store on a real database, and what a failing database call leaves behind.
#include "StatementDatabase.h"

#include "textstatement/LineStore.h"
#include "textstatement/TextStatement.h"
#include "values/ComponentError.h"

using namespace tavorin;
using namespace tavorin::testing;

using LineStoreOnDatabase = StatementDatabase;

TEST_F(LineStoreOnDatabase, ResetNumbersFromTwoAndKeepsOtherUsersLines) {
    connect();
    context().UserId = QStringLiteral("OTHER");
    {
        LineStore other(requestOf(context()));
        other.ResetSoaLines();
        other.WriteSoaLine(QStringLiteral("kept"));
        other.CommitSoaLines();
    }
    context().UserId = QStringLiteral("CLERK1");
    LineStore store(requestOf(context()));
    store.ResetSoaLines();
    store.WriteSoaLine(QStringLiteral("old"));
    store.ResetSoaLines();
    EXPECT_EQ(store.LineCounter(), 0);
    for (const char* text : {"PATIENT'S STATEMENT OF ACCOUNT", "it''s", "plain"})
        store.WriteSoaLine(QString::fromLatin1(text));
    store.CommitSoaLines();
    QList<int> numbers;
    EXPECT_EQ(storedLines(dir, QStringLiteral("CLERK1"), &numbers),
              (QStringList{QStringLiteral("PATIENT`S STATEMENT OF ACCOUNT"),
                           QStringLiteral("it``s"), QStringLiteral("plain")}));
    EXPECT_EQ(numbers, (QList<int>{2, 3, 4}));
    EXPECT_EQ(storedLines(dir, QStringLiteral("OTHER")), QStringList{QStringLiteral("kept")});
    EXPECT_EQ(store.LineCounter(), 3);
}

TEST_F(LineStoreOnDatabase, FailureInTheMiddleOfABuildKeepsTheLinesAndTheProcessGoesOn) {
    loadFixture(QStringLiteral("full"));
    connect();
    context().AdmissionNumber = QStringLiteral("A3");
    context().HospitalNumber = QStringLiteral("H3");
    context().OutputToPrinter = true;
    // Count the calls of a whole build, then fail each one of a spread of them in turn.
    StatementWorkspace ws;
    {
        RecordingOutput out(dir);
        NullProgress progress;
        failNthDatabaseCall(0);
        BuildTextStatement(requestOf(context()), ws, progress, out);
    }
    const int calls = databaseCallCount();
    ASSERT_GT(calls, 20);
    for (int n : {1, 5, 20, calls / 2, calls - 1}) {
        context().OutputToPrinter = true;
        context().DetailedOnly = false;
        context().SummaryOnly = false;
        RecordingOutput out(dir);
        NullProgress progress;
        failNthDatabaseCall(n);
        try {
            BuildTextStatement(requestOf(context()), ws, progress, out);
            ADD_FAILURE() << "call " << n << " did not fail";
        } catch (const ComponentError& e) {
            EXPECT_EQ(e.number(), ComponentError::Database) << n;
            EXPECT_TRUE(e.description().contains(QStringLiteral("Injected failure"))) << n;
        }
        failNthDatabaseCall(0);
        // The flags stay as they were; the page state is what the build had reached.
        EXPECT_TRUE(context().OutputToPrinter) << n;
        const int stored = static_cast<int>(storedLines(dir, QStringLiteral("CLERK1")).size());
        if (n > 20) {
            EXPECT_GT(stored, 0) << n;
            EXPECT_GT(ws.pageState.PageNo, 0) << n;
        }
        EXPECT_EQ(out.ended, 0) << n;

        // The next request for the same user starts afresh and gives the whole statement.
        context().OutputToPrinter = false;
        ResetPageState(ws.pageState);
        RecordingOutput again(dir);
        BuildTextStatement(requestOf(context()), ws, progress, again);
        ASSERT_EQ(again.calls.size(), 1) << n;
        EXPECT_EQ(again.calls[0].lines,
                  readLines(sourceFile(QStringLiteral("golden/full_screen.txt"))))
            << n;
    }
}

TEST_F(LineStoreOnDatabase, NothingOfAPhaseIsStoredBeforeItIsCommitted) {
    connect();
    LineStore store(requestOf(context()));
    store.ResetSoaLines();
    store.WriteSoaLine(QStringLiteral("first"));
    store.CommitSoaLines();
    store.ResetSoaLines();
    store.WriteSoaLine(QStringLiteral("second"));
    // The deletion waits with the lines: a reader still finds the complete first set.
    EXPECT_EQ(storedLines(dir, QStringLiteral("CLERK1")), QStringList{QStringLiteral("first")});
    store.ReleaseSoaLines();
    store.CommitSoaLines();
    EXPECT_EQ(storedLines(dir, QStringLiteral("CLERK1")), QStringList{QStringLiteral("first")});
}

// Whichever call of a build fails, the user's lines are a complete set that a report was
// given: the previous request's, or the listing this one printed before it failed.
TEST_F(LineStoreOnDatabase, AFailureAtAnyCallLeavesACompleteSet) {
    loadFixture(QStringLiteral("full"));
    connect();
    context().AdmissionNumber = QStringLiteral("A3");
    context().HospitalNumber = QStringLiteral("H3");
    context().UserId = QStringLiteral("OTHER");
    StatementWorkspace ws;
    NullProgress progress;
    {
        RecordingOutput out(dir);
        BuildTextStatement(requestOf(context()), ws, progress, out);
    }
    const QStringList others = storedLines(dir, QStringLiteral("OTHER"));
    context().UserId = QStringLiteral("CLERK1");
    for (const bool printed : {false, true}) {
        SCOPED_TRACE(printed ? "printed" : "shown");
        ResetPageState(ws.pageState);
        context().OutputToPrinter = printed;
        RecordingOutput whole(dir);
        failNthDatabaseCall(0);
        BuildTextStatement(requestOf(context()), ws, progress, whole);
        const int calls = databaseCallCount();
        QStringList previous = storedLines(dir, QStringLiteral("CLERK1"));
        ASSERT_FALSE(previous.isEmpty());
        for (int n = 1; n <= calls; ++n) {
            ResetPageState(ws.pageState);
            context().OutputToPrinter = printed;
            context().SummaryOnly = false;
            context().DetailedOnly = false;
            RecordingOutput out(dir);
            failNthDatabaseCall(n);
            EXPECT_THROW(BuildTextStatement(requestOf(context()), ws, progress, out),
                         ComponentError)
                << n;
            failNthDatabaseCall(0);
            const QStringList now = storedLines(dir, QStringLiteral("CLERK1"));
            bool shown = now == previous;
            for (const auto& call : out.calls) {
                shown = shown || now == call.lines;
            }
            EXPECT_TRUE(shown) << "call " << n << " of " << calls << " left " << now.size()
                               << " lines";
            previous = now;
        }
        EXPECT_EQ(storedLines(dir, QStringLiteral("OTHER")), others);
        // The next request is whole.
        ResetPageState(ws.pageState);
        context().OutputToPrinter = printed;
        RecordingOutput again(dir);
        BuildTextStatement(requestOf(context()), ws, progress, again);
        ASSERT_EQ(again.calls.size(), whole.calls.size());
        for (qsizetype i = 0; i < whole.calls.size(); ++i) {
            EXPECT_EQ(again.calls[i].lines, whole.calls[i].lines);
        }
    }
}

// A second build for a user waits for the first one's lock up to the command time-out,
// then fails naming the user and leaves the first one's lines alone; builds for other users
// go on meanwhile.
TEST_F(LineStoreOnDatabase, ABuildForAUserWhoseLinesAreInUseWaitsThenFailsNamingTheUser) {
    loadFixture(QStringLiteral("full"));
    connect();
    context().AdmissionNumber = QStringLiteral("A3");
    context().HospitalNumber = QStringLiteral("H3");
    StatementWorkspace ws;
    NullProgress progress;
    RecordingOutput alone(dir);
    BuildTextStatement(requestOf(context()), ws, progress, alone);
    const QStringList before = storedLines(dir, QStringLiteral("CLERK1"));

    // Another session (a build in another process, as far as the store can tell) holds it.
    Connection other;
    other.open(QStringLiteral("Driver={SQL Server};Server=sqlite:%1;Database=PatientData;UID=sa;"
                              "PWD=;")
                   .arg(dir));
    ASSERT_TRUE(other.lock(SoaLinesLockName(QStringLiteral("CLERK1"))));
    context().sharedConnection().setCommandTimeout(1);
    ResetPageState(ws.pageState);
    try {
        RecordingOutput out(dir);
        BuildTextStatement(requestOf(context()), ws, progress, out);
        ADD_FAILURE() << "the build did not wait for the lock";
    } catch (const ComponentError& e) {
        EXPECT_EQ(e.number(), ComponentError::Timeout);
        EXPECT_TRUE(e.description().contains(QStringLiteral("\"CLERK1\""))) << e.what();
        EXPECT_TRUE(e.description().contains(QStringLiteral("1 seconds"))) << e.what();
    }
    EXPECT_EQ(storedLines(dir, QStringLiteral("CLERK1")), before);

    context().UserId = QStringLiteral("CLERK2");
    ResetPageState(ws.pageState);
    RecordingOutput second(dir);
    BuildTextStatement(requestOf(context()), ws, progress, second);
    ASSERT_EQ(second.calls.size(), 1);
    EXPECT_FALSE(second.calls[0].lines.isEmpty());

    other.unlock(SoaLinesLockName(QStringLiteral("CLERK1")));
    context().UserId = QStringLiteral("CLERK1");
    ResetPageState(ws.pageState);
    RecordingOutput again(dir);
    BuildTextStatement(requestOf(context()), ws, progress, again);
    ASSERT_EQ(again.calls.size(), 1);
    EXPECT_EQ(again.calls[0].lines, alone.calls[0].lines);
    // The build gave the lock back: another session takes it at once.
    EXPECT_TRUE(other.lock(SoaLinesLockName(QStringLiteral("CLERK1"))));
}

TEST_F(LineStoreOnDatabase, MoreLinesThanTheLineNumbersHoldIsAnOverflow) {
    connect();
    LineStore store(requestOf(context()));
    store.ResetSoaLines();
    // Line numbers run from 2 to 32,767: 32,766 lines fit, the next one is refused.
    const int fit = MaxSoaLineNumber - 1;
    for (int i = 0; i < fit; ++i)
        store.WriteSoaLine(QStringLiteral("x"));
    try {
        store.WriteSoaLine(QStringLiteral("one too many"));
        FAIL() << "no overflow";
    } catch (const ComponentError& e) {
        EXPECT_EQ(e.number(), ComponentError::Overflow);
        EXPECT_TRUE(e.description().contains(QStringLiteral("32767"))) << e.what();
    }
    store.CommitSoaLines();
    QList<int> numbers;
    const QStringList lines = storedLines(dir, context().UserId, &numbers);
    EXPECT_EQ(lines.size(), fit);
    EXPECT_EQ(numbers.last(), MaxSoaLineNumber);
}

TEST_F(LineStoreOnDatabase, MoreTransactionsThanTheCountersHoldStopBeforeAnyOutput) {
    runSqlScript(
        dir, QStringLiteral("Billing"),
        QStringLiteral(
            "INSERT INTO tbPatient(IdNum, HospNum, AdmissionKind, PatientName, AdmDate, AdmTime) "
            "VALUES ('A7', 'H7', 1, 'CRUZ, ANA', '2026-12-01', '08:00:00');"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 32768) "
            "INSERT INTO tbTransactions(IdNum, TransDate, TransTime, RevenueID, Quantity, Amount, "
            "DrCr, RefNum) SELECT 'A7', '2026-12-02', '09:00:00', 'PH', 1, 1, 'D', 'R' FROM n;"));
    connect();
    context().AdmissionNumber = QStringLiteral("A7");
    context().HospitalNumber = QStringLiteral("H7");
    StatementWorkspace ws;
    RecordingOutput out(dir);
    NullProgress progress;
    try {
        BuildTextStatement(requestOf(context()), ws, progress, out);
        FAIL() << "no overflow";
    } catch (const ComponentError& e) {
        EXPECT_EQ(e.number(), ComponentError::Overflow);
        EXPECT_TRUE(e.description().contains(QStringLiteral("more than 32,767 transactions")))
            << e.what();
        EXPECT_TRUE(e.description().contains(QStringLiteral("32,767"))) << e.what();
    }
    EXPECT_TRUE(out.calls.isEmpty());
    EXPECT_EQ(ws.grid6.rows(), 1); // not yet filled
    // The result was closed, so the next request can open it again.
    EXPECT_FALSE(context().statementRecordset().isOpen());
}

TEST_F(LineStoreOnDatabase, BuildThatFailsWhileReadingTheTransactionsDoesNotBlockTheNextOne) {
    loadFixture(QStringLiteral("full"));
    // A room quantity beyond a 16-bit count fails the room-day count, with the
    // transaction result still open.
    runSqlScript(
        dir, QStringLiteral("Billing"),
        QStringLiteral(
            "INSERT INTO tbPatient(IdNum, HospNum, AdmissionKind, PatientName, AdmDate, AdmTime) "
            "VALUES ('A8', 'H8', 1, 'LIM, ROSA', '2026-12-01', '08:00:00');"
            "INSERT INTO tbTransactions(IdNum, TransDate, TransTime, RevenueID, Quantity, Amount, "
            "DrCr, RefNum) VALUES ('A8', '2026-12-02', '09:00:00', 'RA', 40000, 1500, 'D', 'R');"));
    connect();
    StatementWorkspace ws;
    NullProgress progress;
    context().AdmissionNumber = QStringLiteral("A8");
    context().HospitalNumber = QStringLiteral("H8");
    {
        RecordingOutput out(dir);
        EXPECT_THROW(BuildTextStatement(requestOf(context()), ws, progress, out), ComponentError);
        EXPECT_TRUE(out.calls.isEmpty());
    }
    context().AdmissionNumber = QStringLiteral("A3");
    context().HospitalNumber = QStringLiteral("H3");
    ResetPageState(ws.pageState);
    RecordingOutput out(dir);
    BuildTextStatement(requestOf(context()), ws, progress, out);
    ASSERT_EQ(out.calls.size(), 1);
    EXPECT_EQ(out.calls[0].lines, readLines(sourceFile(QStringLiteral("golden/full_screen.txt"))));
}
