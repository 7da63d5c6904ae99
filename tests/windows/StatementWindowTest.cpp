#include "support/QtPrinters.h"
#include "support/StatementRequest.h"
#include "windows/WindowTestSupport.h"

#include "reportengine/Report.h"
#include "reportengine/ReportViewer.h"
#include "reports/ReportOutput.h"
#include "textstatement/Progress.h"
#include "textstatement/TextStatement.h"
#include "values/ComponentError.h"
#include "values/ProcessHooks.h"
#include "windows/StatementWindow.h"
#include "windows/frmReportViewerForSA.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>
#include <vector>

using namespace Qt::StringLiterals;

using tavorin::ComponentError;
using tavorin::context;
using tavorin::frmReportViewerForSA;
using tavorin::Progress;
using tavorin::ReportOutput;
using tavorin::StatementRequest;
using tavorin::StatementWorkspace;
using tavorin::testing::requestOf;

namespace {

// What a test does in place of the text statement's build.
using Build = std::function<void(StatementWorkspace&, Progress&, ReportOutput&)>;

// The window's build that runs build, whatever the request.
tavorin::TextStatementBuild built(Build build) {
    return [build = std::move(build)](const StatementRequest&, StatementWorkspace& ws,
                                      Progress& progress,
                                      ReportOutput& output) { build(ws, progress, output); };
}

const QString kCaption = u"Statement of Accounts Sorted By Date"_s;

// Runs one request in the window; after is called once the build has returned and the
// window has handled its result, and it decides when the window closes.
void runRequest(frmReportViewerForSA& window, const Build& build, std::function<void()> after) {
    const Build scheduled = [&window, build, after](StatementWorkspace& ws, Progress& progress,
                                                    ReportOutput& output) {
        // Scheduled once the build is over: the build itself lets the window repaint.
        try {
            build(ws, progress, output);
        } catch (...) {
            QTimer::singleShot(0, &window, after);
            throw;
        }
        QTimer::singleShot(0, &window, after);
    };
    // A window that never becomes active would hang the test; this ends it instead.
    QTimer::singleShot(30000, &window, [&window] {
        ADD_FAILURE() << "the statement window did not finish";
        window.reject();
    });
    window.showStatement(requestOf(context()), built(scheduled));
}

class StatementWindow : public ::testing::Test {
protected:
    WindowTestEnvironment env;
    // The build of the requests a test makes through ShowStatementWindow.
    Build build;
};

} // namespace

