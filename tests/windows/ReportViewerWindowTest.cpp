/*
 * Drives the report window through OutputReport, which, unless told to print directly, shows it
 * modally and comes back only after it has closed. A test that wants to see the window therefore
 * queues a zero timer first; the timer fires in the window's event loop, copies what it needs into
 * locals, and has to close the window or the call would not return. Closing the window or printing
 * directly with success releases the open report, so a test that goes round again opens a new one.
 * Window size and zoom pass from one window to the next through a settings file.
 */
#include "support/QtPrinters.h"
#include "windows/WindowTestSupport.h"

#include "reportengine/Report.h"
#include "reportengine/ReportViewer.h"
#include "reports/ReportLaunching.h"
#include "values/ComponentError.h"
#include "windows/OutputReport.h"
#include "windows/RunCopies.h"
#include "windows/WindowMemory.h"
#include "windows/WindowTitle.h"
#include "windows/frmReportViewer.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinterInfo>
#include <QScreen>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <functional>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using tavorin::ComponentError;
using tavorin::context;
using tavorin::frmReportViewer;
using tavorin::OpenReportWithLogon;
using tavorin::OutputReport;
using tavorin::ReportViewer;

namespace {

// gtest builds this anew for each test, so a test starts with a report of two pages already open
// as the context's CurrentReport and can call OutputReport straight away. The lines are stored
// under the same name, CLERK, that the report is opened with.
class ViewerWindow : public ::testing::Test {
protected:
    void SetUp() override {
        env.store.addLines(u"CLERK"_s, LineStoreFixture::statementLines(100));
        OpenReportWithLogon(WindowTestEnvironment::textTemplate(2), {u"CLERK"_s});
    }
    WindowTestEnvironment env;
};

} // namespace

TEST_F(ViewerWindow, ShowsTheReportAtPageWidthAndKeepsTheViewerFillingTheWindow) {
    // A weak pointer, because a shared one would itself keep the report alive and expired() could
    // not become true.
    std::weak_ptr<tavorin::Report> report = context().CurrentReport;
    QPointer<frmReportViewer> seen;
    // Copied out while the window lives, since it is destroyed by the time OutputReport returns.
    // The flags start at the value the checks reject, so a timer that never ran cannot pass.
    struct {
        QString caption;
        QSize size;
        int zoom = 0, pages = 0;
        bool groupTree = false, sizable = false, modal = false, folded = true;
        QSize preferred, decoration;
        QRect frame;
        QVector<QRect> viewer, client;
    } got;
    QTimer::singleShot(0, [&] {
        seen = qobject_cast<frmReportViewer*>(QApplication::activeModalWidget());
        ASSERT_TRUE(seen);
        got.caption = seen->windowTitle();
        got.size = seen->size();
        got.zoom = seen->CRViewer1->zoom();
        got.pages = seen->CRViewer1->pageCount();
        got.groupTree = seen->CRViewer1->isGroupTreeShown();
        got.sizable = seen->isSizeGripEnabled();
        got.modal = seen->isModal();
        got.preferred = seen->CRViewer1->preferredSize();
        got.frame = seen->frameGeometry();
        got.decoration = seen->frameGeometry().size() - seen->size();
        // Qt gives this object name to the button a tool bar shows when its commands do not fit;
        // visible means that some are folded away.
        const auto* extension = seen->findChild<QWidget*>(u"qt_toolbar_ext_button"_s);
        got.folded = extension && extension->isVisible();
        for (const QSize size : {QSize(900, 700), QSize(400, 300), QSize(1280, 1024)}) {
            seen->resize(size);
            QApplication::processEvents();
            got.viewer << seen->CRViewer1->geometry();
            got.client << seen->rect();
        }
        seen->close();
    });
    OutputReport(true, u"Preliminary Statement of Account"_s, false);

    EXPECT_EQ(got.caption, u"Preliminary Statement of Account"_s);
    // At least the design size, and, the first time, wide enough for the tool bar and the
    // page at 100%, within the screen with its frame.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // For example, a preferred 800 by 1100 on a screen of 1280 by 1024 with a frame taking 2 by 30
    // gives 800 by 994: the design size changes nothing, then the height is cut to 1024 - 30.
    EXPECT_EQ(got.size,
              got.preferred.expandedTo(QSize(312, 213)).boundedTo(screen.size() - got.decoration));
    EXPECT_TRUE(screen.contains(got.frame));
    EXPECT_GE(got.size.width(), 312);
    EXPECT_GE(got.size.height(), 213);
    EXPECT_FALSE(got.folded) << "every command of the tool bar shows";
    EXPECT_EQ(got.zoom, ReportViewer::FitWidth);
    EXPECT_EQ(got.pages, 2);
    EXPECT_TRUE(got.groupTree);
    EXPECT_TRUE(got.sizable);
    EXPECT_TRUE(got.modal);
    // geometry() counts from the parent's corner and rect() starts at 0,0, so equal lists mean
    // that the viewer covers the window without a margin at each of the sizes.
    EXPECT_EQ(got.viewer, got.client);
    // Closed, the window and the report are gone.
    EXPECT_TRUE(seen.isNull());
    EXPECT_FALSE(context().CurrentReport);
    EXPECT_TRUE(report.expired());
}

