/*
 * Shows the laid-out pages one below another in a scroll area and handles zoom, scrolling and the
 * page number. Pages lie at a fixed distance, slotHeight(), so page and scroll value convert by
 * multiplying and dividing. A zoom change goes through updateView(), which resizes the page widget
 * for the new scale, and then scrolls so that the reader keeps the place. m_page counts from 0,
 * while showPage(), pageTop() and pageEnd() count from 1. scrollTo() sets the page its caller
 * names; onScrolled() works the page out from the position when the user scrolls.
 */
#include "reportengine/ReportViewer.h"

#include "reportengine/PageRenderer.h"
#include "reportengine/Report.h"
#include "reportengine/ReportViewerParts.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QTreeWidget>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace tavorin {

using viewer::kPageMargin;
using viewer::kZoomLevels;
using viewer::pages;
using viewer::PageWidget;

namespace {

constexpr int kWheelStep = 120; // one notch of a mouse wheel

// The zoom box's entry for a level between the steps (the statement's 105%, a zoom the
// clerk chose last time): it shows while that level is in force.
constexpr int kOffStepRole = Qt::UserRole + 1;

} // namespace

// The widget keeps the pointer and paints from it later, so the document must stay alive until
// another display() replaces it. A null document leaves no page, only the margins.
void viewer::PageWidget::display(const Document* document, double scale) {
    m_document = document;
    m_scale = scale;
    const QSizeF size = document ? document->pageSize * scale : QSizeF(0, 0);
    m_page = QSize(static_cast<int>(size.width()), static_cast<int>(size.height()));
    const int pages = document ? static_cast<int>(document->pages.size()) : 0;
    // The height is computed in 64 bits and capped at Qt's largest widget size, since many pages
    // at a high zoom could exceed it.
    const qint64 height = static_cast<qint64>(pages) * slotHeight() + kPageMargin;
    setFixedSize(m_page.width() + 2 * kPageMargin,
                 static_cast<int>(std::min<qint64>(height, QWIDGETSIZE_MAX)));
    update();
}

void viewer::PageWidget::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(event->rect(), QColor(128, 128, 128));
    if (!m_document || m_document->pages.isEmpty() || slotHeight() <= 0) {
        return;
    }
    const int last = static_cast<int>(m_document->pages.size()) - 1;
    // Only the pages the exposed area touches are painted. With slots of 1000, an area from 900 to
    // 2100 gives pages 0 to 2; the clamp covers the margin below the last page.
    const int from = std::clamp(event->rect().top() / slotHeight(), 0, last);
    const int to = std::clamp(event->rect().bottom() / slotHeight(), 0, last);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    for (int page = from; page <= to; ++page) {
        const QRect area = pageRect(page);
        painter.fillRect(area, Qt::white);
        painter.save();
        painter.translate(area.topLeft());
        // From here on the painter works in page points, the unit of both the page items and the
        // match bounds.
        painter.scale(m_scale, m_scale);
        PageRenderer::paint(painter, *m_document, page);
        paintMatches(painter, page);
        // This also ends the multiply mode set by paintMatches(); under it the next page's white
        // fill would leave the grey background as it is.
        painter.restore();
    }
}

// Found text is marked over the page, shaded boxes included, as a highlighter would:
// the colour multiplies what is under it, so the characters stay black on it and a
// grey box's match shows as plainly as one on white paper.
void viewer::PageWidget::paintMatches(QPainter& painter, int page) {
    if (!m_matches) {
        return;
    }
    painter.setCompositionMode(QPainter::CompositionMode_Multiply);
    // The binary search needs the matches sorted by page, which holds because find() collects them
    // page by page.
    const auto first =
        std::lower_bound(m_matches->cbegin(), m_matches->cend(), page,
                         [](const ReportViewer::Match& m, int p) { return m.page < p; });
    for (auto it = first; it != m_matches->cend() && it->page == page; ++it) {
        const bool current = it - m_matches->cbegin() == m_current;
        painter.fillRect(it->bounds.adjusted(-0.5, -0.5, 0.5, 0.5),
                         current ? QColor(255, 150, 40) : QColor(255, 236, 110));
    }
}