TEST_F(StatementWindow, ShowsLoadingThenTheStatementMaximisedAtZoom105) {
    env.store.addLines(u"CLERK"_s, LineStoreFixture::statementLines(150));
    frmReportViewerForSA window;
    EXPECT_FALSE(window.tmr1->isActive());
    EXPECT_EQ(window.tmr1->interval(), 10);

    struct {
        QString caption, label;
        bool labelShown = false, barShown = false, viewerHidden = false, timerStopped = false;
        bool viewerTabStop = true;
        QSize client;
        int barWidth = 0;
        bool gridsEmpty = false;
    } during;
    struct {
        bool maximised = false, viewerShown = false, open = false;
        QString caption;
        QRect viewer, client;
        int zoom = 0, pages = 0;
    } after;
    std::weak_ptr<tavorin::Report> shown;

    runRequest(
        window,
        [&](StatementWorkspace& ws, Progress& progress, ReportOutput& output) {
            during.caption = window.windowTitle();
            during.label = window.lblComment->text();
            during.labelShown = window.lblComment->isVisible();
            during.barShown = window.pb1->isVisible();
            during.barWidth = window.pb1->width();
            during.viewerHidden = window.CRViewer1->isHidden();
            during.viewerTabStop = window.CRViewer1->focusPolicy() & Qt::TabFocus;
            during.timerStopped = !window.tmr1->isActive();
            during.client = window.size();
            during.gridsEmpty = ws.Grid1.rows() == 0 && ws.Grid1.cols() == 16 &&
                                ws.grid6.rows() == 0 && ws.grid6.cols() == 15;
            progress.setMaximum(150);
            progress.setValue(75);
            window.grab().save(
                WindowTestEnvironment::screenshotPath(u"statement-window-loading.png"_s));
            output.openReportWithLogon(WindowTestEnvironment::textTemplate(2), {u"CLERK"_s});
            shown = context().CurrentReport;
            output.outputReport(false, kCaption, false);
        },
        [&] {
            after.maximised = window.windowState() & Qt::WindowMaximized;
            after.caption = window.windowTitle();
            after.viewerShown = window.CRViewer1->isVisible();
            after.viewer = window.CRViewer1->geometry();
            after.client = window.rect();
            after.zoom = window.CRViewer1->zoom();
            after.pages = window.CRViewer1->pageCount();
            after.open = window.isVisible();
            // Offscreen windows keep their size when maximised: give the picture room.
            window.CRViewer1->resize(900, 1000);
            window.CRViewer1->grab().save(
                WindowTestEnvironment::screenshotPath(u"statement-window-viewer.png"_s));
            window.close();
        });

    EXPECT_EQ(during.caption, u" Statement of Accounts "_s);
    EXPECT_EQ(during.label, u"Loading..."_s);
    EXPECT_TRUE(during.labelShown);
    EXPECT_TRUE(during.barShown);
    EXPECT_EQ(during.barWidth, 304);
    EXPECT_TRUE(during.viewerHidden);
    EXPECT_FALSE(during.viewerTabStop);
    EXPECT_TRUE(during.timerStopped);
    EXPECT_EQ(during.client, QSize(313, 427));
    EXPECT_TRUE(during.gridsEmpty);
    EXPECT_TRUE(window.lblComment->font().bold());
    EXPECT_DOUBLE_EQ(window.lblComment->font().pointSizeF(), 9.75);

    EXPECT_TRUE(after.open);
    EXPECT_TRUE(after.maximised);
    EXPECT_EQ(after.caption, kCaption);
    EXPECT_TRUE(after.viewerShown);
    EXPECT_EQ(after.viewer, after.client);
    EXPECT_EQ(after.zoom, 105);
    EXPECT_EQ(after.pages, 3);
    // Closing released the report.
    EXPECT_FALSE(context().CurrentReport);
    EXPECT_TRUE(shown.expired());
    EXPECT_GT(
        QFileInfo(WindowTestEnvironment::screenshotPath(u"statement-window-loading.png"_s)).size(),
        0);
}

// The statement shows at 105% until the clerk chooses another zoom; from then on every
// statement shows at the zoom chosen last.
TEST_F(StatementWindow, TheNextStatementShowsAtTheZoomTheClerkChoseLast) {
    env.store.addLines(u"CLERK"_s, LineStoreFixture::statementLines(100));
    frmReportViewerForSA window;
    const auto show = [](StatementWorkspace&, Progress&, ReportOutput& output) {
        output.openReportWithLogon(WindowTestEnvironment::textTemplate(2), {u"CLERK"_s});
        output.outputReport(false, kCaption, false);
    };
    QVector<int> zooms;
    for (const Qt::Key choice : {Qt::Key_2, Qt::Key_Minus, Qt::Key_unknown}) {
        runRequest(window, show, [&] {
            zooms << window.CRViewer1->zoom();
            if (choice != Qt::Key_unknown) {
                QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window,
                                choice, Qt::ControlModifier);
            }
            window.close();
        });
    }
    // Fit Page, then one step below the zoom that fitted the page.
    ASSERT_EQ(zooms.size(), 3);
    EXPECT_EQ(zooms[0], 105);
    EXPECT_EQ(zooms[1], tavorin::ReportViewer::FitPage);
    EXPECT_GE(zooms[2], 25);
    EXPECT_LE(zooms[2], 100);
}

