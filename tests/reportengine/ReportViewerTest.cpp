#include "support/LineStoreFixture.h"
#include "support/QtPrinters.h"

#include "reportengine/Report.h"
#include "reportengine/ReportViewer.h"
#include "values/ComponentError.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

using tavorin::ComponentError;
using tavorin::reportengine::Report;
using tavorin::reportengine::ReportViewer;

namespace {

struct ViewerFixture {
    LineStoreFixture store;
    std::shared_ptr<Report> report;
    ReportViewer viewer;

    explicit ViewerFixture(int lines) {
        store.addLines(QStringLiteral("U"), LineStoreFixture::statementLines(lines));
        report = Report::open(QStringLiteral(TAVORIN_TEMPLATES_DIR "/textonlyprototype2.rpt"));
        report->setLogOnInfo(0, store.folder(), QString(), QStringLiteral("sa"), QString());
        report->setParameterValue(0, QStringLiteral("U"));
        viewer.resize(800, 600);
        viewer.setReportSource(report);
        viewer.show();
        QApplication::processEvents();
    }
};

} // namespace

TEST(ReportViewer, NavigatesPagesAndClampsAtBothEnds) {
    ViewerFixture f(72 * 3 + 1);
    EXPECT_EQ(f.viewer.currentPage(), 0);
    f.viewer.viewReport();
    EXPECT_EQ(f.viewer.pageCount(), 4);
    const struct {
        void (ReportViewer::*move)();
        int page;
    } steps[] = {{&ReportViewer::previousPage, 1},
                 {&ReportViewer::nextPage, 2},
                 {&ReportViewer::lastPage, 4},
                 {&ReportViewer::nextPage, 4},
                 {&ReportViewer::firstPage, 1}};
    for (const auto& step : steps) {
        (f.viewer.*step.move)();
        EXPECT_EQ(f.viewer.currentPage(), step.page);
    }
    f.viewer.showPage(99);
    EXPECT_EQ(f.viewer.currentPage(), 4);
}

