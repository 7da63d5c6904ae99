/*
 * Prints statements through a scheduler private to the test run and compares what reaches its two
 * queues with the lines that were stored. A global environment starts the scheduler once and
 * points libcups at it; the fixture then notes, before each test, how many jobs each listener has
 * finished. A test stores lines, opens a report on them, prints, and asks the listener for the job
 * after the noted count. PDF jobs are saved to disk and read back as pages and text, while text
 * jobs are compared byte for byte.
 */
#include "support/LineStoreFixture.h"
#include "support/PdfText.h"
#include "support/PrivateCups.h"
#include "support/QtPrinters.h"

#include "reportengine/Report.h"
#include "reportengine/ReportViewer.h"
#include "values/ComponentError.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinterInfo>
#include <QProcess>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <cups/cups.h>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using tavorin::Report;

namespace {

// One private CUPS for every test here: libcups learns where its scheduler is at its first
// use and keeps it, so the scheduler stays up until the last test has run.
class CupsEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // When the scheduler cannot be used, skipReason says why; CUPS_SERVER is then left alone
        // and the fixture skips its tests.
        cups = new PrivateCups(QStringLiteral(TAVORIN_SOURCE_TREE));
        if (cups->skipReason.isEmpty()) {
            qputenv("CUPS_SERVER", cups->server.toUtf8());
        }
    }
    void TearDown() override { delete cups; }

    static inline PrivateCups* cups = nullptr;
};

// The variable exists so that registration happens during static initialization, before the tests
// run. GoogleTest takes ownership of the environment and deletes it, so nothing here may.
[[maybe_unused]] ::testing::Environment* const g_cups =
    ::testing::AddGlobalTestEnvironment(new CupsEnvironment);

class CupsPrinting : public ::testing::Test {
protected:
    void SetUp() override {
        PrivateCups* cups = CupsEnvironment::cups;
        // The skip returns from SetUp before the static pointers are assigned, and GoogleTest then
        // does not run the test body.
        if (!cups->skipReason.isEmpty()) {
            GTEST_SKIP() << cups->skipReason.toStdString();
        }
        s_cups = cups;
        s_listener = &cups->first;
        s_second = &cups->second;
        // The listeners live as long as the scheduler, so their counts grow from test to test.
        // With 4 jobs finished earlier, the test passes 4 and waits for the job that follows them.
        m_firstBefore = s_listener->finished();
        m_secondBefore = s_second->finished();
    }

    static QByteArray nextJob(JobListener* listener, int before) {
        return listener->jobAfter(before);
    }

    // The job's name as the scheduler keeps it, as lpstat and the clerk's queue show it.
    static QString queuedJobName(const QString& queue, int id) {
        cups_job_t* jobs = nullptr;
        // The 0 asks for the jobs of all users, and CUPS_WHICHJOBS_ALL includes completed ones,
        // since the job may be done by the time it is looked up. On failure the count is -1, the
        // loop does not run and the name stays empty.
        const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue.toUtf8().constData(), 0,
                                       CUPS_WHICHJOBS_ALL);
        QString name;
        for (int i = 0; i < count; ++i) {
            if (jobs[i].id == id) {
                name = QString::fromUtf8(jobs[i].title);
            }
        }
        // Frees the titles too; the name survives because fromUtf8 made its own copy.
        cupsFreeJobs(count, jobs);
        return name;
    }

    // Lines are stored under the key CLERK and parameter 0 is set to the same key, which ties the
    // report to them. Change one and the other must follow.
    std::shared_ptr<Report> statement(LineStoreFixture& store, const QStringList& lines,
                                      const QString& templateName = u"textonlyprototype2.rpt"_s) {
        store.addLines(u"CLERK"_s, lines);
        auto report =
            Report::open(QStringLiteral(TAVORIN_SOURCE_TREE "/templates/") + templateName);
        report->setLogOnInfo(0, store.folder(), QString(), u"sa"_s, QString());
        report->setParameterValue(0, u"CLERK"_s);
        return report;
    }

    // The PDF helpers take a path, not bytes. The QFile closes on return, so the contents are
    // written out before the caller opens the file.
    QString saved(const QByteArray& bytes, const QString& name) {
        const QString path = s_cups->filePath(name);
        QFile out(path);
        out.open(QIODevice::WriteOnly);
        out.write(bytes);
        return path;
    }

    // Borrowed from the environment, which deletes the scheduler object after the last test; the
    // fixture must not delete these.
    static PrivateCups* s_cups;
    static JobListener* s_listener;
    static JobListener* s_second;
    int m_firstBefore = 0;
    int m_secondBefore = 0;
};

PrivateCups* CupsPrinting::s_cups = nullptr;
JobListener* CupsPrinting::s_listener = nullptr;
JobListener* CupsPrinting::s_second = nullptr;