// Ctrl+W closes the window as in every document viewer, and the report goes with it.
TEST_F(ViewerWindow, CtrlWClosesTheWindow) {
    std::weak_ptr<tavorin::Report> report = context().CurrentReport;
    bool shown = false;
    QTimer::singleShot(0, [&] {
        auto* window = qobject_cast<frmReportViewer*>(QApplication::activeModalWidget());
        ASSERT_TRUE(window);
        shown = window->isVisible();
        // Shortcuts go only to the active window, so it is activated and the events are run before
        // the key is sent.
        window->activateWindow();
        QApplication::processEvents();
        QTest::keyClick(window->CRViewer1, Qt::Key_W, Qt::ControlModifier);
        // The test fails here instead of hanging when the key did nothing.
        QTimer::singleShot(0, window, [window] {
            // The window is the timer's context object: once it is destroyed the timer is dropped,
            // so the pointer is not used after its window is gone.
            if (window->isVisible()) {
                ADD_FAILURE() << "Ctrl+W left the window open";
                window->close();
            }
        });
    });
    OutputReport(false, u"Statement"_s, false);
    EXPECT_TRUE(shown);
    EXPECT_FALSE(context().CurrentReport);
    EXPECT_TRUE(report.expired());
}

namespace {

// Opens the consolidated window, lets act run in it, closes it; the size it opened at.
QSize openViewer(const std::function<void(frmReportViewer&)>& act = {}) {
    OpenReportWithLogon(WindowTestEnvironment::textTemplate(2), {u"CLERK"_s});
    QSize opened;
    QTimer::singleShot(0, [&] {
        auto* window = qobject_cast<frmReportViewer*>(QApplication::activeModalWidget());
        ASSERT_TRUE(window);
        // Read before act runs: a resize in act shows only in what the next call returns.
        opened = window->size();
        if (act) {
            act(*window);
        }
        window->close();
    });
    OutputReport(false, u"Statement"_s, false);
    return opened;
}

} // namespace

// The window opens at the size the clerk last gave it, never below the design size and
// never beyond the screen; a stored size that is no size counts as none.
TEST_F(ViewerWindow, OpensAtTheSizeTheClerkLastGaveIt) {
    QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
    // What the frame takes of the screen.
    openViewer([&screen](frmReportViewer& w) { screen -= w.frameGeometry().size() - w.size(); });
    // Holds the size before the resize, which is also what the unusable sizes below must fall back
    // to.
    const QSize first = openViewer([](frmReportViewer& w) {
        w.resize(640, 480);
        QApplication::processEvents();
    });
    EXPECT_EQ(openViewer(), QSize(640, 480));
    // 100 by 80 is raised to the design size, and 5000 by 4000 is cut to the screen less the
    // frame. A text, or a size with a negative width, is not adjusted but ignored.
    const struct {
        QVariant stored;
        QSize opened;
    } cases[] = {
        {QSize(500, 400), QSize(500, 400)},
        {QSize(100, 80), QSize(312, 213)},
        {QSize(5000, 4000), screen},
        {u"wide"_s, first},
        {QSize(-5, 300), first},
    };
    for (const auto& c : cases) {
        // The temporary QSettings writes its file when it is destroyed at the end of the
        // statement, before the next window reads it. The value is stored anew for each row
        // because a closing window keeps its own size.
        QSettings(tavorin::WindowMemory::path(), QSettings::IniFormat)
            .setValue(u"frmReportViewer/size"_s, c.stored);
        EXPECT_EQ(openViewer(), c.opened) << c.stored.toString().toStdString();
    }
    // Unattended, nobody gave it a size: nothing is kept.
    QSettings(tavorin::WindowMemory::path(), QSettings::IniFormat).clear();
    context().run.unattended = true;
    OpenReportWithLogon(WindowTestEnvironment::textTemplate(2), {u"CLERK"_s});
    OutputReport(false, u"Statement"_s, false);
    EXPECT_FALSE(tavorin::WindowMemory::size(u"frmReportViewer"_s));
}

