#include "support/LineStoreFixture.h"
#include "support/QtPrinters.h"

#include "reportengine/Report.h"
#include "reportengine/ReportViewer.h"
#include "values/ComponentError.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QScrollArea>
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
