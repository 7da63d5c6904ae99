/*
 * Runs the sample admission through the statement build against a demo SQLite database and checks
 * that the line store, the exported text, the PDF pages and the viewer agree. The fixture fills
 * the shared context with the connection, the clerk's request and the admission, and both tests
 * make their request from it. One test runs unattended and compares the written files with the
 * stored lines; the other opens the window and reads it from a timer while the modal call is still
 * running. Everything put in the context or the environment outlives a test, so teardown has to
 * undo it.
 */
#include "support/LineStoreFixture.h"
#include "support/PdfText.h"
#include "support/QtPrinters.h"
#include "support/RecordingOutput.h"
#include "support/StatementRequest.h"
#include "support/TestDatabase.h"

#include "billingdb/BillingDatabase.h"
#include "context/OpenDatabase.h"
#include "context/Settings.h"
#include "context/StatementContext.h"
#include "reportengine/ReportViewer.h"
#include "windows/StatementWindow.h"
#include "windows/frmReportViewerForSA.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using tavorin::context;
using tavorin::testing::BackendKind;
using tavorin::testing::TestDatabase;

namespace {

// The demo hospital's sample admission, built by the real text statement in the real
// statement window, read back from the line store and from the files the run wrote.
class StatementEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        qputenv("TAVORIN_CLOCK", "2026-12-22T10:30:00");
        qputenv("TAVORIN_TEMPLATEDIR", TAVORIN_TEMPLATES_DIR);
        // Reloaded once both variables are in place; TearDown reloads again after removing them,
        // so later tests do not inherit these values.
        tavorin::Settings::reload();
        tavorin::GeneratorOptions options;
        options.patients = 4;
        options.transactionsPerAdmission = 150;
        db.loadDemo(options);
        dir = db.folder();
        // A fatal failure here skips the test body, but TearDown still runs.
        ASSERT_TRUE(tavorin::OpenDatabase(dir, db.defaultDatabase(), QString()))
            << tavorin::lastConnectionError().toStdString();
        tavorin::StatementContext& c = context();
        c.LogonServer = dir;
        c.LogonDatabase = db.defaultDatabase();
        c.LogonPassword = QString();
        tavorin::testing::setClerkRequest(c);
        c.HospitalPhone = u"(02) 8123-4567"_s;
        c.AdmissionNumber = tavorin::demoSampleAdmission();
        c.HospitalNumber = tavorin::demoSampleHospitalNumber();
        c.run = tavorin::RunSettings{};
    }
    void TearDown() override {
        context().run = tavorin::RunSettings{};
        // The report is let go before the connection it was opened under.
        context().CurrentReport.reset();
        context().releaseConnection();
        qunsetenv("TAVORIN_TEMPLATEDIR");
        qunsetenv("TAVORIN_CLOCK");
        tavorin::Settings::reload();
    }

    QStringList storedLines() const { return tavorin::testing::storedLines(dir, u"CLERK1"_s); }

    TestDatabase db{BackendKind::Sqlite, TestDatabase::Contents::Bare};
    QTemporaryDir tmp;
    QString dir;
};

// Drops blank lines and collapses runs of spaces, so "  BALANCE   DUE " becomes "BALANCE DUE".
// Column spacing and empty lines therefore play no part in comparing PDF text with stored lines.
QStringList wordLines(const QStringList& lines) {
    QStringList out;
    for (const QString& line : lines) {
        if (!line.simplified().isEmpty()) {
            out << line.simplified();
        }
    }
    return out;
}

} // namespace