void ReportViewer::buildPageView() {
    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_tree = new QTreeWidget(m_splitter);
    m_tree->setObjectName(u"groupTree"_s);
    m_tree->setHeaderHidden(true);
    m_scroll = new QScrollArea(m_splitter);
    m_scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_scroll->setBackgroundRole(QPalette::Dark);
    m_view = new PageWidget(m_scroll);
    m_view->setObjectName(u"page"_s);
    m_scroll->setWidget(m_view);
    // Wheel, resize and context menu events go to the viewport, not to the scroll area, so the
    // filter sits there.
    m_scroll->viewport()->installEventFilter(this);
    m_scroll->viewport()->setContextMenuPolicy(Qt::DefaultContextMenu);
    setFocusProxy(m_scroll);
    m_splitter->addWidget(m_tree);
    m_splitter->addWidget(m_scroll);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setCollapsible(1, false);
    m_splitter->setSizes({200, 600});
    // Dragging the handle raises this signal, while setSizes() does not, so the flag marks only a
    // width chosen by hand.
    connect(m_splitter, &QSplitter::splitterMoved, this, [this] { m_treeSizedByClerk = true; });
    connect(m_tree, &QTreeWidget::itemActivated, this, &ReportViewer::showOutlineEntry);
    connect(m_tree, &QTreeWidget::itemClicked, this, &ReportViewer::showOutlineEntry);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &ReportViewer::onScrolled);
}

void ReportViewer::setZoom(int level) {
    const int page = m_page;
    const int slot = slotHeight();
    // The place is kept as a fraction of a slot, because the slot height changes with the zoom. At
    // value 2250 on page 2 with slots of 1000 it is 0.25; with slots of 1500 the view goes to 3000
    // + 375 = 3375. It can be negative, since the current page may begin below the top of the
    // view.
    const double within =
        m_viewed && page >= 0 && slot > 0
            ? (m_scroll->verticalScrollBar()->value() - page * slot) / static_cast<double>(slot)
            : 0.0;
    m_zoom = level == FitWidth || level == FitPage ? level : std::clamp(level, 3, 999);
    showZoomInBox();
    // This must come before the scroll below: it resizes the pages, and slotHeight() there has to
    // be the new one.
    updateView();
    // The same place of the same page stays at the top of the view.
    if (m_viewed && page >= 0) {
        scrollTo(page, page * slotHeight() + static_cast<int>(std::lround(within * slotHeight())));
    }
}

void ReportViewer::showZoomInBox() {
    // Counting down keeps the indexes still to be visited valid when an entry is removed.
    for (int i = m_zoomBox->count() - 1; i >= 0; --i) {
        if (m_zoomBox->itemData(i, kOffStepRole).toBool() && m_zoomBox->itemData(i) != m_zoom) {
            m_zoomBox->removeItem(i);
        }
    }
    int index = m_zoomBox->findData(m_zoom);
    if (index < 0) {
        // In its place among the percent steps, after the two fits.
        index = 2;
        while (index < m_zoomBox->count() && m_zoomBox->itemData(index).toInt() < m_zoom) {
            ++index;
        }
        m_zoomBox->insertItem(index, u"%1%"_s.arg(m_zoom), m_zoom);
        m_zoomBox->setItemData(index, true, kOffStepRole);
    }
    m_zoomBox->setCurrentIndex(index);
}

// Only a zoom the user picks is announced; setZoom() alone stays silent, so refitting after a
// resize does not count as a choice.
void ReportViewer::chooseZoom(int level) {
    setZoom(level);
    emit zoomChosen(m_zoom);
}