TEST_F(StatementWindow, TheSecondRequestStartsFromTheDesignStateButKeepsTheWindowsValues) {
    env.store.addLines(u"CLERK"_s, {u"one line"_s});
    frmReportViewerForSA window;
    runRequest(
        window,
        [&](StatementWorkspace& ws, Progress& progress, ReportOutput& output) {
            ws.Grid1.addItem(u"A1\t100"_s);
            ws.grid6.addItem(u"x"_s);
            ws.pageState.PageNo = 4;
            ws.listingTotals.Balance = u"1,234.50"_s;
            progress.setMaximum(10);
            progress.setValue(10);
            output.openReportWithLogon(WindowTestEnvironment::textTemplate(2), {u"CLERK"_s});
            output.outputReport(false, kCaption, false);
        },
        [&] { window.close(); });

    struct {
        QString caption;
        int barValue = 0, barMax = 0, gridRows = -1, pageNo = 0;
        bool viewerHidden = false, maximised = true;
        QString balance;
    } second;
    runRequest(
        window,
        [&](StatementWorkspace& ws, Progress&, ReportOutput&) {
            second.caption = window.windowTitle();
            second.barValue = window.pb1->value();
            second.barMax = window.pb1->maximum();
            second.gridRows = ws.Grid1.rows() + ws.grid6.rows();
            second.pageNo = ws.pageState.PageNo;
            second.balance = ws.listingTotals.Balance;
            second.viewerHidden = window.CRViewer1->isHidden();
            second.maximised = window.windowState() & Qt::WindowMaximized;
        },
        [&] { window.close(); });
    EXPECT_EQ(second.caption, u" Statement of Accounts "_s);
    EXPECT_EQ(second.barValue, -1); // the bar's design state: no value yet
    EXPECT_EQ(second.barMax, 100);
    EXPECT_EQ(second.gridRows, 0);
    EXPECT_EQ(second.pageNo, 4);
    EXPECT_EQ(second.balance, u"1,234.50"_s);
    EXPECT_TRUE(second.viewerHidden);
    EXPECT_FALSE(second.maximised);
}

TEST_F(StatementWindow, ADirectPrintPrintsOnceAndTheWindowStaysOpenUntilClosed) {
    env.store.addLines(u"CLERK"_s, LineStoreFixture::statementLines(100));
    frmReportViewerForSA window;
    bool openAfterPrint = false, maximised = false;
    QString caption;
    std::weak_ptr<tavorin::Report> printed;
    runRequest(
        window,
        [&](StatementWorkspace&, Progress&, ReportOutput& output) {
            output.openReportWithLogon(WindowTestEnvironment::textTemplate(4), {u"CLERK"_s});
            printed = context().CurrentReport;
            output.outputReport(false, kCaption, true);
        },
        [&] {
            openAfterPrint = window.isVisible();
            maximised = window.windowState() & Qt::WindowMaximized;
            caption = window.windowTitle();
            // Printed through the viewer, the report stays open with the window, and the
            // viewer shows what was printed.
            EXPECT_FALSE(printed.expired());
            EXPECT_EQ(window.CRViewer1->pageCount(), 2);
            EXPECT_EQ(window.CRViewer1->currentPage(), 1);
            window.close();
        });
    ASSERT_EQ(env.jobs.size(), 1);
    EXPECT_EQ(env.jobs[0].pages, 2);
    EXPECT_EQ(env.jobs[0].lines, LineStoreFixture::statementLines(100));
    EXPECT_TRUE(openAfterPrint);
    EXPECT_TRUE(maximised);
    EXPECT_EQ(caption, kCaption);
    EXPECT_TRUE(printed.expired());
}