// The comma, spaces and periods have to come through unchanged, both in the scheduler's job title
// and in the PDF's Title.
const QString kJobName = u"SOA A000001 MACARAEG, ROMEO M. detailed"_s;

} // namespace

TEST_F(CupsPrinting, ADirectPrintIsOneJobWithEveryPageOnTheDefaultPrinter) {
    ASSERT_EQ(QPrinterInfo::defaultPrinterName(), u"tavorin-test"_s);
    LineStoreFixture store;
    // 149 lines at 72 a page make pages of 72, 72 and 5, hence the three pages expected below.
    const QStringList lines = LineStoreFixture::statementLines(72 * 2 + 5);
    auto report = statement(store, lines);
    report->setReportTitle(u"Statement of Accounts Sorted By Date"_s);
    const tavorin::PrintedJob job = report->printOut();
    EXPECT_EQ(job.queue, u"tavorin-test"_s);
    EXPECT_GT(job.id, 0);

    const QByteArray bytes = nextJob(s_listener, m_firstBefore);
    ASSERT_FALSE(bytes.isEmpty()) << "no job reached the printer";
    const QString pdf = saved(bytes, u"job1.pdf"_s);
    EXPECT_TRUE(bytes.startsWith("%PDF")) << "the queue passes the job raw";
    EXPECT_EQ(pdfPageCount(pdf), 3);
    const QStringList pages = pdfPagesText(pdf);
    ASSERT_EQ(pages.size(), 3);
    // Whitespace is collapsed on both sides, so the comparison does not depend on how text
    // extraction spaces the columns.
    EXPECT_TRUE(pages[0].simplified().startsWith(lines[0].simplified()));
    EXPECT_TRUE(pages[2].simplified().contains(lines.last().simplified()));
}

TEST_F(CupsPrinting, AJobGoesToTheQueueItNamesUnderTheNameOfItsStatement) {
    LineStoreFixture store;
    auto report = statement(store, LineStoreFixture::statementLines(30));
    report->setReportTitle(kJobName);
    tavorin::PrintSettings settings;
    settings.printer = u"tavorin-second"_s;
    const tavorin::PrintedJob job = report->printOut(settings);
    EXPECT_EQ(job.queue, u"tavorin-second"_s);
    ASSERT_GT(job.id, 0);

    const QByteArray bytes = nextJob(s_second, m_secondBefore);
    ASSERT_TRUE(bytes.startsWith("%PDF"));
    EXPECT_EQ(queuedJobName(job.queue, job.id), kJobName);
    EXPECT_EQ(pdfInfo(saved(bytes, u"named.pdf"_s), u"Title"_s), kJobName);
    // Checked after the job has arrived on the second queue, against the count noted in SetUp.
    EXPECT_EQ(s_listener->finished(), m_firstBefore) << "the default printer got a job too";
}

// The viewer's print dialog offers the page in view; printed, that page alone reaches the
// printer, and the viewer says on which queue and as which of its jobs.
TEST_F(CupsPrinting, TheDialogPrintsThePageInViewAndTheViewerSaysWhereItWent) {
    LineStoreFixture store;
    const QStringList lines = LineStoreFixture::statementLines(72 * 3);
    auto report = statement(store, lines);
    report->setReportTitle(kJobName);
    tavorin::ReportViewer viewer;
    viewer.resize(800, 600);
    viewer.setReportSource(report);
    viewer.show();
    viewer.viewReport();
    viewer.showPage(2);
    viewer.setPrintSettings([] {
        tavorin::PrintSettings settings;
        settings.printer = u"tavorin-test"_s;
        return settings;
    });
    bool offered = false, chosen = false;
    // printWithDialog blocks in the dialog's own event loop, so the answer has to be queued
    // beforehand; the timer fires inside that loop. The captured locals are still alive then,
    // because this function is waiting for the call to return.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            return;
        }
        offered = dialog->testOption(QAbstractPrintDialog::PrintCurrentPage);
        for (QRadioButton* button : dialog->findChildren<QRadioButton*>()) {
            if (button->objectName() == QLatin1String("printCurrentPage")) {
                // A choice the dialog does not offer is hidden in it.
                chosen = button->isEnabled() && !button->isHidden();
                button->setChecked(true);
            }
        }
        // Closes the dialog as its Print button would, which lets printWithDialog go on and
        // return.
        dialog->accept();
    });
    ASSERT_TRUE(viewer.printWithDialog());
    EXPECT_TRUE(offered);
    ASSERT_TRUE(chosen) << "the dialog shows no current page to choose";

    const QByteArray bytes = nextJob(s_listener, m_firstBefore);
    ASSERT_FALSE(bytes.isEmpty()) << "no job reached the printer";
    const QString pdf = saved(bytes, u"current-page.pdf"_s);
    ASSERT_EQ(pdfPageCount(pdf), 1);
    EXPECT_TRUE(pdfPagesText(pdf).value(0).simplified().startsWith(lines[72].simplified()))
        << "not the page in view";
    const QString status = viewer.statusLabel()->text();
    EXPECT_TRUE(viewer.statusLabel()->isVisible());
    // The job number depends on how many jobs the scheduler has already taken, so only its form is
    // checked; the rest of the text must match exactly.
    EXPECT_TRUE(QRegularExpression(u"^Sent to tavorin-test as job tavorin-test-[0-9]+: 1 page$"_s)
                    .match(status)
                    .hasMatch())
        << status.toStdString();
}