// The zoom the clerk chose is the one the next window opens at; a zoom set by the
// program is not a choice.
TEST_F(ViewerWindow, OpensAtTheZoomTheClerkChoseLast) {
    int zoom = 0;
    openViewer([&](frmReportViewer& w) {
        zoom = w.CRViewer1->zoom();
        // 150 is neither the zoom the window starts with nor the one Ctrl+2 gives, so the key
        // press makes a real change.
        w.CRViewer1->setZoom(150);
        w.activateWindow();
        QApplication::processEvents();
        QTest::keyClick(w.CRViewer1, Qt::Key_2, Qt::ControlModifier);
    });
    EXPECT_EQ(zoom, ReportViewer::FitWidth);
    openViewer([&](frmReportViewer& w) { zoom = w.CRViewer1->zoom(); });
    EXPECT_EQ(zoom, ReportViewer::FitPage);
    QSettings(tavorin::WindowMemory::path(), QSettings::IniFormat)
        .setValue(u"frmReportViewer/zoom"_s, u"huge"_s);
    openViewer([&](frmReportViewer& w) { zoom = w.CRViewer1->zoom(); });
    EXPECT_EQ(zoom, ReportViewer::FitWidth);
}

TEST_F(ViewerWindow, ADirectPrintReleasesTheReportAndOpensNoWindow) {
    bool windowOpened = false;
    QTimer::singleShot(0, [&] { windowOpened = QApplication::activeModalWidget() != nullptr; });
    OutputReport(false, u"Statement"_s, true);
    // Lets the timer fire now if it has not yet: its lambda writes to a local by reference and
    // must not run after the test has returned.
    QApplication::processEvents();
    EXPECT_FALSE(windowOpened);
    ASSERT_EQ(env.jobs.size(), 1);
    EXPECT_EQ(env.jobs[0].pages, 2);
    EXPECT_FALSE(context().CurrentReport);
}

TEST_F(ViewerWindow, AFailedDirectPrintKeepsTheReportOpen) {
    // The hook takes the place of the printer. What it throws passes through OutputReport to the
    // caller, and unlike a print that succeeds it leaves the report open.
    tavorin::hooks::printJob().install([](const tavorin::Document&, const QString&) {
        throw ComponentError(ComponentError::ReportEngine, u"printer jammed"_s);
    });
    const auto report = context().CurrentReport;
    EXPECT_THROW(OutputReport(false, u"Statement"_s, true), ComponentError);
    EXPECT_EQ(context().CurrentReport, report);
}

TEST_F(ViewerWindow, WithoutADefaultPrinterADirectPrintFailsNamingTheProblem) {
    // An empty function takes the hook away, so the print goes to the real printing code. The
    // check for a default printer must come before OutputReport, or a machine that has one would
    // print.
    tavorin::hooks::printJob().install({});
    if (!QPrinterInfo::defaultPrinter().isNull()) {
        GTEST_SKIP() << "this machine has a default printer";
    }
    try {
        OutputReport(false, u"Statement"_s, true);
        FAIL() << "printed without a printer";
    } catch (const ComponentError& error) {
        EXPECT_EQ(error.number(), ComponentError::ReportEngine);
        EXPECT_TRUE(error.description().startsWith(u"No default printer"_s))
            << error.description().toStdString();
    }
    EXPECT_TRUE(context().CurrentReport);
}

