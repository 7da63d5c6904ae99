// The lines a batch and its workers exchange: whatever a field holds, it comes out as it
// went in, and a line the protocol never writes is refused rather than half read.

#include "app/BatchProtocol.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using tavorin::failureResult;
using tavorin::protocolFields;
using tavorin::requestLine;
using tavorin::requestOf;
using tavorin::resultLine;
using tavorin::resultOf;
using tavorin::WorkerResult;

QByteArray withoutEnd(const QByteArray& line) {
    EXPECT_TRUE(line.endsWith('\n'));
    EXPECT_EQ(line.count('\n'), 1) << line.constData();
    return line.chopped(1);
}

TEST(BatchProtocol, AResultComesBackAsItWasSent) {
    WorkerResult sent;
    sent.pages = 7;
    sent.amount = u"-1234.50"_s;
    sent.files = {u"/out/a b\\c.pdf"_s, u"/out/tab\there-2.pdf"_s};
    sent.errorNumber = QString();
    sent.errorText = u"line one\nline two\r\n\\n is not a break"_s;
    const std::optional<WorkerResult> read = resultOf(withoutEnd(resultLine(sent)));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->pages, sent.pages);
    EXPECT_EQ(read->amount, sent.amount);
    EXPECT_EQ(read->files, sent.files);
    EXPECT_EQ(read->errorNumber, sent.errorNumber);
    EXPECT_EQ(read->errorText, sent.errorText);

    WorkerResult nothing;
    const std::optional<WorkerResult> empty = resultOf(withoutEnd(resultLine(nothing)));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->files.isEmpty());
    EXPECT_TRUE(empty->amount.isEmpty());
}

TEST(BatchProtocol, ARequestKeepsEveryArgumentEvenAnEmptyOne) {
    const QStringList command{u"statement"_s, u"--user-name"_s, QString(), u"--hospital-company"_s,
                              u"SAN LORENZO\tMEDICAL\\CENTER"_s};
    EXPECT_EQ(requestOf(withoutEnd(requestLine(command))), command);
}

TEST(BatchProtocol, RefusesALineItNeverWrites) {
    EXPECT_TRUE(resultOf("made\t1\t\t\t"));
    const char* results[] = {
        "made\t1\t\t",      // a field short
        "made\tmany\t\t\t", // no page count
        "made\t-1\t\t\t",   // fewer than no pages
        "done\t1\t\t\t",    // not a result
        "made\t1\t\\x\t\t", // an escape it never writes
        "made\t1\t\t\t\\",  // cut inside an escape
        "made\t1\t\t\r\t",  // a bare carriage return
    };
    for (const char* line : results) {
        EXPECT_FALSE(resultOf(line)) << line;
    }
    EXPECT_TRUE(requestOf("make\tstatement"));
    for (const char* line : {"make", "made\tstatement", "make\tstate\\ment\\"}) {
        EXPECT_FALSE(requestOf(line)) << line;
    }
    EXPECT_FALSE(protocolFields("a\nb"));
}

// A worker's failure is numbered as its single run's one line says it.
TEST(BatchProtocol, AFailureTakesTheComponentsNumberOrTheExitCode) {
    struct Case {
        QString said;
        int exitCode;
        QString number, text;
    } cases[] = {
        {"error 3021: No admission A999999 of hospital number H1", 1, "3021",
         "No admission A999999 of hospital number H1"},
        {"clsSOA.Show_Statement failed with error -2147217843: login failed", 1, "-2147217843",
         "login failed"},
        {"stopped by SIGTERM", 143, "143", "stopped by SIGTERM"},
        {"", 137, "137", "the worker ended with exit code 137"},
    };
    for (const Case& c : cases) {
        const WorkerResult r = failureResult(c.said, c.exitCode);
        EXPECT_EQ(r.errorNumber, c.number) << c.said.toStdString();
        EXPECT_EQ(r.errorText, c.text) << c.said.toStdString();
    }
}

} // namespace
