// The consolidated window on the screen it runs on: run under Xvfb at the sizes of the
// clerks' small screens (and offscreen with the rest of the window tests).
#include "support/ConsolidatedFixture.h"
#include "windows/WindowTestSupport.h"

#include "reportengine/Report.h"
#include "reportengine/ReportViewer.h"
#include "reports/ReportLaunching.h"
#include "windows/OutputReport.h"
#include "windows/frmReportViewer.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QScrollArea>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using tavorin::context;
using tavorin::frmReportViewer;

namespace {

QString screenName() {
    const QSize size = QGuiApplication::primaryScreen()->size();
    return u"%1x%2"_s.arg(size.width()).arg(size.height());
}

} // namespace

TEST(ConsolidatedWindowOnThisScreen, OpensInsideTheAvailableAreaWithThePageTheLargerPane) {
    WindowTestEnvironment env;
    context().CurrentReport = filledConsolidatedForm(QStringLiteral(TAVORIN_TEMPLATES_DIR));
    tavorin::nameCurrentReport(u"Preliminary SOA"_s, u"0012345"_s, u"DELA CRUZ, JUAN"_s, QString());
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    struct {
        bool seen = false;
        QRect frame, findBar, tree, pages;
        int rootText = 0, treeRoom = 0;
        QString title;
    } got;
    QTimer::singleShot(0, [&] {
        auto* window = qobject_cast<frmReportViewer*>(QApplication::activeModalWidget());
        ASSERT_TRUE(window);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        QApplication::processEvents();
        got.seen = true;
        got.title = window->windowTitle();
        // The clerk shows the tree and opens the find bar: both must be on the screen.
        window->CRViewer1->setDisplayGroupTree(true);
        window->CRViewer1->setEnableGroupTree(true);
        window->CRViewer1->openFindBar();
        window->CRViewer1->find(u"BALANCE DUE"_s);
        QApplication::processEvents();
        got.frame = window->frameGeometry();
        QWidget* bar = window->CRViewer1->findBar();
        got.findBar = QRect(bar->mapToGlobal(QPoint(0, 0)), bar->size());
        QTreeWidget* tree = window->CRViewer1->groupTree();
        got.tree = tree->geometry();
        got.pages = window->CRViewer1->findChild<QScrollArea*>()->geometry();
        if (tree->topLevelItemCount() > 0) {
            // The first entry (the report's title) and the room its row has.
            got.rootText = tree->fontMetrics().horizontalAdvance(tree->topLevelItem(0)->text(0)) +
                           tree->indentation();
        }
        got.treeRoom = tree->viewport()->width();
        // For a person to look at: the whole screen with the window on it.
        QPixmap picture = window->screen()->grabWindow(0);
        if (picture.isNull() || QGuiApplication::platformName() == QLatin1String("offscreen")) {
            picture = window->grab();
        }
        picture.save(WindowTestEnvironment::screenshotPath(
            u"consolidated-window-%1.png"_s.arg(screenName())));
        window->close();
    });
    tavorin::OutputReport(false, u"Preliminary Statement of Account"_s, false);
    ASSERT_TRUE(got.seen);
    EXPECT_EQ(got.title, u"Preliminary Statement of Account \u2014 0012345 DELA CRUZ, JUAN"_s);
    EXPECT_TRUE(area.contains(got.frame))
        << "frame " << got.frame.x() << "," << got.frame.y() << " " << got.frame.width() << "x"
        << got.frame.height() << " on " << area.width() << "x" << area.height();
    EXPECT_TRUE(area.contains(got.findBar)) << "the find bar is off the screen";
    EXPECT_GT(got.pages.width(), got.tree.width() * 3 / 2) << "the tree takes the page's room";
    EXPECT_GT(got.rootText, 0);
    EXPECT_LE(got.rootText, got.treeRoom) << "the tree clips its first entry";
}