TEST(ReportViewer, KeyboardMovesPagesAndZooms) {
    ViewerFixture f(72 * 3);
    f.viewer.viewReport();
    // The whole page in view: Page Down has nothing to scroll and turns the page.
    f.viewer.setZoom(25);
    f.viewer.activateWindow();
    f.viewer.setFocus();
    QApplication::processEvents();
    QTest::keyClick(&f.viewer, Qt::Key_PageDown);
    QTest::keyClick(&f.viewer, Qt::Key_PageDown);
    EXPECT_EQ(f.viewer.currentPage(), 3);
    QTest::keyClick(&f.viewer, Qt::Key_PageUp);
    EXPECT_EQ(f.viewer.currentPage(), 2);
    QTest::keyClick(&f.viewer, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(f.viewer.currentPage(), 1);
    f.viewer.setZoom(100);
    QTest::keyClick(&f.viewer, Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_EQ(f.viewer.zoom(), 105);
    QTest::keyClick(&f.viewer, Qt::Key_Minus, Qt::ControlModifier);
    QTest::keyClick(&f.viewer, Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_EQ(f.viewer.zoom(), 75);
}

TEST(ReportViewer, FitWidthFollowsTheViewerWidthAndPercentDoesNot) {
    ViewerFixture f(10);
    f.viewer.viewReport();
    f.viewer.setZoom(ReportViewer::FitWidth);
    QApplication::processEvents();
    const int narrow = f.viewer.pageView()->width();
    f.viewer.resize(1200, 600);
    QApplication::processEvents();
    const int wide = f.viewer.pageView()->width();
    EXPECT_GT(wide, narrow + 300);
    const auto* scroll = f.viewer.findChild<QScrollArea*>();
    ASSERT_TRUE(scroll);
    EXPECT_LE(wide, scroll->viewport()->width());

    f.viewer.setZoom(105);
    const int at105 = f.viewer.pageView()->width();
    f.viewer.resize(700, 600);
    QApplication::processEvents();
    EXPECT_EQ(f.viewer.pageView()->width(), at105);
    EXPECT_NEAR(f.viewer.scale(), 1.05 * f.viewer.logicalDpiX() / 72.0, 1e-9);
}

TEST(ReportViewer, GroupTreeListsThePagesAndShowsOnlyWhenBothSwitchesAreOn) {
    ViewerFixture f(150);
    f.viewer.viewReport();
    QTreeWidget* tree = f.viewer.groupTree();
    ASSERT_EQ(tree->topLevelItemCount(), 3);
    EXPECT_EQ(tree->topLevelItem(2)->text(0), QStringLiteral("Page 3"));
    const struct {
        bool display, enable, shown;
    } switches[] = {
        {true, true, true}, {false, true, false}, {true, false, false}, {false, false, false}};
    for (const auto& s : switches) {
        f.viewer.setDisplayGroupTree(s.display);
        f.viewer.setEnableGroupTree(s.enable);
        EXPECT_EQ(f.viewer.isGroupTreeShown(), s.shown);
        EXPECT_EQ(tree->isVisible(), s.shown);
    }
    f.viewer.setDisplayGroupTree(true);
    f.viewer.setEnableGroupTree(true);
    emit tree->itemClicked(tree->topLevelItem(2), 0);
    EXPECT_EQ(f.viewer.currentPage(), 3);
    // For a person to look at: the viewer with its outline.
    QApplication::processEvents();
    const QDir build(QStringLiteral(TAVORIN_BUILD_TREE));
    build.mkpath(QStringLiteral("screenshots"));
    EXPECT_TRUE(
        f.viewer.grab().save(build.filePath(QStringLiteral("screenshots/viewer-group-tree.png"))));
}

TEST(ReportViewer, ViewingWithoutAReportIsAnError) {
    ReportViewer viewer;
    EXPECT_THROW(viewer.viewReport(), ComponentError);
    EXPECT_THROW(viewer.printReport(), ComponentError);
    EXPECT_EQ(viewer.pageCount(), 0);
}

// The viewer windows start small (the generic one is 312 pixels wide): a command that does
// not fit goes behind the tool bar's extension button instead of being cut.
TEST(ReportViewer, EveryToolBarCommandIsWholeOrBehindTheExtensionButton) {
    for (const int width : {312, 480, 1200}) {
        ViewerFixture f(150);
        f.viewer.viewReport();
        f.viewer.resize(width, 213);
        QApplication::processEvents();
        auto* bar = f.viewer.findChild<QToolBar*>(QStringLiteral("toolbar"));
        ASSERT_TRUE(bar) << width;
        bool folded = false;
        int commands = 0;
        for (QWidget* w : bar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (w->objectName() == QLatin1String("qt_toolbar_ext_button") || w->isWindow() ||
                !(qobject_cast<QToolButton*>(w) || w->objectName() == QLatin1String("zoom") ||
                  w->objectName() == QLatin1String("pageLabel"))) {
                continue;
            }
            ++commands;
            if (w->isHidden()) {
                folded = true;
                continue;
            }
            EXPECT_GE(w->width(), w->sizeHint().width())
                << width << " " << w->objectName().toStdString();
            EXPECT_TRUE(bar->rect().contains(w->geometry())) << width;
        }
        EXPECT_EQ(commands, 9) << width;
        auto* extension = bar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
        if (folded) {
            ASSERT_TRUE(extension) << width;
            EXPECT_TRUE(extension->isVisible()) << width;
        }
        if (width == 1200) {
            EXPECT_FALSE(folded);
        }
    }
}

// The zoom box always shows the zoom in force: from the start, after a level set from
// the program, and blank for a level it does not list.
TEST(ReportViewer, TheZoomBoxShowsTheZoomInForce) {
    ViewerFixture f(10);
    auto* box = f.viewer.findChild<QComboBox*>(QStringLiteral("zoom"));
    ASSERT_TRUE(box);
    EXPECT_EQ(f.viewer.zoom(), 100);
    EXPECT_EQ(box->currentText(), QStringLiteral("100%"));
    const struct {
        int level;
        const char* shown;
    } levels[] = {{ReportViewer::FitWidth, "Page Width"}, {105, "105%"}, {37, ""}, {25, "25%"}};
    for (const auto& l : levels) {
        f.viewer.setZoom(l.level);
        EXPECT_EQ(box->currentText(), QString::fromUtf8(l.shown)) << l.level;
    }
}

// A page taller than the view is read to its end before Page Down turns it, and Page Up
// goes back to the end of the page before; Ctrl+Page Down turns the page at once.
TEST(ReportViewer, PageDownReadsATallPageToItsEndBeforeTurningIt) {
    ViewerFixture f(72 * 3);
    f.viewer.viewReport();
    f.viewer.setZoom(105);
    f.viewer.activateWindow();
    f.viewer.setFocus();
    QApplication::processEvents();
    const QScrollBar* bar = f.viewer.findChild<QScrollArea*>()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the page must be taller than the view";
    enum Where { Top, Middle, Bottom };
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int page;
        Where where;
    } steps[] = {
        {Qt::Key_PageUp, Qt::NoModifier, 1, Top}, // nothing before the first page
        {Qt::Key_PageDown, Qt::NoModifier, 1, Middle},
        {Qt::Key_PageDown, Qt::ControlModifier, 2, Top},
        {Qt::Key_PageUp, Qt::NoModifier, 1, Bottom},
        {Qt::Key_PageUp, Qt::ControlModifier, 1, Bottom}, // no page before the first
        {Qt::Key_End, Qt::ControlModifier, 3, Top},
        {Qt::Key_PageDown, Qt::NoModifier, 3, Middle},
    };
    for (const auto& step : steps) {
        QTest::keyClick(&f.viewer, step.key, step.modifiers);
        EXPECT_EQ(f.viewer.currentPage(), step.page);
        if (step.where == Top) {
            EXPECT_EQ(bar->value(), 0) << step.page;
        } else if (step.where == Bottom) {
            EXPECT_EQ(bar->value(), bar->maximum()) << step.page;
        } else {
            EXPECT_GT(bar->value(), 0) << step.page;
        }
    }
    // Down to the end of the last page, and there it stays.
    for (int i = 0; i < 50 && bar->value() < bar->maximum(); ++i) {
        QTest::keyClick(&f.viewer, Qt::Key_PageDown);
    }
    EXPECT_EQ(bar->value(), bar->maximum());
    QTest::keyClick(&f.viewer, Qt::Key_PageDown);
    EXPECT_EQ(f.viewer.currentPage(), 3);
    // From the end of one page, the next Page Down shows the top of the next one.
    f.viewer.showPage(1);
    for (int i = 0; i < 50 && bar->value() < bar->maximum(); ++i) {
        QTest::keyClick(&f.viewer, Qt::Key_PageDown);
    }
    QTest::keyClick(&f.viewer, Qt::Key_PageDown);
    EXPECT_EQ(f.viewer.currentPage(), 2);
    EXPECT_EQ(bar->value(), 0);
}