// The result is in pixels per page point: at 96 dots per inch, 100% is 96 / 72 = 1.33. A fit comes
// straight from the room in pixels, so 918 pixels for a page 612 points wide give 1.5.
double ReportViewer::scale() const {
    const double pixelsPerPoint = logicalDpiX() / 72.0;
    if (m_zoom != FitWidth && m_zoom != FitPage) {
        return m_zoom / 100.0 * pixelsPerPoint;
    }
    QSizeF page(612.0, 792.0);
    if (m_report && m_viewed) {
        page = m_report->layout().pageSize;
    }
    // The room is measured on the scroll area, not its viewport: the viewport narrows when
    // the scroll bar comes, and a fit taken from it would make the bar come and go.
    const int frame = 2 * m_scroll->frameWidth();
    const double across = m_scroll->width() - frame - 2 * kPageMargin;
    const double down = m_scroll->height() - frame - 2 * kPageMargin;
    const int bar = m_scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_scroll);
    const auto fit = [&](double room) {
        double s = room / page.width();
        if (m_zoom == FitPage) {
            s = std::min(s, down / page.height());
        }
        // The floor keeps the scale positive when the window is too small to leave any room.
        return std::max(0.05, s);
    };
    double s = fit(across);
    const int count = std::max(1, pageCount());
    // The fit is tried without a scroll bar first. If the pages then come out taller than the
    // area, the bar will show, and the width is fitted again without its strip. The sum is the one
    // display() uses for the widget's height. A single page under FitPage passes, because its room
    // already leaves out both margins.
    if (count * (page.height() * s + kPageMargin) + kPageMargin > m_scroll->height() - frame) {
        s = fit(across - bar);
    }
    return s;
}

// The size that shows one whole page at 100%, whatever the zoom in force. Room for the scroll bar
// is always included, and the width is at least the toolbar's. A Letter page at 96 dots per inch
// takes 816 by 1056 pixels before margins and frame.
QSize ReportViewer::preferredSize() const {
    const QSizeF paper = m_report && m_viewed ? m_report->layout().pageSize : QSizeF(612.0, 792.0);
    const double pixelsPerPoint = logicalDpiX() / 72.0;
    const int frame = 2 * m_scroll->frameWidth();
    const int bar = m_scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_scroll);
    int across =
        static_cast<int>(std::ceil(paper.width() * pixelsPerPoint)) + 2 * kPageMargin + frame + bar;
    if (isGroupTreeShown()) {
        across += m_treeWidth + m_splitter->handleWidth();
    }
    const int down = m_toolbar->sizeHint().height() +
                     static_cast<int>(std::ceil(paper.height() * pixelsPerPoint)) +
                     2 * kPageMargin + frame;
    return QSize(std::max(across, m_toolbar->sizeHint().width()), down);
}

// Until the report is viewed this is 0. The test of m_viewed comes first, so that asking for the
// count does not set off layout(), which reads the tables.
int ReportViewer::pageCount() const {
    return m_report && m_viewed ? static_cast<int>(m_report->layout().pages.size()) : 0;
}

int ReportViewer::slotHeight() const {
    return pages(m_view)->slotHeight();
}

// The clamp means that the last pages may not reach the top of the view. With slots of 400 and a
// maximum of 1110, pages 4 and 5 both give 1110, so the value alone cannot tell them apart and
// callers pass the page to scrollTo() too.
int ReportViewer::pageTop(int page) const {
    const QScrollBar* bar = m_scroll->verticalScrollBar();
    return std::clamp((std::max(page, 1) - 1) * slotHeight(), 0, bar->maximum());
}

// The value at which the page's bottom and the margin below it meet the bottom of the view. With
// slots of 1000, a margin of 10 and a view of 600, page 2 ends at 2010 - 600 = 1410. In a view of
// 1500 that would be 510, above the page's own top, so its top at 1000 is used.
int ReportViewer::pageEnd(int page) const {
    const QScrollBar* bar = m_scroll->verticalScrollBar();
    const int end = page * slotHeight() + kPageMargin - m_scroll->viewport()->height();
    return std::clamp(std::max(end, (std::max(page, 1) - 1) * slotHeight()), 0, bar->maximum());
}

int ReportViewer::pageAt(int value) const {
    const int slot = slotHeight();
    if (slot <= 0 || pageCount() == 0) {
        return 0;
    }
    // The page that holds the middle of the view, or, when pages are shorter than the view,
    // the one whose upper half is at its top.
    const int probe = value + std::min(m_scroll->viewport()->height(), slot) / 2;
    return std::clamp(probe / slot, 0, pageCount() - 1);
}

void ReportViewer::scrollTo(int page, int value) {
    QScrollBar* bar = m_scroll->verticalScrollBar();
    {
        // The scroll area moves the pages on the bar's signal: only the page number waits.
        const QScopedValueRollback placing(m_placing, true);
        bar->setValue(value);
    }
    // The value is read back because the bar limits what it was given. While the bar stays there,
    // onScrolled() leaves the page named here alone.
    m_pinnedValue = bar->value();
    if (page != m_page) {
        m_page = page;
        updatePageNumber();
        emit pageChanged(currentPage());
    }
}