TEST_F(ViewerWindow, UnattendedTheWindowClosesItselfAfterWritingTheReport) {
    // No timer closes the window here: in an unattended run it has to write the PDF and close
    // without help.
    context().run.unattended = true;
    context().run.pdfPath = env.out.filePath(u"consolidated.pdf"_s);
    OutputReport(false, u"Preliminary Statement of Account"_s, false);
    EXPECT_FALSE(context().CurrentReport);
    EXPECT_EQ(context().run.reportsWritten, 1);
    EXPECT_GT(QFileInfo(context().run.pdfPath).size(), 0);
    EXPECT_THROW(OutputReport(false, u"again"_s, false), ComponentError);
}

namespace {

// Matches the label exactly and gives null when no button bears it, so the tests depend on the
// words "Print" and "Export" as the tool bar shows them.
QToolButton* toolButton(QWidget* viewer, const QString& text) {
    for (QToolButton* button : viewer->findChildren<QToolButton*>()) {
        if (button->text() == text) {
            return button;
        }
    }
    return nullptr;
}

} // namespace

// A clerk at the window chooses the printer, the copies and the pages in the print
// dialog; an unattended run has nobody to answer one, so its Print prints at once.
TEST_F(ViewerWindow, PrintAsksWithTheDialogOnlyWhenSomeoneIsThere) {
    for (const bool unattended : {false, true}) {
        OpenReportWithLogon(WindowTestEnvironment::textTemplate(2), {u"CLERK"_s});
        tavorin::nameCurrentReport(u"SOA"_s, u"A000001"_s, u"MACARAEG, ROMEO M."_s, u"detailed"_s);
        context().run.unattended = unattended;
        env.jobs.clear();
        QString dialogTitle;
        bool clicked = false, offersCurrentPage = false;
        QTimer::singleShot(0, [&] {
            auto* window = qobject_cast<frmReportViewer*>(QApplication::activeModalWidget());
            ASSERT_TRUE(window);
            QToolButton* print = toolButton(window->CRViewer1, u"Print"_s);
            ASSERT_TRUE(print);
            // Queued before the click, because click() blocks while the dialog is open and only
            // the dialog's event loop can run this. When no dialog comes, it fires in
            // processEvents below, finds the report window instead of a QPrintDialog, and does
            // nothing.
            QTimer::singleShot(0, [&] {
                if (auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget())) {
                    dialogTitle = dialog->windowTitle();
                    offersCurrentPage = dialog->testOption(QAbstractPrintDialog::PrintCurrentPage);
                    dialog->reject();
                }
            });
            print->click();
            clicked = true;
            QApplication::processEvents();
            window->close();
        });
        OutputReport(false, u"Statement of Accounts Sorted By Date"_s, false);
        ASSERT_TRUE(clicked);
        if (unattended) {
            EXPECT_TRUE(dialogTitle.isEmpty()) << "a dialog waited for nobody";
            ASSERT_EQ(env.jobs.size(), 1);
            // The job's name is the parts given to nameCurrentReport, in their order and joined by
            // blanks; the dialog's title puts "Print" before the same name.
            EXPECT_EQ(env.jobs[0].name, u"SOA A000001 MACARAEG, ROMEO M. detailed"_s);
        } else {
            EXPECT_EQ(dialogTitle, u"Print SOA A000001 MACARAEG, ROMEO M. detailed"_s);
            EXPECT_TRUE(offersCurrentPage) << "the dialog has no current page";
            EXPECT_TRUE(env.jobs.isEmpty()) << "the cancelled dialog printed";
        }
    }
}