// On a desktop the window manager grants the maximised size some time after the window
// asked for it. The viewer takes that size when it comes, and keeps it when the window
// is restored.
TEST_F(StatementWindow, TheViewerTakesTheMaximisedSizeWhenTheDesktopGrantsIt) {
    env.store.addLines(u"CLERK"_s, LineStoreFixture::statementLines(100));
    frmReportViewerForSA window;
    QSize granted, restoredViewer;
    QRect grantedViewer;
    runRequest(
        window,
        [&](StatementWorkspace&, Progress&, ReportOutput& output) {
            output.openReportWithLogon(WindowTestEnvironment::textTemplate(2), {u"CLERK"_s});
            output.outputReport(false, kCaption, false);
        },
        [&] {
            // The platform grants the maximised size after the window asked for it.
            const QSize design(313, 427);
            EXPECT_TRUE(QTest::qWaitFor([&] { return window.size() != design; }, 5000));
            granted = window.size();
            grantedViewer = window.CRViewer1->geometry();
            window.setWindowState(Qt::WindowNoState);
            EXPECT_TRUE(QTest::qWaitFor([&] { return window.size() == design; }, 5000));
            restoredViewer = window.CRViewer1->size();
            window.close();
        });
    EXPECT_GT(granted.width(), 313);
    EXPECT_GT(granted.height(), 427);
    EXPECT_EQ(grantedViewer, QRect(QPoint(0, 0), granted));
    EXPECT_EQ(restoredViewer, granted);
}

// The viewer of the statement window holds no focus while the statement is built; once
// it shows, its keys work in the window without a click first.
TEST_F(StatementWindow, TheViewerKeysWorkAsSoonAsTheStatementShows) {
    env.store.addLines(u"CLERK"_s, LineStoreFixture::statementLines(72 * 3));
    frmReportViewerForSA window;
    struct Key {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int page;
    };
    const Key keys[] = {{Qt::Key_PageDown, Qt::ControlModifier, 2},
                        {Qt::Key_End, Qt::ControlModifier, 3},
                        {Qt::Key_PageUp, Qt::ControlModifier, 2},
                        {Qt::Key_Home, Qt::ControlModifier, 1}};
    QVector<int> pages;
    bool tabStopDuringBuild = true, tabStopAfter = false;
    runRequest(
        window,
        [&](StatementWorkspace&, Progress&, ReportOutput& output) {
            tabStopDuringBuild = window.CRViewer1->focusPolicy() & Qt::TabFocus;
            output.openReportWithLogon(WindowTestEnvironment::textTemplate(2), {u"CLERK"_s});
            output.outputReport(false, kCaption, false);
        },
        [&] {
            tabStopAfter = window.CRViewer1->focusPolicy() & Qt::TabFocus;
            QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
            for (const Key& k : keys) {
                QTest::keyClick(target, k.key, k.modifiers);
                pages << window.CRViewer1->currentPage();
            }
            window.close();
        });
    EXPECT_FALSE(tabStopDuringBuild);
    EXPECT_TRUE(tabStopAfter);
    EXPECT_EQ(pages, (QVector<int>{2, 3, 2, 1}));
}