// LPDEST names the printer of every CUPS program that is told none, as lp does.
TEST_F(CupsPrinting, LpdestChoosesThePrinterWhenNoneIsNamed) {
    LineStoreFixture store;
    auto report = statement(store, LineStoreFixture::statementLines(10));
    qputenv("LPDEST", "tavorin-second");
    const tavorin::PrintedJob job = report->printOut();
    // The environment belongs to the whole process: left set, the variable would steer later tests
    // that name no printer.
    qunsetenv("LPDEST");
    EXPECT_EQ(job.queue, u"tavorin-second"_s);
    EXPECT_FALSE(nextJob(s_second, m_secondBefore).isEmpty());
}

TEST_F(CupsPrinting, AnUnknownPrinterIsAnErrorThatNamesIt) {
    LineStoreFixture store;
    auto report = statement(store, LineStoreFixture::statementLines(10));
    tavorin::PrintSettings settings;
    settings.printer = u"no-such-queue"_s;
    try {
        report->printOut(settings);
        FAIL() << "printed on a queue that is not there";
    } catch (const tavorin::ComponentError& error) {
        EXPECT_TRUE(error.description().contains(u"\"no-such-queue\""_s))
            << error.description().toStdString();
    }
}

// A text printer gets the stored lines themselves, a form feed after every 72, the line
// end it expects and the control strings around the job; nothing else.
struct TextJobCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits or
    // underscores.
    const char* name;
    bool byQueueList; // the queue is a text printer by the settings, not the run's mode
    QByteArray lineEnd;
    QByteArray start;
    QByteArray end;
};

// GoogleTest finds this overload through the argument's type and shows the case's name instead of
// a dump of the struct's bytes.
void PrintTo(const TextJobCase& c, std::ostream* out) {
    *out << c.name;
}

class CupsTextPrinting : public CupsPrinting, public ::testing::WithParamInterface<TextJobCase> {};

TEST_P(CupsTextPrinting, TheBytesReceivedAreTheStoredLinesWithFormFeeds) {
    const TextJobCase& c = GetParam();
    LineStoreFixture store;
    // 75 lines fill one page and put 3 on the next, so a page break falls inside the job. The
    // accented line checks that the text goes out as UTF-8.
    QStringList lines = LineStoreFixture::statementLines(72 + 3);
    lines[1] = u"PATIENT: PEÑA, JOSÉ"_s;
    auto report = statement(store, lines);
    report->setReportTitle(kJobName);
    tavorin::PrintSettings settings;
    settings.printer = u"tavorin-second"_s;
    if (c.byQueueList) {
        // Spelled in capitals while the queue is in small letters: the match must ignore case. The
        // mode keeps its default here, so the list alone has to select text printing.
        settings.textPrinters = QStringList{u"TAVORIN-SECOND"_s};
    } else {
        settings.mode = tavorin::PrintSettings::Mode::Text;
    }
    settings.lineEnd = c.lineEnd;
    settings.textStart = c.start;
    settings.textEnd = c.end;
    const tavorin::PrintedJob job = report->printOut(settings);
    EXPECT_EQ(job.mode, tavorin::PrintSettings::Mode::Text);

    QByteArray expected = c.start;
    // The form feed follows the line end at index 71 and again at index 74, the last line, so two
    // are expected. With exactly 72 lines both conditions would meet at index 71 and give a single
    // one.
    for (int i = 0; i < lines.size(); ++i) {
        expected += lines[i].toUtf8() + c.lineEnd;
        if (i == 71 || i == lines.size() - 1) {
            expected += '\f';
        }
    }
    expected += c.end;
    EXPECT_EQ(nextJob(s_second, m_secondBefore), expected);
    EXPECT_EQ(queuedJobName(job.queue, job.id), kJobName);
}

// The last argument turns each case's name into the test's suffix, as in
// TheBytesReceivedAreTheStoredLinesWithFormFeeds/QueueListLfPlain.
INSTANTIATE_TEST_SUITE_P(
    Modes, CupsTextPrinting,
    ::testing::Values(TextJobCase{"RunModeCrLfCondensed", false, "\r\n", "\x0f", "\x12"},
                      TextJobCase{"QueueListLfPlain", true, "\n", "", ""},
                      TextJobCase{"EscapeStrings", false, "\r\n", "\x1b\x40\x1b\x0f", "\x1b\x40"}),
    [](const ::testing::TestParamInfo<TextJobCase>& info) { return info.param.name; });