TEST_F(StatementEndToEnd, TheShownStatementIsTheStoredLinesPageByPage) {
    context().run.unattended = true;
    context().run.pdfPath = tmp.filePath(u"statement.pdf"_s);
    context().run.textPath = tmp.filePath(u"statement.txt"_s);
    tavorin::ShowStatementWindow(tavorin::testing::requestOf(context()));

    const QStringList stored = storedLines();
    // With 72 lines or fewer there would be no page break to check.
    ASSERT_GT(stored.size(), 72) << "the sample admission fills more than one page";
    EXPECT_EQ(context().run.reportsWritten, 1);
    QFile text(context().run.textPath);
    ASSERT_TRUE(text.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(text.readAll()), LineStoreFixture::exportedText(stored));

    const QStringList pages = pdfPagesText(context().run.pdfPath);
    const int count = static_cast<int>(pages.size());
    // Division rounded up: 144 lines give 215 / 72 = 2 pages, 150 give 221 / 72 = 3.
    ASSERT_EQ(count, (stored.size() + 71) / 72);
    // 72 stored lines to a page; a last page that would hold fewer than 14 (the footer
    // and the amount to pay) begins 14 lines from the end.
    QVector<int> first;
    for (int p = 0; p < count; ++p) {
        first << p * 72;
    }
    // With 150 lines the pages start at 0, 72 and 144; the last would hold 6, so it starts at 136
    // and the page before it keeps 64. A single page is left alone, as its start could become
    // negative.
    if (count > 1 && stored.size() - first.last() < 14) {
        first.last() = static_cast<int>(stored.size()) - 14;
    }
    // An end mark, so that first[p + 1] - first[p] is also the length of the last page.
    first << static_cast<int>(stored.size());
    const QString patient = context().patientInformation.PatientName.simplified();
    const QStringList footer = wordLines(stored.mid(stored.size() - 10));
    for (int p = 0; p < count; ++p) {
        // The last printed line is the page's own caption, not a stored line; taking it off leaves
        // just the statement text to compare.
        QStringList printed = wordLines(pages[p].split(QLatin1Char('\n')));
        ASSERT_FALSE(printed.isEmpty());
        EXPECT_EQ(
            printed.takeLast(),
            u"%1 %2 Page %3 of %4"_s.arg(context().AdmissionNumber, patient).arg(p + 1).arg(count));
        EXPECT_EQ(printed, wordLines(stored.mid(first[p], first[p + 1] - first[p])))
            << "page " << p + 1;
        // No page holds only the closing lines of the footer.
        bool more = false;
        for (const QString& line : printed) {
            more = more || !footer.contains(line);
        }
        EXPECT_TRUE(more) << "page " << p + 1 << " holds only the footer";
    }
}

// A person can look at the real statement in the window (written to the build folder).
TEST_F(StatementEndToEnd, TheViewerShowsTheStatementInTheWindow) {
    tavorin::frmReportViewerForSA window;
    int pages = 0;
    QString caption;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, &window, [&] {
        // Ticks can arrive before the build starts and while it runs; the start count tells "not
        // yet begun" from "finished".
        if (window.buildsStarted() == 0 || window.isBuilding()) {
            return;
        }
        poll.stop();
        // Read before closing, because closing the window releases the report.
        pages = window.CRViewer1->pageCount();
        caption = window.windowTitle();
        window.CRViewer1->resize(900, 1100);
        window.CRViewer1->grab().save(
            QStringLiteral(TAVORIN_BUILD_TREE "/screenshots/statement-viewer-demo.png"));
        window.close();
    });
    poll.start();
    // Ends the modal call if the build never finishes; pages then stays 0 and the page count check
    // fails.
    QTimer::singleShot(60000, &window, [&] { window.reject(); });
    QDir(QStringLiteral(TAVORIN_BUILD_TREE)).mkpath(u"screenshots"_s);
    window.showStatement(tavorin::testing::requestOf(context()));
    ASSERT_FALSE(window.lastError()) << window.lastError()->description().toStdString();
    EXPECT_EQ(pages, (storedLines().size() + 71) / 72);
    // The build told the window whose statement it was loading.
    const QString patient = context().patientInformation.PatientName.trimmed();
    ASSERT_FALSE(patient.isEmpty());
    // The title names them after the caption, so two windows are told apart.
    EXPECT_EQ(caption, u"Statement of Accounts Sorted By Date \u2014 %1 %2"_s.arg(
                           context().AdmissionNumber.trimmed(), patient));
    EXPECT_EQ(window.lblPatient->text(),
              u"Admission No. %1\n%2"_s.arg(context().AdmissionNumber, patient));
}