TEST_F(StatementWindow, AnErrorOfTheBuildIsShownInTheWindowWhichStaysClosable) {
    const struct {
        std::function<void()> fail;
        const char* shown;
    } cases[] = {
        {[] {
             throw ComponentError(3704, u"Operation is not allowed when the "
                                        u"object is closed."_s);
         },
         "Error 3704: Operation is not allowed when the object is closed."},
        {[] { throw std::runtime_error("out of memory"); }, "Error 5: out of memory"},
    };
    frmReportViewerForSA window;
    for (const auto& c : cases) {
        QString shownText, details;
        bool shown = false, open = false, loadingShown = true, barShown = true;
        bool iconShown = false, detailsReadOnly = false, closeIsDefault = false;
        bool closeHasFocus = false, stillOpenAfterCopy = false;
        QString copied;
        QRect panel, client, screen, frame;
        QSize size, textHint;
        runRequest(
            window, [&](StatementWorkspace&, Progress&, ReportOutput&) { c.fail(); },
            [&] {
                shown = window.lblError->isVisible();
                shownText = window.lblError->text();
                open = window.isVisible();
                loadingShown = window.lblComment->isVisible();
                barShown = window.pb1->isVisible();
                iconShown = window.errorIcon->isVisible() && !window.errorIcon->pixmap().isNull();
                details = window.errorDetails->toPlainText();
                detailsReadOnly = window.errorDetails->isReadOnly();
                closeIsDefault = window.errorClose->isVisible() && window.errorClose->isDefault();
                closeHasFocus = window.errorClose->hasFocus();
                panel = window.errorPanel->geometry();
                client = window.rect();
                size = window.size();
                textHint = window.lblError->size();
                screen = window.screen()->availableGeometry();
                frame = window.frameGeometry();
                window.grab().save(
                    WindowTestEnvironment::screenshotPath(u"statement-window-error.png"_s));
                // The details can be copied out, as from a message box.
                window.errorDetails->selectAll();
                window.errorDetails->copy();
                copied = QApplication::clipboard()->text();
                stillOpenAfterCopy = window.isVisible();
                // Close is the default button: it is what ends the window.
                window.errorClose->click();
            });
        EXPECT_TRUE(shown);
        // The error replaces the loading text and the bar.
        EXPECT_FALSE(loadingShown);
        EXPECT_FALSE(barShown);
        EXPECT_TRUE(shownText.contains(QString::fromUtf8(c.shown))) << shownText.toStdString();
        EXPECT_TRUE(iconShown);
        EXPECT_TRUE(detailsReadOnly);
        EXPECT_TRUE(details.contains(QString::fromUtf8(c.shown).section(QLatin1String(": "), 1)))
            << details.toStdString();
        EXPECT_EQ(copied, details);
        EXPECT_TRUE(stillOpenAfterCopy);
        EXPECT_TRUE(closeIsDefault);
        EXPECT_TRUE(closeHasFocus);
        // A window of sensible size, the whole of it the message, on the screen.
        EXPECT_EQ(panel, client);
        EXPECT_GE(size.width(), 480);
        EXPECT_GE(size.height(), 240);
        EXPECT_TRUE(screen.contains(frame)) << "frame off the screen";
        EXPECT_TRUE(open);
        EXPECT_FALSE(window.isVisible()) << "Close left the window open";
        ASSERT_TRUE(window.lastError());
    }
}

// Enter, as in a message box, presses Close.
TEST_F(StatementWindow, EnterClosesTheErrorAsItsDefaultButton) {
    frmReportViewerForSA window;
    bool pressed = false;
    runRequest(
        window,
        [&](StatementWorkspace&, Progress&, ReportOutput&) {
            throw ComponentError(3704, u"the object is closed"_s);
        },
        [&] {
            QObject::connect(window.errorClose, &QPushButton::clicked, [&] { pressed = true; });
            window.activateWindow();
            QApplication::processEvents();
            QTest::keyClick(&window, Qt::Key_Return);
            QTimer::singleShot(0, &window, [&window] {
                if (window.isVisible()) {
                    ADD_FAILURE() << "Enter left the window open";
                    window.close();
                }
            });
        });
    EXPECT_TRUE(pressed);
    EXPECT_FALSE(window.isVisible());
}

// The build never returns to the event loop; the window still repaints now and then as
// the bar moves.
TEST_F(StatementWindow, TheWindowIsRepaintedWhileTheBuildRuns) {
    frmReportViewerForSA window;
    bool deliveredDuringBuild = false;
    runRequest(
        window,
        [&](StatementWorkspace&, Progress& progress, ReportOutput&) {
            bool delivered = false;
            QTimer::singleShot(0, &window, [&delivered] { delivered = true; });
            progress.setMaximum(3);
            for (int i = 1; i <= 3; ++i) {
                QThread::msleep(60); // longer than the window waits between repaints
                progress.setValue(i);
            }
            deliveredDuringBuild = delivered;
        },
        [&] { window.close(); });
    EXPECT_TRUE(deliveredDuringBuild);
    EXPECT_EQ(window.pb1->value(), 3);
}