void ReportViewer::onScrolled(int value) {
    if (!m_viewed || m_placing || value == m_pinnedValue) {
        return;
    }
    // The bar's values start at 0, so -1 pins nothing: once the user has scrolled, the position
    // alone decides the page, even back at the old value.
    m_pinnedValue = -1;
    const int page = pageAt(value);
    if (page != m_page) {
        m_page = page;
        updatePageNumber();
        emit pageChanged(currentPage());
    }
}

void ReportViewer::showPage(int page) {
    if (pageCount() == 0) {
        return;
    }
    // A number past the end shows the last page, and one below 1 the first.
    const int wanted = std::clamp(page, 1, pageCount());
    scrollTo(wanted - 1, pageTop(wanted));
}

void ReportViewer::nextPage() {
    if (currentPage() < pageCount()) {
        showPage(currentPage() + 1);
    }
}

void ReportViewer::previousPage() {
    if (currentPage() > 1) {
        showPage(currentPage() - 1);
    }
}

// A page taller than the view (a statement at 105% on most screens) is read to its end
// before the next one shows from its top, so no line goes unseen and every page starts
// with its header.
void ReportViewer::scrollDownOrNextPage() {
    if (pageCount() == 0) {
        return;
    }
    QScrollBar* bar = m_scroll->verticalScrollBar();
    const int end = pageEnd(currentPage());
    if (bar->value() < end) {
        // The step stops at the page's end. With that end at 1410 and a step of 600, a page read
        // from 1000 goes to 1410, and the next call turns the page.
        scrollTo(m_page, std::min(end, bar->value() + bar->pageStep()));
    } else if (currentPage() < pageCount()) {
        showPage(currentPage() + 1);
    }
}

void ReportViewer::scrollUpOrPreviousPage() {
    if (pageCount() == 0) {
        return;
    }
    QScrollBar* bar = m_scroll->verticalScrollBar();
    const int top = pageTop(currentPage());
    if (bar->value() > top) {
        scrollTo(m_page, std::max(top, bar->value() - bar->pageStep()));
    } else if (currentPage() > 1) {
        // Going back lands on the end of the previous page, not its top, so that reading upwards
        // passes over its lines in reverse order.
        scrollTo(m_page - 1, pageEnd(currentPage() - 1));
    }
}

void ReportViewer::firstPage() {
    showPage(1);
}
void ReportViewer::lastPage() {
    showPage(pageCount());
}

void ReportViewer::stepZoom(int direction, const QPoint* viewportPoint) {
    // A fit has no percentage of its own, so the one it comes to is worked out from the scale: 1.5
    // at 96 dots per inch is 112.5, cut to 112.
    const int now = m_zoom == FitWidth || m_zoom == FitPage
                        ? static_cast<int>(scale() * 72.0 / logicalDpiX() * 100)
                        : m_zoom;
    int level = 0;
    if (direction > 0) {
        // Both searches need kZoomLevels in ascending order. A level between the steps moves to
        // the nearest step in the direction asked for; 0 means that there is none left, and the
        // zoom stays.
        const auto it = std::find_if(std::begin(kZoomLevels), std::end(kZoomLevels),
                                     [now](int l) { return l > now; });
        level = it == std::end(kZoomLevels) ? 0 : *it;
    } else {
        const auto it = std::find_if(std::rbegin(kZoomLevels), std::rend(kZoomLevels),
                                     [now](int l) { return l < now; });
        level = it == std::rend(kZoomLevels) ? 0 : *it;
    }
    if (level == 0) {
        return;
    }
    if (viewportPoint) {
        zoomAt(level, *viewportPoint);
    } else {
        setZoom(level);
    }
    emit zoomChosen(m_zoom);
}

void ReportViewer::zoomIn() {
    stepZoom(1, nullptr);
}

void ReportViewer::zoomOut() {
    stepZoom(-1, nullptr);
}