// After a print the window says where the report went, so the clerk knows the queue and
// the job to look for.
TEST_F(ViewerWindow, AfterAPrintTheWindowSaysWhereTheJobWent) {
    QString status;
    bool hiddenBefore = false;
    QTimer::singleShot(0, [&] {
        auto* window = qobject_cast<frmReportViewer*>(QApplication::activeModalWidget());
        ASSERT_TRUE(window);
        hiddenBefore = window->CRViewer1->statusLabel()->isHidden();
        window->CRViewer1->printReport();
        // The text counts only when the label can be seen; a message set on a hidden label would
        // leave status empty and fail.
        status = window->CRViewer1->statusLabel()->isVisible()
                     ? window->CRViewer1->statusLabel()->text()
                     : QString();
        window->close();
    });
    context().run.printer = u"LASER3"_s;
    OutputReport(false, u"Statement"_s, false);
    EXPECT_TRUE(hiddenBefore);
    EXPECT_EQ(status, u"Sent to LASER3: 2 pages"_s);
}

// The title names the admission and the patient after the report's caption, which stays
// first and as it is.
TEST(ViewerTitle, NamesTheAdmissionAndThePatientAfterTheCaption) {
    // Admission and patient lose their outer blanks, and a line break with blanks inside a name
    // becomes one blank. When both are blank the dash is left out too. The caption keeps even its
    // outer blanks.
    const struct {
        const char* caption;
        const char* admission;
        const char* patient;
        const char* title;
    } cases[] = {
        {"Statement of Accounts Sorted By Date", "0012345", "DELA CRUZ, JUAN",
         "Statement of Accounts Sorted By Date \u2014 0012345 DELA CRUZ, JUAN"},
        {"EMERGENCY Transactions", " 0012345 ", "", "EMERGENCY Transactions \u2014 0012345"},
        {"Preliminary Statement of Account", "", "IBA\u00d1EZ,\n  MARIA",
         "Preliminary Statement of Account \u2014 IBA\u00d1EZ, MARIA"},
        {"Preliminary Statement of Account", "", "", "Preliminary Statement of Account"},
        {" Statement of Accounts ", " ", "\t", " Statement of Accounts "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tavorin::viewerTitle(QString::fromUtf8(c.caption), QString::fromUtf8(c.admission),
                                       QString::fromUtf8(c.patient)),
                  QString::fromUtf8(c.title))
            << c.caption;
    }
}

// Export proposes the admission and the kind of report, never one name for everybody.
TEST_F(ViewerWindow, ExportProposesTheAdmissionAndTheKindOfReport) {
    // The proposed file name takes the admission, the kind and the detail and leaves the patient's
    // name out, unlike the name of a print job.
    tavorin::nameCurrentReport(u"SOA"_s, u"A000001"_s, u"MACARAEG, ROMEO M."_s, u"summary"_s);
    QString proposed;
    QTimer::singleShot(0, [&] {
        auto* window = qobject_cast<frmReportViewer*>(QApplication::activeModalWidget());
        ASSERT_TRUE(window);
        QTimer::singleShot(0, [&] {
            if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                proposed = QFileInfo(dialog->selectedFiles().value(0)).fileName();
                dialog->reject();
            }
        });
        toolButton(window->CRViewer1, u"Export"_s)->click();
        window->close();
    });
    OutputReport(false, u"Statement of Accounts Sorted By Date"_s, false);
    EXPECT_EQ(proposed, u"A000001 SOA summary.pdf"_s);
}

TEST(RunCopies, TheNthReportOfARequestIsNumberedBeforeTheExtension) {
    // The number goes before the last dot of the file's name, and the first report keeps its path.
    // Only the last suffix counts, so "statement.tar.txt" with 3 becomes "statement.tar-3.txt". A
    // dot in a folder's name starts no extension: "/out.d/statement" with 2 becomes
    // "/out.d/statement-2".
    const struct {
        const char* path;
        int n;
        const char* numbered;
    } cases[] = {
        {"/out/statement.pdf", 1, "/out/statement.pdf"},
        {"/out/statement.pdf", 2, "/out/statement-2.pdf"},
        {"/out/statement.tar.txt", 3, "/out/statement.tar-3.txt"},
        {"/out/statement", 2, "/out/statement-2"},
        {"/out.d/statement", 2, "/out.d/statement-2"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tavorin::numberedPath(QString::fromUtf8(c.path), c.n),
                  QString::fromUtf8(c.numbered));
    }
}