// The build sets a value for every row, far faster than the window repaints: each value
// is kept, read back at once, and the bar ends on the last one.
TEST_F(StatementWindow, TheBarKeepsEveryValueAndEndsOnTheLast) {
    frmReportViewerForSA window;
    std::vector<int> readBack;
    runRequest(
        window,
        [&](StatementWorkspace&, Progress& progress, ReportOutput&) {
            progress.setMinimum(0);
            progress.setMaximum(5000);
            for (int i = 1; i <= 5000; ++i) {
                progress.setValue(i);
                readBack.push_back(progress.value());
            }
            // The latest, not the highest, is the value.
            progress.setValue(4321);
            readBack.push_back(progress.value());
            readBack.push_back(progress.maximum());
        },
        [&] { window.close(); });
    ASSERT_EQ(readBack.size(), 5002u);
    for (int i = 0; i < 5000; ++i) {
        ASSERT_EQ(readBack[i], i + 1);
    }
    EXPECT_EQ(readBack[5000], 4321);
    EXPECT_EQ(readBack[5001], 5000);
    EXPECT_EQ(window.pb1->value(), 4321);
}

// Coming back to the window (another activation) never builds a shown statement again.
TEST_F(StatementWindow, OnlyTheFirstActivationOfAShowingStartsABuild) {
    frmReportViewerForSA window;
    bool timerArmedAgain = true;
    runRequest(
        window, [](StatementWorkspace&, Progress&, ReportOutput&) {},
        [&] {
            QEvent activate(QEvent::WindowActivate);
            QCoreApplication::sendEvent(&window, &activate);
            timerArmedAgain = window.tmr1->isActive();
            QTest::qWait(50);
            window.close();
        });
    EXPECT_FALSE(timerArmedAgain);
    EXPECT_EQ(window.buildsStarted(), 1);
}

// Unattended, the one statement window closes itself and every report it printed or
// showed is also written to the run's files; the second one to NAME-2.EXT.
TEST_F(StatementWindow, UnattendedRequestsWriteEachReportAndCloseByThemselves) {
    const QStringList detailed = LineStoreFixture::statementLines(80);
    env.store.addLines(u"CLERK"_s, detailed);
    context().run.unattended = true;
    context().run.pdfPath = env.out.filePath(u"statement.pdf"_s);
    context().run.textPath = env.out.filePath(u"statement.txt"_s);
    build = [](StatementWorkspace&, Progress&, ReportOutput& output) {
        output.openReportWithLogon(WindowTestEnvironment::textTemplate(2), {u"CLERK"_s});
        output.outputReport(false, kCaption, true);
        output.openReportWithLogon(WindowTestEnvironment::textTemplate(4), {u"CLERK"_s});
        output.outputReport(false, kCaption, false);
    };
    tavorin::ShowStatementWindow(requestOf(context()), built(build));
    EXPECT_EQ(context().run.reportsWritten, 2);
    EXPECT_EQ(env.jobs.size(), 1);
    for (const char* name : {"statement.pdf", "statement-2.pdf"}) {
        EXPECT_GT(QFileInfo(env.out.filePath(QLatin1String(name))).size(), 0) << name;
    }
    for (const char* name : {"statement.txt", "statement-2.txt"}) {
        QFile file(env.out.filePath(QLatin1String(name)));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        EXPECT_EQ(QString::fromUtf8(file.readAll()), LineStoreFixture::exportedText(detailed));
    }
    EXPECT_FALSE(context().CurrentReport);

    // An unattended run has nobody to read the window: the error comes back to the caller.
    build = [](StatementWorkspace&, Progress&, ReportOutput&) {
        throw ComponentError(ComponentError::ReportEngine, u"no template"_s);
    };
    try {
        tavorin::ShowStatementWindow(requestOf(context()), built(build));
        FAIL() << "no error";
    } catch (const ComponentError& error) {
        EXPECT_EQ(error.number(), ComponentError::ReportEngine);
        EXPECT_EQ(error.description(), u"no template"_s);
    }
}

