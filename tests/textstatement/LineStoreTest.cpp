// The line store on a real database, and what a failing database call leaves behind.
#include "StatementDatabase.h"

#include "textstatement/LineStore.h"
#include "textstatement/TextStatement.h"
#include "values/ComponentError.h"

using namespace Qt::StringLiterals;

using namespace tavorin;
using namespace tavorin::testing;

using LineStoreOnDatabase = StatementDatabase;

TEST_F(LineStoreOnDatabase, ResetNumbersFromTwoAndKeepsOtherUsersLines) {
    connect();
    context().UserId = u"OTHER"_s;
    {
        LineStore other(requestOf(context()));
        other.ResetSoaLines();
        other.WriteSoaLine(u"kept"_s);
        other.CommitSoaLines();
    }
    context().UserId = u"CLERK1"_s;
    LineStore store(requestOf(context()));
    store.ResetSoaLines();
    store.WriteSoaLine(u"old"_s);
    store.ResetSoaLines();
    EXPECT_EQ(store.LineCounter(), 0);
    for (const char* text : {"PATIENT'S STATEMENT OF ACCOUNT", "it''s", "plain"}) {
        store.WriteSoaLine(QString::fromLatin1(text));
    }
    store.CommitSoaLines();
    QList<int> numbers;
    EXPECT_EQ(storedLines(dir, u"CLERK1"_s, &numbers),
              (QStringList{u"PATIENT`S STATEMENT OF ACCOUNT"_s, u"it``s"_s, u"plain"_s}));
    EXPECT_EQ(numbers, (QList<int>{2, 3, 4}));
    EXPECT_EQ(storedLines(dir, u"OTHER"_s), QStringList{u"kept"_s});
    EXPECT_EQ(store.LineCounter(), 3);
}

// The pending texts are kept in blocks: a line that ends a block, one longer than a block and
// the lines after them are each stored and shown exactly, accents and all, in their order.
TEST_F(LineStoreOnDatabase, PendingLinesAcrossTextBlocksAreStoredAndShownExactly) {
    connect();
    LineStore store(requestOf(context()));
    store.ResetSoaLines();
    store.WriteSoaLine(u"dropped by the next reset"_s);
    store.ResetSoaLines();
    QStringList written = {QString(), u""_s, u"PATIENT'S"_s, u"Ñame's ü € 中 𝄞"_s,
                           QString(70000, QLatin1Char('y')) + u"'"_s};
    for (int i = 0; i < 1500; ++i) {
        written << u"line %1 '%2'"_s.arg(i).arg(QString(90 + i % 40, QLatin1Char('x')));
        if (i == 700) {
            written << u"é"_s.repeated(30000);
        }
    }
    QStringList expected;
    for (const QString& line : written) {
        store.WriteSoaLine(line);
        expected << QString(line).replace(QLatin1Char('\''), QLatin1Char('`'));
    }
    EXPECT_EQ(store.PendingSoaText(), expected.join(QLatin1Char('\n')));
    EXPECT_EQ(store.SoaLinesOnceCommitted(), expected.size());
    store.CommitSoaLines();
    EXPECT_EQ(storedLines(dir, u"CLERK1"_s), expected);
    EXPECT_TRUE(store.PendingSoaText().isEmpty());
}

TEST_F(LineStoreOnDatabase, FailureInTheMiddleOfABuildKeepsTheLinesAndTheProcessGoesOn) {
    loadFixture(u"full"_s);
    connect();
    context().AdmissionNumber = u"A3"_s;
    context().HospitalNumber = u"H3"_s;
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
            EXPECT_TRUE(e.description().contains(u"Injected failure"_s)) << n;
        }
        failNthDatabaseCall(0);
        // The flags stay as they were; the page state is what the build had reached.
        EXPECT_TRUE(context().OutputToPrinter) << n;
        const int stored = static_cast<int>(storedLines(dir, u"CLERK1"_s).size());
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
        EXPECT_EQ(again.calls[0].lines, readLines(sourceFile(u"golden/full_screen.txt"_s))) << n;
    }
}

