#include "reportengine/ReportViewer.h"

#include "reportengine/Report.h"
#include "reportengine/ReportViewerParts.h"
#include "values/ComponentError.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QResizeEvent>
#include <QScrollArea>
#include <QSplitter>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

// The viewer's frame: its parts put together, the report it shows and the group tree
// beside the pages. The page view, the find bar and the commands each have a file of
// their own.

namespace tavorin {

namespace {

// The group tree's width: its entries', within these pixels and this share of the viewer.
constexpr int kTreeMinimum = 120;
constexpr int kTreeMaximum = 360;
constexpr double kTreeShare = 0.4;

} // namespace

ReportViewer::ReportViewer(QWidget* parent) : QWidget(parent) {
    // The viewer covers whatever its window shows below it.
    setAutoFillBackground(true);
    buildToolBar();
    buildPageView();
    buildFindBar();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_toolbar);
    layout->addWidget(m_splitter, 1);
    layout->addWidget(m_findBar);
    // Where the last print went: the queue and the scheduler's job, for the clerk to find
    // it at the printer or in the queue.
    m_status = new QLabel(this);
    m_status->setObjectName(u"status"_s);
    m_status->setTextFormat(Qt::PlainText);
    m_status->setContentsMargins(6, 2, 6, 2);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_status->hide();
    layout->addWidget(m_status);
    addCommands();
    updateGroupTree();
    updateView();
}

ReportViewer::~ReportViewer() = default;

// Swaps the report and forgets all that belonged to the former one, but does not lay out the new
// one. m_viewed is cleared before the update calls, so they show an empty view instead of reading
// the tables. The find text is kept, and viewReport searches for it again. A null report empties
// the viewer.
void ReportViewer::setReportSource(std::shared_ptr<Report> report) {
    m_report = std::move(report);
    m_viewed = false;
    m_page = -1;
    m_pinnedValue = -1;
    m_matches.clear();
    m_match = -1;
    m_tree->clear();
    // The page widget still points into the former report's document, which may just have been
    // destroyed; this has to run before the next paint.
    updateView();
    updateGroupTree();
    updateFindStatus();
}

void ReportViewer::setDisplayGroupTree(bool display) {
    m_displayGroupTree = display;
    updateGroupTree();
}

void ReportViewer::setEnableGroupTree(bool enable) {
    m_enableGroupTree = enable;
    updateGroupTree();
}

bool ReportViewer::isGroupTreeShown() const {
    return m_displayGroupTree && m_enableGroupTree;
}

// m_viewed is tested before layout is called, so asking for the outline of a report not yet shown
// does not read its tables.
bool ReportViewer::hasOutline() const {
    return m_report && m_viewed && !m_report->layout().outline.isEmpty();
}

void ReportViewer::updateGroupTree() {
    // Off, the tree takes no room at all: the splitter gives its place to the pages.
    m_tree->setVisible(isGroupTreeShown());
    placeGroupTree();
    m_treeButton->setEnabled(hasOutline());
    const QSignalBlocker block(m_treeButton);
    m_treeButton->setChecked(isGroupTreeShown());
}

void ReportViewer::buildGroupTree() {
    m_tree->clear();
    if (!m_report) {
        return;
    }
    const Document& document = m_report->layout();
    QTreeWidgetItem* parent = nullptr;
    for (const OutlineEntry& entry : document.outline) {
        QTreeWidgetItem* item = nullptr;
        if (entry.level > 0 && parent) {
            item = new QTreeWidgetItem(parent, QStringList{entry.title});
        } else {
            item = new QTreeWidgetItem(m_tree, QStringList{entry.title});
            parent = item;
        }
        item->setData(0, Qt::UserRole, entry.page);
        item->setData(0, Qt::UserRole + 1, entry.y);
    }
    m_tree->expandAll();
    // Wide enough for its entries (and their scroll bar), within reason.
    int widest = 0;
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
        int depth = 0;
        for (const QTreeWidgetItem* up = (*it)->parent(); up; up = up->parent()) {
            ++depth;
        }
        widest = std::max(widest, m_tree->fontMetrics().horizontalAdvance((*it)->text(0)) +
                                      (depth + 1) * m_tree->indentation());
    }
    const int bar = m_tree->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_tree);
    m_treeWidth =
        std::clamp(widest + 2 * m_tree->frameWidth() + bar + 12, kTreeMinimum, kTreeMaximum);
    m_treeSizedByClerk = false;
    placeGroupTree();
}

// The page is what the clerk reads: the tree takes the width of its entries (the report's
// title at its root, whole), but never more than a share of the viewer that leaves the page
// the larger part, however long an entry. Once the clerk drags the
// splitter, the tree keeps the width given it.
void ReportViewer::placeGroupTree() {
    if (m_treeSizedByClerk || !isGroupTreeShown()) {
        return;
    }
    const int room = m_splitter->width() - m_splitter->handleWidth();
    if (room <= 0) {
        return;
    }
    const int share = std::max(kTreeMinimum, static_cast<int>(room * kTreeShare));
    const int tree = std::min(m_treeWidth, share);
    const QSignalBlocker block(m_splitter);
    m_splitter->setSizes({tree, room - tree});
}

void ReportViewer::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The splitter has its new size once the layout has run.
    layout()->activate();
    placeGroupTree();
}

void ReportViewer::showOutlineEntry(QTreeWidgetItem* item) {
    if (!item || pageCount() == 0) {
        return;
    }
    const int page = std::clamp(item->data(0, Qt::UserRole).toInt(), 0, pageCount() - 1);
    const double y = item->data(0, Qt::UserRole + 1).toDouble();
    // pageTop counts pages from 1, hence the added one. With slots of 1068 pixels at 96 dpi and
    // 100%, an entry 144 points down the third page scrolls to 2136 + 192 = 2328.
    scrollTo(page, pageTop(page + 1) + static_cast<int>(std::lround(y * scale())));
}

void ReportViewer::viewReport() {
    if (!m_report) {
        throw ComponentError::reportEngine(u"The viewer has no report to show"_s);
    }
    m_report->layout();
    m_viewed = true;
    m_page = 0;
    buildGroupTree();
    updateGroupTree();
    updateView();
    scrollTo(0, 0);
    if (!m_findText.isEmpty()) {
        find(m_findText);
    }
    emit pageChanged(currentPage());
}

bool ReportViewer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_scroll->viewport()) {
        if (pageViewEvent(event)) {
            return true;
        }
    } else if (event->type() == QEvent::KeyPress) {
        const auto& key = *static_cast<QKeyEvent*>(event);
        if ((watched == m_findField && findFieldKey(key)) ||
            (watched == m_pageField && pageFieldKey(key))) {
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace tavorin