// Nobody sees an unattended request: it makes no widget at all, and still prints and
// writes what the window would, on work tables that start empty and values that stay with
// the component; its bar goes to the run's progress, ending on the build's last value.
TEST_F(StatementWindow, AnUnattendedRequestMakesNoWidget) {
    env.store.addLines(u"CLERK"_s, LineStoreFixture::statementLines(80));
    context().run.unattended = true;
    context().run.pdfPath = env.out.filePath(u"headless.pdf"_s);
    std::vector<int> drawn;
    tavorin::hooks::unattendedProgress().install(
        [&drawn](int, int, int value) { drawn.push_back(value); });
    const QList<QWidget*> before = QApplication::allWidgets();
    QList<QWidget*> during;
    bool gridsEmpty = false;
    qint16 pageLength = 0;
    for (const bool print : {true, false}) {
        SCOPED_TRACE(print ? "printed" : "shown");
        drawn.clear();
        build = [&](StatementWorkspace& ws, Progress& progress, ReportOutput& output) {
            gridsEmpty = ws.grid6.rows() == 0 && ws.grid6.cols() == tavorin::ListingColumns::Count;
            ws.grid6.setRows(3);
            pageLength = ws.pageState.PageLength;
            ws.pageState.PageLength = 60;
            progress.setMaximum(10);
            progress.setValue(7);
            output.openReportWithLogon(WindowTestEnvironment::textTemplate(2), {u"CLERK"_s});
            output.outputReport(false, kCaption, print);
            during = QApplication::allWidgets();
        };
        tavorin::ShowStatementWindow(requestOf(context()), built(build));
        EXPECT_EQ(during.size(), before.size());
        EXPECT_EQ(QApplication::allWidgets().size(), before.size());
        EXPECT_TRUE(gridsEmpty);
        EXPECT_FALSE(context().CurrentReport);
        EXPECT_EQ(drawn, (std::vector<int>{7, -1}));
    }
    EXPECT_EQ(pageLength, 60) << "the window's values did not stay for the next request";
    EXPECT_EQ(env.jobs.size(), 1);
    EXPECT_EQ(context().run.reportsWritten, 2);
    EXPECT_GT(QFileInfo(env.out.filePath(u"headless-2.pdf"_s)).size(), 0);
    tavorin::hooks::unattendedProgress().install({});
}

TEST_F(StatementWindow, TheConnectionFailureNoticeIsAMessageBoxWithOk) {
    tavorin::installNotificationBox();
    const QString driver = u"[unixODBC][FreeTDS][SQL Server]Unable to connect to data source"_s;
    QString title, text, details;
    QMessageBox::StandardButtons buttons;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_TRUE(box);
        title = box->windowTitle();
        text = box->text();
        details = box->detailedText();
        buttons = box->standardButtons();
        box->button(QMessageBox::Ok)->click();
    });
    tavorin::showNotification(u"Connection to server was not established."_s, u"Notification"_s,
                              driver);
    EXPECT_EQ(title, u"Notification"_s);
    EXPECT_EQ(text, u"Connection to server was not established."_s);
    EXPECT_EQ(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    // The driver's message is under "Show details", and the next notice has only its own.
    EXPECT_EQ(details, driver);
    EXPECT_TRUE(tavorin::notificationDetails().isEmpty());
}