// The point of the page under the mouse pointer stays under it, as in any document viewer.
void ReportViewer::zoomAt(int level, const QPoint& viewportPoint) {
    if (pageCount() == 0) {
        setZoom(level);
        return;
    }
    auto* view = pages(m_view);
    const QPoint at = m_view->mapFrom(m_scroll->viewport(), viewportPoint);
    const int page = std::clamp(at.y() / view->slotHeight(), 0, pageCount() - 1);
    const double before = view->pageScale();
    // The spot is taken in page points, which do not change with the zoom, and must be measured
    // before updateView() resizes the pages.
    const QPointF point = QPointF(at - view->pageRect(page).topLeft()) / before;

    m_zoom = level;
    showZoomInBox();
    updateView();
    const QPointF now = QPointF(view->pageRect(page).topLeft()) + point * view->pageScale();
    m_scroll->horizontalScrollBar()->setValue(static_cast<int>(now.x()) - viewportPoint.x());
    QScrollBar* bar = m_scroll->verticalScrollBar();
    // If the spot was 100 points below the top of a page that starts at 10, doubling a scale of 1
    // puts it at 210. With the pointer 60 pixels down the view, the value becomes 150.
    const int value = static_cast<int>(now.y()) - viewportPoint.y();
    // The page is worked out from the value the bar can really take, as the wanted one may lie
    // outside its range.
    scrollTo(pageAt(std::clamp(value, 0, bar->maximum())), value);
}

void ReportViewer::updateView() {
    if (m_report && m_viewed) {
        pages(m_view)->display(&m_report->layout(), scale());
    } else {
        pages(m_view)->display(nullptr, 1.0);
    }
    pages(m_view)->setMatches(&m_matches, m_match);
    updatePageNumber();
}

void ReportViewer::updatePageNumber() {
    const bool viewed = pageCount() > 0;
    m_pageField->setEnabled(viewed);
    // What the clerk is typing is left alone until Enter.
    if (!m_pageField->hasFocus()) {
        m_pageField->setText(viewed ? QString::number(currentPage()) : QString());
    }
    m_pageCountLabel->setText(viewed ? tr("of %1").arg(pageCount()) : QString());
}

void ReportViewer::focusPageNumber() {
    if (pageCount() == 0) {
        return;
    }
    m_pageField->setFocus(Qt::ShortcutFocusReason);
    m_pageField->selectAll();
}

// Ctrl+wheel zooms around the pointer, a resize refits a fitting zoom, and the page's
// context menu lists the commands.
bool ReportViewer::pageViewEvent(QEvent* event) {
    if (event->type() == QEvent::Resize && (m_zoom == FitWidth || m_zoom == FitPage)) {
        // Setting the same zoom again recomputes the fit and keeps the place. The event is not
        // consumed, so the scroll area still handles its own resize.
        setZoom(m_zoom);
    } else if (event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        if (wheel->modifiers() & Qt::ControlModifier) {
            // Fine wheels and touchpads send parts of a notch, which add up here: four turns of 30
            // make one step, and a turn of 300 makes two and leaves 60.
            m_wheelAngle += wheel->angleDelta().y();
            const QPoint at = wheel->position().toPoint();
            while (std::abs(m_wheelAngle) >= kWheelStep) {
                const int direction = m_wheelAngle > 0 ? 1 : -1;
                m_wheelAngle -= direction * kWheelStep;
                stepZoom(direction, &at);
            }
            return true;
        }
    } else if (event->type() == QEvent::ContextMenu) {
        QMenu menu(this);
        menu.addActions(m_commands);
        menu.exec(static_cast<QContextMenuEvent*>(event)->globalPos());
        return true;
    }
    return false;
}

bool ReportViewer::pageFieldKey(const QKeyEvent& key) {
    if (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) {
        bool ok = false;
        const int page = m_pageField->text().toInt(&ok);
        // A text that is not a positive number moves nothing, and the field goes back to the
        // current page below.
        if (ok && page > 0) {
            showPage(page);
        }
        // Back to the page, so the keys scroll it again.
        m_scroll->setFocus();
        updatePageNumber();
        return true;
    }
    // Escape leaves the field, not the window.
    if (key.key() == Qt::Key_Escape) {
        // As with Enter, moving the focus first lets the current page number replace what was
        // typed.
        m_scroll->setFocus();
        updatePageNumber();
        return true;
    }
    return false;
}

} // namespace tavorin