TEST_F(LineStoreOnDatabase, NothingOfAPhaseIsStoredBeforeItIsCommitted) {
    connect();
    LineStore store(requestOf(context()));
    store.ResetSoaLines();
    store.WriteSoaLine(u"first"_s);
    store.CommitSoaLines();
    store.ResetSoaLines();
    store.WriteSoaLine(u"second"_s);
    // The deletion waits with the lines: a reader still finds the complete first set.
    EXPECT_EQ(storedLines(dir, u"CLERK1"_s), QStringList{u"first"_s});
    store.ReleaseSoaLines();
    store.CommitSoaLines();
    EXPECT_EQ(storedLines(dir, u"CLERK1"_s), QStringList{u"first"_s});
}

// Whichever call of a build fails, the user's lines are a complete set that a report was
// given: the previous request's, or the listing this one printed before it failed.
TEST_F(LineStoreOnDatabase, AFailureAtAnyCallLeavesACompleteSet) {
    loadFixture(u"full"_s);
    connect();
    context().AdmissionNumber = u"A3"_s;
    context().HospitalNumber = u"H3"_s;
    context().UserId = u"OTHER"_s;
    StatementWorkspace ws;
    NullProgress progress;
    {
        RecordingOutput out(dir);
        BuildTextStatement(requestOf(context()), ws, progress, out);
    }
    const QStringList others = storedLines(dir, u"OTHER"_s);
    context().UserId = u"CLERK1"_s;
    for (const bool printed : {false, true}) {
        SCOPED_TRACE(printed ? "printed" : "shown");
        ResetPageState(ws.pageState);
        context().OutputToPrinter = printed;
        RecordingOutput whole(dir);
        failNthDatabaseCall(0);
        BuildTextStatement(requestOf(context()), ws, progress, whole);
        const int calls = databaseCallCount();
        QStringList previous = storedLines(dir, u"CLERK1"_s);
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
            const QStringList now = storedLines(dir, u"CLERK1"_s);
            bool shown = now == previous;
            for (const auto& call : out.calls) {
                shown = shown || now == call.lines;
            }
            EXPECT_TRUE(shown) << "call " << n << " of " << calls << " left " << now.size()
                               << " lines";
            previous = now;
        }
        EXPECT_EQ(storedLines(dir, u"OTHER"_s), others);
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
    loadFixture(u"full"_s);
    connect();
    context().AdmissionNumber = u"A3"_s;
    context().HospitalNumber = u"H3"_s;
    StatementWorkspace ws;
    NullProgress progress;
    RecordingOutput alone(dir);
    BuildTextStatement(requestOf(context()), ws, progress, alone);
    const QStringList before = storedLines(dir, u"CLERK1"_s);

    // Another session (a build in another process, as far as the store can tell) holds it.
    Connection other;
    other.open(u"Driver={SQL Server};Server=sqlite:%1;Database=PatientData;UID=sa;"
               u"PWD=;"_s.arg(dir));
    ASSERT_TRUE(other.lock(soaLinesLockName(u"CLERK1"_s)));
    context().sharedConnection().setCommandTimeout(1);
    ResetPageState(ws.pageState);
    try {
        RecordingOutput out(dir);
        BuildTextStatement(requestOf(context()), ws, progress, out);
        ADD_FAILURE() << "the build did not wait for the lock";
    } catch (const ComponentError& e) {
        EXPECT_EQ(e.number(), ComponentError::Timeout);
        EXPECT_TRUE(e.description().contains(u"\"CLERK1\""_s)) << e.what();
        EXPECT_TRUE(e.description().contains(u"1 seconds"_s)) << e.what();
    }
    EXPECT_EQ(storedLines(dir, u"CLERK1"_s), before);

    context().UserId = u"CLERK2"_s;
    ResetPageState(ws.pageState);
    RecordingOutput second(dir);
    BuildTextStatement(requestOf(context()), ws, progress, second);
    ASSERT_EQ(second.calls.size(), 1);
    EXPECT_FALSE(second.calls[0].lines.isEmpty());

    other.unlock(soaLinesLockName(u"CLERK1"_s));
    context().UserId = u"CLERK1"_s;
    ResetPageState(ws.pageState);
    RecordingOutput again(dir);
    BuildTextStatement(requestOf(context()), ws, progress, again);
    ASSERT_EQ(again.calls.size(), 1);
    EXPECT_EQ(again.calls[0].lines, alone.calls[0].lines);
    // The build gave the lock back: another session takes it at once.
    EXPECT_TRUE(other.lock(soaLinesLockName(u"CLERK1"_s)));
}