// While the statement is built the window says whose it is: "Loading...", the admission
// and the patient's name, centred, with the bar under them.
TEST_F(StatementWindow, TheLoadingTextSaysWhoseStatementItIsCentredAboveTheBar) {
    context().AdmissionNumber = u"A000123"_s;
    frmReportViewerForSA window;
    struct Shot {
        QString patient;
        QRect label, who, bar;
    };
    Shot atStart, named;
    const auto shot = [&window] {
        return Shot{window.lblPatient->text(), window.lblComment->geometry(),
                    window.lblPatient->geometry(), window.pb1->geometry()};
    };
    runRequest(
        window,
        [&](StatementWorkspace&, Progress& progress, ReportOutput& output) {
            atStart = shot();
            progress.setMaximum(10);
            progress.setValue(4);
            // A name is shown as written, even one that looks like markup.
            output.patientKnown(u"A000123"_s, u"DELA CRUZ, <b>JUAN</b>"_s);
            named = shot();
            window.grab().save(
                WindowTestEnvironment::screenshotPath(u"statement-window-loading-patient.png"_s));
        },
        [&] { window.close(); });
    EXPECT_EQ(atStart.patient, u"Admission No. A000123"_s);
    EXPECT_EQ(named.patient, u"Admission No. A000123\nDELA CRUZ, <b>JUAN</b>"_s);
    EXPECT_EQ(window.lblPatient->textFormat(), Qt::PlainText);
    EXPECT_EQ(window.lblComment->text(), u"Loading..."_s);
    const QSize client(313, 427);
    for (const Shot& s : {atStart, named}) {
        // One under the other: the loading text, whose it is, the bar.
        EXPECT_LE(s.label.bottom(), s.who.top());
        EXPECT_LE(s.who.bottom(), s.bar.top());
        EXPECT_EQ(s.bar.width(), 304);
        // Centred across, and the block in the middle of the window.
        for (const QRect& r : {s.label, s.who, s.bar}) {
            EXPECT_NEAR(r.center().x(), client.width() / 2.0, 2);
        }
        EXPECT_NEAR((s.label.top() + s.bar.bottom()) / 2.0, client.height() / 2.0, 3);
    }
    EXPECT_GT(named.who.height(), atStart.who.height()) << "the name is a line of its own";
    context().AdmissionNumber.clear();
}

// An attended run shows the build's error in the window and returns once the clerk has
// closed it; the error is still there for the host to report, as an unattended run
// throws it.
TEST_F(StatementWindow, TheErrorOfAnAttendedBuildStaysForTheHostAfterTheWindowCloses) {
    build = [](StatementWorkspace&, Progress&, ReportOutput&) {
        QTimer::singleShot(0, [] {
            if (QWidget* window = QApplication::activeModalWidget()) {
                window->close();
            }
        });
        throw ComponentError(3021, u"No admission A999999 in the billing database"_s);
    };
    context().run.unattended = false;
    EXPECT_NO_THROW(tavorin::ShowStatementWindow(requestOf(context()), built(build)));
    ASSERT_TRUE(tavorin::lastStatementFailure());
    EXPECT_EQ(tavorin::lastStatementFailure()->number(), 3021);
    EXPECT_EQ(tavorin::lastStatementFailure()->description(),
              u"No admission A999999 in the billing database"_s);

    context().run.unattended = true;
    try {
        tavorin::ShowStatementWindow(requestOf(context()), built(build));
        ADD_FAILURE() << "the unattended build's error was not thrown";
    } catch (const ComponentError& e) {
        EXPECT_EQ(e.number(), tavorin::lastStatementFailure()->number());
        EXPECT_EQ(e.description(), tavorin::lastStatementFailure()->description());
    }
    build = [](StatementWorkspace&, Progress&, ReportOutput&) {
        QTimer::singleShot(0, [] {
            if (QWidget* window = QApplication::activeModalWidget()) {
                window->close();
            }
        });
    };
    context().run.unattended = false;
    tavorin::ShowStatementWindow(requestOf(context()), built(build));
    EXPECT_FALSE(tavorin::lastStatementFailure()) << "a build that went through left an error";
    tavorin::destroyStatementWindow();
}
