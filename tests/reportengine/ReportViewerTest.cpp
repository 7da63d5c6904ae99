#include "support/ConsolidatedFixture.h"
#include "support/LineStoreFixture.h"
#include "support/QtPrinters.h"

#include "reportengine/Report.h"
#include "reportengine/ReportViewer.h"
#include "values/ComponentError.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using tavorin::ComponentError;
using tavorin::Report;
using tavorin::ReportViewer;

namespace {

struct ViewerFixture {
    LineStoreFixture store;
    std::shared_ptr<Report> report;
    ReportViewer viewer;

    explicit ViewerFixture(int lines) {
        store.addLines(u"U"_s, LineStoreFixture::statementLines(lines));
        report = Report::open(QStringLiteral(TAVORIN_TEMPLATES_DIR "/textonlyprototype2.rpt"));
        report->setLogOnInfo(0, store.folder(), QString(), u"sa"_s, QString());
        report->setParameterValue(0, u"U"_s);
        viewer.resize(800, 600);
        viewer.setReportSource(report);
        viewer.show();
        QApplication::processEvents();
    }
};

// The fixture's lines carry the dates 12/01/2026 to 12/09/2026 in turn, one a line: over
// 216 lines (three pages of 72) each date comes 24 times, 8 times on every page.
constexpr int kThreePages = 72 * 3;

void activate(ReportViewer& viewer) {
    viewer.activateWindow();
    viewer.setFocus();
    QApplication::processEvents();
}

QScrollBar* verticalBar(ReportViewer& viewer) {
    return viewer.findChild<QScrollArea*>()->verticalScrollBar();
}

void wheel(QWidget* target, QPoint at, int angle, Qt::KeyboardModifiers modifiers) {
    QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton,
                      modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
}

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
    EXPECT_EQ(f.viewer.zoom(), 110);
    QTest::keyClick(&f.viewer, Qt::Key_Minus, Qt::ControlModifier);
    QTest::keyClick(&f.viewer, Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_EQ(f.viewer.zoom(), 90);
}

// Ctrl++ and Ctrl+- go through the steps of the common document viewers, one at a time;
// from a zoom between two steps (the statement's 105%) to the nearest step that way, and
// no further than the first and last steps.
TEST(ReportViewer, ZoomKeysStepThroughTheCommonViewersSteps) {
    ViewerFixture f(72);
    f.viewer.viewReport();
    activate(f.viewer);
    const struct {
        int from;
        Qt::Key key;
        int presses;
        int to;
    } cases[] = {
        {100, Qt::Key_Plus, 1, 110}, {100, Qt::Key_Plus, 3, 150},  {150, Qt::Key_Plus, 3, 300},
        {300, Qt::Key_Plus, 2, 400}, {100, Qt::Key_Minus, 1, 90},  {90, Qt::Key_Minus, 3, 50},
        {105, Qt::Key_Plus, 1, 110}, {105, Qt::Key_Minus, 1, 100}, {68, Qt::Key_Minus, 1, 67},
        {66, Qt::Key_Plus, 1, 67},   {180, Qt::Key_Minus, 1, 175}, {500, Qt::Key_Minus, 1, 400},
        {25, Qt::Key_Minus, 1, 25},  {10, Qt::Key_Plus, 1, 25},    {67, Qt::Key_Equal, 1, 75},
    };
    for (const auto& c : cases) {
        f.viewer.setZoom(c.from);
        for (int i = 0; i < c.presses; ++i) {
            QTest::keyClick(&f.viewer, c.key, Qt::ControlModifier);
        }
        EXPECT_EQ(f.viewer.zoom(), c.to) << c.from << " pressed " << c.presses << " times";
    }
    // The whole page steps from the zoom that fits it: the next step below what it shows.
    f.viewer.setZoom(ReportViewer::FitPage);
    QApplication::processEvents();
    const double shown = f.viewer.scale() * 72.0 / f.viewer.logicalDpiX() * 100;
    QTest::keyClick(&f.viewer, Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_LT(f.viewer.zoom(), shown);
    EXPECT_GE(f.viewer.zoom(), 25);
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

namespace {

// A real statement's lines: the listing of the layout tests (three pages of charges from
// 12/01/2026 to 12/03/2026), then its summary on page 4.
QStringList goldenStatement() {
    QStringList lines;
    for (const char* name : {"listing.txt", "summary.txt"}) {
        QFile file(qEnvironmentVariable("TAVORIN_SOURCE_DIR") + u"/tests/textstatement/golden/"_s +
                   QLatin1String(name));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        QStringList rows = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        rows.removeLast(); // after the last line's end
        lines += rows;
    }
    return lines;
}

QStringList treeEntries(const QTreeWidget* tree) {
    QStringList entries;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = tree->topLevelItem(i);
        entries << item->text(0);
        for (int c = 0; c < item->childCount(); ++c) {
            entries << u"  "_s + item->child(c)->text(0);
        }
    }
    return entries;
}

} // namespace

TEST(ReportViewer, GroupTreeListsTheListingsPagesByDateAndTheSummary) {
    ViewerFixture f(0);
    f.store.addLines(u"U"_s, goldenStatement());
    f.viewer.viewReport();
    ASSERT_EQ(f.viewer.pageCount(), 4);
    QTreeWidget* tree = f.viewer.groupTree();
    EXPECT_EQ(treeEntries(tree), (QStringList{
                                     u"Listing"_s,
                                     u"  Page 1: 12/01/2026 - 12/02/2026"_s,
                                     u"  Page 2: 12/02/2026 - 12/03/2026"_s,
                                     u"  Page 3: 12/03/2026"_s,
                                     u"Summary"_s,
                                 }));
    f.viewer.setDisplayGroupTree(true);
    f.viewer.setEnableGroupTree(true);
    QApplication::processEvents();
    const QScrollBar* bar = verticalBar(f.viewer);
    emit tree->itemClicked(tree->topLevelItem(0)->child(2), 0);
    EXPECT_EQ(f.viewer.currentPage(), 3);
    EXPECT_EQ(bar->value(), f.viewer.pageTop(3));
    // The summary begins on the 14th line of page 4: the tree shows that line, not the
    // page's header.
    emit tree->itemActivated(tree->topLevelItem(1), 0);
    EXPECT_EQ(f.viewer.currentPage(), 4);
    EXPECT_GT(bar->value(), f.viewer.pageTop(4));
    // For a person to look at: the viewer with its outline.
    QApplication::processEvents();
    const QDir build(QStringLiteral(TAVORIN_BUILD_TREE));
    build.mkpath(u"screenshots"_s);
    EXPECT_TRUE(f.viewer.grab().save(build.filePath(u"screenshots/viewer-group-tree.png"_s)));
}

// The tree shows at first when both switches are on; off, it takes no room. Its button is
// there whenever the report has an outline, whatever the switches said.
TEST(ReportViewer, GroupTreeShowsOnlyWhenBothSwitchesAreOnAndItsButtonWhenThereIsAnOutline) {
    ViewerFixture f(0);
    f.store.addLines(u"U"_s, goldenStatement());
    QToolButton* button = nullptr;
    for (auto* b : f.viewer.findChild<QToolBar*>()->findChildren<QToolButton*>()) {
        button = b->text() == u"Group Tree"_s ? b : button;
    }
    ASSERT_TRUE(button);
    EXPECT_FALSE(button->isEnabled()) << "nothing is shown yet";
    f.viewer.setDisplayGroupTree(false);
    f.viewer.setEnableGroupTree(false);
    f.viewer.viewReport();
    EXPECT_TRUE(button->isEnabled());
    QTreeWidget* tree = f.viewer.groupTree();
    const QScrollArea* scroll = f.viewer.findChild<QScrollArea*>();
    const struct {
        bool display, enable, shown;
    } switches[] = {
        {true, true, true}, {false, true, false}, {true, false, false}, {false, false, false}};
    for (const auto& s : switches) {
        f.viewer.setDisplayGroupTree(s.display);
        f.viewer.setEnableGroupTree(s.enable);
        QApplication::processEvents();
        EXPECT_EQ(f.viewer.isGroupTreeShown(), s.shown);
        EXPECT_EQ(tree->isVisible(), s.shown);
        if (!s.shown) {
            EXPECT_EQ(scroll->width(), f.viewer.width()) << "the pages take the whole width";
        }
    }
    // Both off, the clerk still opens it with F4 or the button, and closes it again.
    f.viewer.activateWindow();
    QApplication::processEvents();
    QTest::keyClick(&f.viewer, Qt::Key_F4);
    EXPECT_TRUE(f.viewer.isGroupTreeShown());
    EXPECT_TRUE(tree->isVisible());
    button->click();
    EXPECT_FALSE(f.viewer.isGroupTreeShown());
    // A report without an outline has no tree to offer.
    f.viewer.setReportSource(nullptr);
    EXPECT_FALSE(button->isEnabled());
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
        auto* bar = f.viewer.findChild<QToolBar*>(u"toolbar"_s);
        ASSERT_TRUE(bar) << width;
        bool folded = false;
        int commands = 0;
        for (QWidget* w : bar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (w->objectName() == QLatin1String("qt_toolbar_ext_button") || w->isWindow() ||
                !(qobject_cast<QToolButton*>(w) || w->objectName() == QLatin1String("zoom") ||
                  w->objectName() == QLatin1String("pageNumberBox"))) {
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
        EXPECT_EQ(commands, 10) << width;
        auto* extension = bar->findChild<QToolButton*>(u"qt_toolbar_ext_button"_s);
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
    auto* box = f.viewer.findChild<QComboBox*>(u"zoom"_s);
    ASSERT_TRUE(box);
    EXPECT_EQ(f.viewer.zoom(), 100);
    EXPECT_EQ(box->currentText(), u"100%"_s);
    const struct {
        int level;
        const char* shown;
    } levels[] = {{ReportViewer::FitWidth, "Page Width"},
                  {105, "105%"},
                  {37, "37%"},
                  {25, "25%"},
                  {110, "110%"}};
    const int steps = box->count();
    for (const auto& l : levels) {
        f.viewer.setZoom(l.level);
        EXPECT_EQ(box->currentText(), QString::fromUtf8(l.shown)) << l.level;
    }
    // A zoom between the steps is listed only while it is in force, in its place.
    EXPECT_EQ(box->count(), steps);
    f.viewer.setZoom(105);
    EXPECT_EQ(box->count(), steps + 1);
    EXPECT_EQ(box->itemText(box->currentIndex() - 1), u"100%"_s);
    EXPECT_EQ(box->itemText(box->currentIndex() + 1), u"110%"_s);
}

// A page taller than the view is read to its end before Page Down shows the next one from
// its top, and Page Up goes back to the end of the page before; Ctrl+Page Down turns the
// page at once. The pages lie one under another: "top" and "end" are where the scroll bar
// shows a page from its top and down to its end.
TEST(ReportViewer, PageDownReadsATallPageToItsEndBeforeTurningIt) {
    ViewerFixture f(72 * 3);
    f.viewer.viewReport();
    f.viewer.setZoom(105);
    f.viewer.activateWindow();
    f.viewer.setFocus();
    QApplication::processEvents();
    const QScrollBar* bar = f.viewer.findChild<QScrollArea*>()->verticalScrollBar();
    ASSERT_GT(f.viewer.pageEnd(1), f.viewer.pageTop(1)) << "the page must be taller than the view";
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
            EXPECT_EQ(bar->value(), f.viewer.pageTop(step.page)) << step.page;
        } else if (step.where == Bottom) {
            EXPECT_EQ(bar->value(), f.viewer.pageEnd(step.page)) << step.page;
        } else {
            EXPECT_GT(bar->value(), f.viewer.pageTop(step.page)) << step.page;
            EXPECT_LT(bar->value(), f.viewer.pageEnd(step.page)) << step.page;
        }
    }
    // Down to the end of the last page, and there it stays.
    for (int i = 0; i < 50 && bar->value() < bar->maximum(); ++i) {
        QTest::keyClick(&f.viewer, Qt::Key_PageDown);
    }
    EXPECT_EQ(bar->value(), bar->maximum());
    QTest::keyClick(&f.viewer, Qt::Key_PageDown);
    EXPECT_EQ(f.viewer.currentPage(), 3);
    EXPECT_EQ(bar->value(), bar->maximum());
    // From the end of one page, the next Page Down shows the top of the next one.
    f.viewer.showPage(1);
    for (int i = 0; i < 50 && bar->value() < f.viewer.pageEnd(1); ++i) {
        QTest::keyClick(&f.viewer, Qt::Key_PageDown);
    }
    EXPECT_EQ(f.viewer.currentPage(), 1);
    QTest::keyClick(&f.viewer, Qt::Key_PageDown);
    EXPECT_EQ(f.viewer.currentPage(), 2);
    EXPECT_EQ(bar->value(), f.viewer.pageTop(2));
}

TEST(ReportViewer, FindGoesThroughTheMatchesOfEveryPageAndCountsThem) {
    ViewerFixture f(kThreePages);
    f.viewer.viewReport();
    activate(f.viewer);
    EXPECT_FALSE(f.viewer.isFindBarShown());
    QTest::keyClick(&f.viewer, Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(f.viewer.isFindBarShown());
    EXPECT_TRUE(f.viewer.findField()->hasFocus());
    QTest::keyClicks(f.viewer.findField(), u"12/05/2026"_s);
    auto* status = f.viewer.findBar()->findChild<QLabel*>(u"findStatus"_s);
    ASSERT_TRUE(status);
    EXPECT_EQ(f.viewer.matchCount(), 24);
    EXPECT_EQ(f.viewer.currentMatch(), 1);
    EXPECT_EQ(status->text(), u"1 of 24"_s);

    // Enter and F3 go forward, Shift+Enter and Shift+F3 back, across the pages and round.
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int times, match, page;
    } steps[] = {
        {Qt::Key_Return, Qt::NoModifier, 8, 9, 2}, {Qt::Key_F3, Qt::NoModifier, 8, 17, 3},
        {Qt::Key_F3, Qt::ShiftModifier, 1, 16, 2}, {Qt::Key_Return, Qt::ShiftModifier, 16, 24, 3},
        {Qt::Key_F3, Qt::NoModifier, 1, 1, 1},
    };
    for (const auto& step : steps) {
        for (int i = 0; i < step.times; ++i) {
            QTest::keyClick(f.viewer.findField(), step.key, step.modifiers);
        }
        EXPECT_EQ(f.viewer.currentMatch(), step.match);
        EXPECT_EQ(f.viewer.matchPage(step.match), step.page);
        EXPECT_EQ(f.viewer.currentPage(), step.page) << step.match;
        EXPECT_EQ(status->text(), u"%1 of 24"_s.arg(step.match));
    }

    // The match is marked where the date is printed: its ten characters, on the line.
    const QRectF first = f.viewer.matchBounds(1);
    const QRectF word = f.viewer.matchBounds(2);
    EXPECT_GT(first.width(), 0.0);
    EXPECT_NEAR(first.width(), word.width(), 0.01);
    EXPECT_NEAR(first.left(), word.left(), 0.01);
    EXPECT_GT(word.top(), first.bottom()); // nine lines further down the page
    // ... and the mark is painted on the page.
    const QImage image = f.viewer.pageView()->grab().toImage();
    const double scale = f.viewer.scale();
    const QPoint centre =
        (QPointF(12, 12) + first.center() * scale).toPoint() + QPoint(0, f.viewer.pageTop(1));
    int marked = 0;
    for (int dx = -8; dx <= 8; ++dx) {
        const QColor c = image.pixelColor(centre + QPoint(dx, 0));
        marked += c.red() > 200 && c.green() > 100 && c.green() < 200 && c.blue() < 100;
    }
    EXPECT_GT(marked, 3);

    // Case does not matter; a text that is nowhere says so.
    f.viewer.find(u"pharmacy"_s);
    EXPECT_EQ(f.viewer.matchCount(), kThreePages);
    f.viewer.find(u"AMOXICILLIN"_s);
    EXPECT_EQ(f.viewer.matchCount(), 0);
    EXPECT_EQ(f.viewer.currentMatch(), 0);
    EXPECT_EQ(status->text(), u"No matches"_s);

    // Escape closes the bar and takes the marks away, not the window.
    QTest::keyClick(f.viewer.findField(), Qt::Key_Escape);
    EXPECT_FALSE(f.viewer.isFindBarShown());
    EXPECT_EQ(f.viewer.matchCount(), 0);
    EXPECT_TRUE(f.viewer.isVisible());
}

// Find marks every match it counts, on white paper and inside the form's shaded boxes
// alike: the picture of the page holds the mark's colour where the match is, and only
// while the find is on.
TEST(ReportViewer, FindMarksItsMatchesOnShadedBoxesAsOnWhitePaper) {
    LineStoreFixture store;
    ReportViewer viewer;
    viewer.resize(900, 1000);
    viewer.setReportSource(filledConsolidatedForm(QStringLiteral(TAVORIN_TEMPLATES_DIR)));
    viewer.show();
    viewer.viewReport();
    viewer.setZoom(100);
    QApplication::processEvents();
    // The share of the match's pixels that carry a highlighter's colour (yellow to orange:
    // much more red than blue), with the find on or off.
    const auto marked = [&viewer](int match) {
        const QImage picture = viewer.pageView()->grab().toImage();
        const double scale = viewer.scale();
        const QRectF bounds = viewer.matchBounds(match);
        const QRect at = QRectF(QPointF(12, 12) + bounds.topLeft() * scale, bounds.size() * scale)
                             .toAlignedRect()
                             .adjusted(1, 1, -1, -1);
        int colour = 0, all = 0;
        for (int y = at.top(); y <= at.bottom(); ++y) {
            for (int x = at.left(); x <= at.right(); ++x) {
                const QColor c = picture.pixelColor(x, y);
                colour += c.red() - c.blue() > 80 ? 1 : 0;
                ++all;
            }
        }
        return all ? double(colour) / all : 0.0;
    };
    const struct {
        const char* text;
        bool shaded;
    } cases[] = {
        {"BALANCE DUE", true},         {"From Date", true},         {"Amount", true},
        {"ROOM ACCOMMODATION", false}, {"TOTAL DEDUCTIONS", false},
    };
    for (const auto& c : cases) {
        viewer.openFindBar();
        viewer.find(QString::fromUtf8(c.text));
        ASSERT_GE(viewer.matchCount(), 1) << c.text;
        QApplication::processEvents();
        // Every match found is marked, the one shown and the others.
        for (int m = 1; m <= viewer.matchCount(); ++m) {
            EXPECT_GT(marked(m), 0.5) << c.text << " match " << m << " is not marked";
        }
        if (c.text == std::string("BALANCE DUE")) {
            QDir(QStringLiteral(TAVORIN_BUILD_TREE)).mkpath(u"screenshots"_s);
            viewer.pageView()->grab().save(QStringLiteral(TAVORIN_BUILD_TREE) +
                                           u"/screenshots/find-marks-shaded.png"_s);
        }
        const QRectF first = viewer.matchBounds(1);
        viewer.closeFindBar();
        QApplication::processEvents();
        // Off, nothing of the colour is left there (the box is grey, the paper white).
        viewer.find(QString());
        const QImage picture = viewer.pageView()->grab().toImage();
        const QPoint centre = (QPointF(12, 12) + first.center() * viewer.scale()).toPoint();
        const QColor under = picture.pixelColor(centre.x(), first.top() * viewer.scale() + 13);
        EXPECT_LT(under.red() - under.blue(), 20) << c.text;
        EXPECT_EQ(under.red() < 250, c.shaded) << c.text << " " << under.name().toStdString();
    }
}

TEST(ReportViewer, FindStartsOnThePageInViewAndLeavesAPictureOfTheBar) {
    ViewerFixture f(kThreePages);
    f.viewer.resize(900, 700);
    f.viewer.viewReport();
    f.viewer.setZoom(100);
    activate(f.viewer);
    f.viewer.showPage(2);
    f.viewer.openFindBar();
    QTest::keyClicks(f.viewer.findField(), u"12/03/2026"_s);
    EXPECT_EQ(f.viewer.currentMatch(), 9); // the first on page 2
    EXPECT_EQ(f.viewer.currentPage(), 2);
    // For a person to look at: the viewer with its find bar and the marks.
    QTest::keyClick(f.viewer.findField(), Qt::Key_Return);
    QApplication::processEvents();
    const QDir build(QStringLiteral(TAVORIN_BUILD_TREE));
    build.mkpath(u"screenshots"_s);
    EXPECT_TRUE(f.viewer.grab().save(build.filePath(u"screenshots/viewer-find.png"_s)));
}

TEST(ReportViewer, ThePageNumberCanBeTypedAndCtrlGGoesThere) {
    ViewerFixture f(72 * 3 + 1);
    f.viewer.viewReport();
    activate(f.viewer);
    QLineEdit* field = f.viewer.pageNumberField();
    auto* count = f.viewer.findChild<QLabel*>(u"pageCount"_s);
    ASSERT_TRUE(count);
    EXPECT_EQ(field->text(), u"1"_s);
    EXPECT_EQ(count->text(), u"of 4"_s);
    const struct {
        const char* typed;
        int page;
    } cases[] = {{"3", 3}, {"99", 4}, {"0", 4}, {"", 4}, {"2", 2}};
    for (const auto& c : cases) {
        QTest::keyClick(&f.viewer, Qt::Key_G, Qt::ControlModifier);
        ASSERT_TRUE(field->hasFocus()) << c.typed;
        QTest::keyClicks(field, QString::fromUtf8(c.typed)); // replaces the selected number
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_EQ(f.viewer.currentPage(), c.page) << c.typed;
        EXPECT_EQ(verticalBar(f.viewer)->value(), f.viewer.pageTop(c.page)) << c.typed;
        EXPECT_EQ(field->text(), QString::number(c.page)) << c.typed;
        EXPECT_FALSE(field->hasFocus()) << "the keys go back to the page";
    }
    // Letters do not go in; Escape leaves the field as it was.
    QTest::keyClick(&f.viewer, Qt::Key_G, Qt::ControlModifier);
    QTest::keyClicks(field, u"x3"_s);
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(f.viewer.currentPage(), 2);
    EXPECT_EQ(field->text(), u"2"_s);
    EXPECT_TRUE(f.viewer.isVisible());
}

TEST(ReportViewer, TheWheelAndTheScrollBarGoOnAcrossThePages) {
    ViewerFixture f(72 * 3 + 1);
    f.viewer.viewReport();
    f.viewer.setZoom(105);
    activate(f.viewer);
    QScrollBar* bar = verticalBar(f.viewer);
    QWidget* viewport = f.viewer.findChild<QScrollArea*>()->viewport();
    QSignalSpy pages(&f.viewer, &ReportViewer::pageChanged);
    // Twenty wheel notches go past the end of the first page into the next ones.
    for (int i = 0; i < 20; ++i) {
        wheel(viewport, viewport->rect().center(), -120, Qt::NoModifier);
    }
    EXPECT_GT(bar->value(), f.viewer.pageTop(2));
    EXPECT_GE(f.viewer.currentPage(), 2);
    EXPECT_GE(pages.count(), 1);
    // The scroll bar too: dragged to the middle of page 3, the page number follows.
    bar->setValue(f.viewer.pageTop(3) + 100);
    EXPECT_EQ(f.viewer.currentPage(), 3);
    EXPECT_EQ(f.viewer.pageNumberField()->text(), u"3"_s);
    bar->setValue(0);
    EXPECT_EQ(f.viewer.currentPage(), 1);
    bar->setValue(bar->maximum());
    EXPECT_EQ(f.viewer.currentPage(), 4);
}

TEST(ReportViewer, CtrlWheelZoomsAroundThePointer) {
    ViewerFixture f(kThreePages);
    f.viewer.viewReport();
    f.viewer.setZoom(100);
    activate(f.viewer);
    f.viewer.showPage(2);
    QWidget* viewport = f.viewer.findChild<QScrollArea*>()->viewport();
    QWidget* page = f.viewer.pageView();
    QSignalSpy chosen(&f.viewer, &ReportViewer::zoomChosen);
    const QPoint pointer(viewport->width() / 3, viewport->height() * 2 / 3);
    // Where the pointer is on the paper: the page under it and the point of that page, in
    // points (the pages lie 12 pixels apart and from the edges).
    const auto onPaper = [&] {
        const QPoint at = page->mapFrom(viewport, pointer);
        const double slot = (page->height() - 12.0) / f.viewer.pageCount();
        const int sheet = static_cast<int>(at.y() / slot);
        return std::make_pair(sheet, QPointF(at.x() - 12.0, at.y() - 12.0 - sheet * slot) /
                                         f.viewer.scale());
    };
    const auto before = onPaper();
    const struct {
        int angle, zoom;
    } steps[] = {{120, 110}, {120, 125}, {60, 125}, {60, 150}, {-240, 110}};
    for (const auto& step : steps) {
        wheel(viewport, pointer, step.angle, Qt::ControlModifier);
        EXPECT_EQ(f.viewer.zoom(), step.zoom) << step.angle;
        const auto after = onPaper();
        EXPECT_EQ(after.first, before.first) << step.zoom;
        // Each step rounds to whole pixels: a point or two over five steps.
        EXPECT_NEAR(after.second.x(), before.second.x(), 3.0) << step.zoom;
        EXPECT_NEAR(after.second.y(), before.second.y(), 3.0) << step.zoom;
    }
    EXPECT_EQ(chosen.count(), 5);
    EXPECT_EQ(chosen.last().at(0).toInt(), 110);
    EXPECT_EQ(f.viewer.currentPage(), 2);
}

TEST(ReportViewer, FitPageShowsTheWholePageBesidePageWidth) {
    ViewerFixture f(kThreePages);
    f.viewer.viewReport();
    activate(f.viewer);
    auto* box = f.viewer.findChild<QComboBox*>(u"zoom"_s);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->itemText(0), u"Page Width"_s);
    EXPECT_EQ(box->itemText(1), u"Fit Page"_s);
    QSignalSpy chosen(&f.viewer, &ReportViewer::zoomChosen);
    const QScrollArea* scroll = f.viewer.findChild<QScrollArea*>();
    for (const QSize size : {QSize(800, 600), QSize(600, 900), QSize(1400, 500)}) {
        f.viewer.resize(size);
        QApplication::processEvents();
        QTest::keyClick(&f.viewer, Qt::Key_2, Qt::ControlModifier);
        QApplication::processEvents(); // the scroll area hides a bar it no longer needs
        EXPECT_EQ(f.viewer.zoom(), ReportViewer::FitPage);
        EXPECT_EQ(box->currentText(), u"Fit Page"_s);
        const QSizeF paper = f.viewer.reportSource()->layout().pageSize * f.viewer.scale();
        const QSize room = scroll->viewport()->size() - QSize(24, 24);
        EXPECT_LE(paper.width(), room.width() + 1) << size.width();
        EXPECT_LE(paper.height(), room.height() + 1) << size.width();
        // One side of the page touches the room's edge.
        EXPECT_TRUE(paper.width() > room.width() - 24 || paper.height() > room.height() - 2)
            << size.width();
    }
    QTest::keyClick(&f.viewer, Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(f.viewer.zoom(), ReportViewer::FitWidth);
    EXPECT_EQ(chosen.count(), 4);
}

TEST(ReportViewer, EveryCommandHasItsKeysInTheContextMenu) {
    ViewerFixture f(10);
    QStringList keys;
    for (QAction* command : f.viewer.commands()) {
        if (command->isSeparator()) {
            continue;
        }
        EXPECT_FALSE(command->shortcut().isEmpty()) << command->text().toStdString();
        keys << command->shortcut().toString();
    }
    for (const char* key : {"Ctrl+F", "F3", "Shift+F3", "Ctrl+G", "Ctrl+W", "Ctrl+1", "Ctrl+2",
                            "Ctrl+P", "Ctrl+E", "F4", "PgDown", "Ctrl+Home"}) {
        EXPECT_TRUE(keys.contains(QLatin1String(key))) << key;
    }
    // The tool bar's buttons name their keys in their tips.
    for (auto* button : f.viewer.findChild<QToolBar*>()->findChildren<QToolButton*>()) {
        if (button->objectName() != QLatin1String("qt_toolbar_ext_button")) {
            EXPECT_TRUE(button->toolTip().contains(QLatin1Char('(')))
                << button->text().toStdString();
        }
    }
}