TEST_F(LineStoreOnDatabase, MoreLinesThanTheLineNumbersHoldIsAnOverflow) {
    connect();
    LineStore store(requestOf(context()));
    store.ResetSoaLines();
    // Line numbers run from 2 to 32,767: 32,766 lines fit, the next one is refused.
    const int fit = MaxSoaLineNumber - 1;
    for (int i = 0; i < fit; ++i) {
        store.WriteSoaLine(u"x"_s);
    }
    try {
        store.WriteSoaLine(u"one too many"_s);
        FAIL() << "no overflow";
    } catch (const ComponentError& e) {
        EXPECT_EQ(e.number(), ComponentError::Overflow);
        EXPECT_TRUE(e.description().contains(u"32767"_s)) << e.what();
    }
    store.CommitSoaLines();
    QList<int> numbers;
    const QStringList lines = storedLines(dir, context().UserId, &numbers);
    EXPECT_EQ(lines.size(), fit);
    EXPECT_EQ(numbers.last(), MaxSoaLineNumber);
}

TEST_F(LineStoreOnDatabase, MoreTransactionsThanTheCountersHoldStopBeforeAnyOutput) {
    runSqlScript(
        dir, u"Billing"_s,
        u"INSERT INTO tbPatient(IdNum, HospNum, AdmissionKind, PatientName, AdmDate, AdmTime) "
        u"VALUES ('A7', 'H7', 1, 'CRUZ, ANA', '2026-12-01', '08:00:00');"
        u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 32768) "
        u"INSERT INTO tbTransactions(IdNum, TransDate, TransTime, RevenueID, Quantity, Amount, "
        u"DrCr, RefNum) SELECT 'A7', '2026-12-02', '09:00:00', 'PH', 1, 1, 'D', 'R' FROM n;"_s);
    connect();
    context().AdmissionNumber = u"A7"_s;
    context().HospitalNumber = u"H7"_s;
    StatementWorkspace ws;
    RecordingOutput out(dir);
    NullProgress progress;
    try {
        BuildTextStatement(requestOf(context()), ws, progress, out);
        FAIL() << "no overflow";
    } catch (const ComponentError& e) {
        EXPECT_EQ(e.number(), ComponentError::Overflow);
        EXPECT_TRUE(e.description().contains(u"more than 32,767 transactions"_s)) << e.what();
        EXPECT_TRUE(e.description().contains(u"32,767"_s)) << e.what();
    }
    EXPECT_TRUE(out.calls.isEmpty());
    EXPECT_EQ(ws.grid6.rows(), 1); // not yet filled
    // The result was closed, so the next request can open it again.
    EXPECT_FALSE(context().statementRecordset().isOpen());
}

TEST_F(LineStoreOnDatabase, BuildThatFailsWhileReadingTheTransactionsDoesNotBlockTheNextOne) {
    loadFixture(u"full"_s);
    // A room quantity beyond a 16-bit count fails the room-day count, with the
    // transaction result still open.
    runSqlScript(
        dir, u"Billing"_s,
        u"INSERT INTO tbPatient(IdNum, HospNum, AdmissionKind, PatientName, AdmDate, AdmTime) "
        u"VALUES ('A8', 'H8', 1, 'LIM, ROSA', '2026-12-01', '08:00:00');"
        u"INSERT INTO tbTransactions(IdNum, TransDate, TransTime, RevenueID, Quantity, Amount, "
        u"DrCr, RefNum) VALUES ('A8', '2026-12-02', '09:00:00', 'RA', 40000, 1500, 'D', 'R');"_s);
    connect();
    StatementWorkspace ws;
    NullProgress progress;
    context().AdmissionNumber = u"A8"_s;
    context().HospitalNumber = u"H8"_s;
    {
        RecordingOutput out(dir);
        EXPECT_THROW(BuildTextStatement(requestOf(context()), ws, progress, out), ComponentError);
        EXPECT_TRUE(out.calls.isEmpty());
    }
    context().AdmissionNumber = u"A3"_s;
    context().HospitalNumber = u"H3"_s;
    ResetPageState(ws.pageState);
    RecordingOutput out(dir);
    BuildTextStatement(requestOf(context()), ws, progress, out);
    ASSERT_EQ(out.calls.size(), 1);
    EXPECT_EQ(out.calls[0].lines, readLines(sourceFile(u"golden/full_screen.txt"_s)));
}
