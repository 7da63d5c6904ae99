#include "reportengine/ReportViewer.h"

#include "reportengine/CupsPrinter.h"
#include "reportengine/PageRenderer.h"
#include "reportengine/Report.h"
#include "values/ComponentError.h"
#include "values/ProcessHooks.h"

#include <QAction>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPaintEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QResizeEvent>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace tavorin {

namespace {

constexpr int kPageMargin = 12; // pixels of grey around and between the pages
constexpr int kWheelStep = 120; // one notch of a mouse wheel
// The group tree's width: its entries', within these pixels and this share of the viewer.
constexpr int kTreeMinimum = 120;
constexpr int kTreeMaximum = 360;
constexpr double kTreeShare = 0.4;

// The steps of the common document viewers, so Ctrl++ and Ctrl+- go where a clerk expects;
// the small ones let a whole page on a small screen still step down.
const int kZoomLevels[] = {25, 33, 50, 67, 75, 90, 100, 110, 125, 150, 175, 200, 300, 400};

// The zoom box's entry for a level between the steps (the statement's 105%, a zoom the
// clerk chose last time): it shows while that level is in force.
constexpr int kOffStepRole = Qt::UserRole + 1;

// The pages one under another, drawn at the viewer's scale; only the pages in view are
// painted, so a statement of hundreds of pages scrolls as quickly as one of two.
class PageWidget : public QWidget {
public:
    explicit PageWidget(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

    void display(const Document* document, double scale) {
        m_document = document;
        m_scale = scale;
        const QSizeF size = document ? document->pageSize * scale : QSizeF(0, 0);
        m_page = QSize(static_cast<int>(size.width()), static_cast<int>(size.height()));
        const int pages = document ? static_cast<int>(document->pages.size()) : 0;
        const qint64 height = static_cast<qint64>(pages) * slotHeight() + kPageMargin;
        setFixedSize(m_page.width() + 2 * kPageMargin,
                     static_cast<int>(std::min<qint64>(height, QWIDGETSIZE_MAX)));
        update();
    }

    void setMatches(const QVector<ReportViewer::Match>* matches, int current) {
        m_matches = matches;
        m_current = current;
        update();
    }

    int slotHeight() const { return m_page.height() + kPageMargin; }
    QRect pageRect(int page) const {
        return QRect(QPoint(kPageMargin, kPageMargin + page * slotHeight()), m_page);
    }
    double pageScale() const { return m_scale; }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        painter.fillRect(event->rect(), QColor(128, 128, 128));
        if (!m_document || m_document->pages.isEmpty() || slotHeight() <= 0) {
            return;
        }
        const int last = static_cast<int>(m_document->pages.size()) - 1;
        const int from = std::clamp(event->rect().top() / slotHeight(), 0, last);
        const int to = std::clamp(event->rect().bottom() / slotHeight(), 0, last);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        for (int page = from; page <= to; ++page) {
            const QRect area = pageRect(page);
            painter.fillRect(area, Qt::white);
            painter.save();
            painter.translate(area.topLeft());
            painter.scale(m_scale, m_scale);
            PageRenderer::paint(painter, *m_document, page);
            paintMatches(painter, page);
            painter.restore();
        }
    }

private:
    // Found text is marked over the page, shaded boxes included, as a highlighter would:
    // the colour multiplies what is under it, so the characters stay black on it and a
    // grey box's match shows as plainly as one on white paper.
    void paintMatches(QPainter& painter, int page) {
        if (!m_matches) {
            return;
        }
        painter.setCompositionMode(QPainter::CompositionMode_Multiply);
        const auto first =
            std::lower_bound(m_matches->cbegin(), m_matches->cend(), page,
                             [](const ReportViewer::Match& m, int p) { return m.page < p; });
        for (auto it = first; it != m_matches->cend() && it->page == page; ++it) {
            const bool current = it - m_matches->cbegin() == m_current;
            painter.fillRect(it->bounds.adjusted(-0.5, -0.5, 0.5, 0.5),
                             current ? QColor(255, 150, 40) : QColor(255, 236, 110));
        }
    }

    const Document* m_document = nullptr;
    double m_scale = 1.0;
    QSize m_page;
    const QVector<ReportViewer::Match>* m_matches = nullptr;
    int m_current = -1;
};

QToolButton* toolButton(QWidget* parent, const QString& text, const QString& tip) {
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setToolTip(tip);
    button->setAutoRaise(true);
    return button;
}

PageWidget* pages(QWidget* view) {
    return static_cast<PageWidget*>(view);
}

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
    m_status->setObjectName(QStringLiteral("status"));
    m_status->setTextFormat(Qt::PlainText);
    m_status->setContentsMargins(6, 2, 6, 2);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_status->hide();
    layout->addWidget(m_status);
    addCommands();
    updateGroupTree();
    updateView();
}

void ReportViewer::buildToolBar() {
    // A tool bar folds the buttons that do not fit behind its extension button, so every
    // command stays reachable however narrow the window is made.
    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("toolbar"));
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto* first = toolButton(bar, QStringLiteral("|<"), tr("First page (Ctrl+Home)"));
    auto* previous = toolButton(bar, QStringLiteral("<"), tr("Previous page (Ctrl+Page Up)"));
    auto* pageBox = new QWidget(bar);
    pageBox->setObjectName(QStringLiteral("pageNumberBox"));
    auto* pageLayout = new QHBoxLayout(pageBox);
    pageLayout->setContentsMargins(4, 0, 4, 0);
    pageLayout->setSpacing(4);
    m_pageField = new QLineEdit(pageBox);
    m_pageField->setObjectName(QStringLiteral("pageNumber"));
    m_pageField->setToolTip(tr("Page number: type a page and press Enter (Ctrl+G)"));
    m_pageField->setAlignment(Qt::AlignRight);
    // Any number goes in; Enter clamps it to the pages there are.
    m_pageField->setValidator(new QIntValidator(0, 999999, this));
    m_pageField->setFixedWidth(
        m_pageField->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 12);
    m_pageCountLabel = new QLabel(pageBox);
    m_pageCountLabel->setObjectName(QStringLiteral("pageCount"));
    pageLayout->addWidget(m_pageField);
    pageLayout->addWidget(m_pageCountLabel);
    auto* next = toolButton(bar, QStringLiteral(">"), tr("Next page (Ctrl+Page Down)"));
    auto* last = toolButton(bar, QStringLiteral(">|"), tr("Last page (Ctrl+End)"));
    m_zoomBox = new QComboBox(bar);
    m_zoomBox->setObjectName(QStringLiteral("zoom"));
    m_zoomBox->setToolTip(tr("Zoom (Ctrl++, Ctrl+-, Ctrl+wheel; Ctrl+0 for 100%, Ctrl+1 for the "
                             "page width, Ctrl+2 for the whole page)"));
    m_zoomBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_zoomBox->addItem(tr("Page Width"), FitWidth);
    m_zoomBox->addItem(tr("Fit Page"), FitPage);
    for (int level : kZoomLevels) {
        m_zoomBox->addItem(QStringLiteral("%1%").arg(level), level);
    }
    m_zoomBox->setCurrentIndex(m_zoomBox->findData(m_zoom));
    m_treeButton = toolButton(bar, tr("Group Tree"), tr("Show or hide the group tree (F4)"));
    m_treeButton->setCheckable(true);
    auto* findButton = toolButton(bar, tr("Find"), tr("Find text in the report (Ctrl+F)"));
    auto* print = toolButton(bar, tr("Print"), tr("Print the report (Ctrl+P)"));
    auto* exportButton = toolButton(bar, tr("Export"), tr("Export the report to PDF (Ctrl+E)"));
    for (QWidget* w :
         std::initializer_list<QWidget*>{m_treeButton, first, previous, pageBox, next, last,
                                         m_zoomBox, findButton, print, exportButton}) {
        bar->addWidget(w);
    }
    connect(first, &QToolButton::clicked, this, &ReportViewer::firstPage);
    connect(previous, &QToolButton::clicked, this, &ReportViewer::previousPage);
    connect(next, &QToolButton::clicked, this, &ReportViewer::nextPage);
    connect(last, &QToolButton::clicked, this, &ReportViewer::lastPage);
    connect(m_zoomBox, &QComboBox::activated, this,
            [this](int index) { chooseZoom(m_zoomBox->itemData(index).toInt()); });
    connect(m_treeButton, &QToolButton::toggled, this, [this](bool on) {
        m_displayGroupTree = on;
        if (on) {
            m_enableGroupTree = true;
        }
        updateGroupTree();
    });
    connect(findButton, &QToolButton::clicked, this, &ReportViewer::openFindBar);
    connect(print, &QToolButton::clicked, this, &ReportViewer::print);
    connect(exportButton, &QToolButton::clicked, this, &ReportViewer::exportWithDialog);
    m_pageField->installEventFilter(this);
    m_toolbar = bar;
}

void ReportViewer::buildPageView() {
    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_tree = new QTreeWidget(m_splitter);
    m_tree->setObjectName(QStringLiteral("groupTree"));
    m_tree->setHeaderHidden(true);
    m_scroll = new QScrollArea(m_splitter);
    m_scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_scroll->setBackgroundRole(QPalette::Dark);
    m_view = new PageWidget(m_scroll);
    m_view->setObjectName(QStringLiteral("page"));
    m_scroll->setWidget(m_view);
    m_scroll->viewport()->installEventFilter(this);
    m_scroll->viewport()->setContextMenuPolicy(Qt::DefaultContextMenu);
    setFocusProxy(m_scroll);
    m_splitter->addWidget(m_tree);
    m_splitter->addWidget(m_scroll);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setCollapsible(1, false);
    m_splitter->setSizes({200, 600});
    connect(m_splitter, &QSplitter::splitterMoved, this, [this] { m_treeSizedByClerk = true; });
    connect(m_tree, &QTreeWidget::itemActivated, this, &ReportViewer::showOutlineEntry);
    connect(m_tree, &QTreeWidget::itemClicked, this, &ReportViewer::showOutlineEntry);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &ReportViewer::onScrolled);
}

void ReportViewer::buildFindBar() {
    m_findBar = new QWidget(this);
    m_findBar->setObjectName(QStringLiteral("findBar"));
    auto* findLayout = new QHBoxLayout(m_findBar);
    findLayout->setContentsMargins(6, 3, 6, 3);
    auto* findLabel = new QLabel(tr("&Find:"), m_findBar);
    m_findField = new QLineEdit(m_findBar);
    m_findField->setObjectName(QStringLiteral("findText"));
    m_findField->setPlaceholderText(tr("a charge, a date, an amount"));
    m_findField->setToolTip(tr("Text to find; Enter or F3 finds the next, Shift+Enter or "
                               "Shift+F3 the previous, Escape closes the find bar"));
    m_findField->setClearButtonEnabled(true);
    findLabel->setBuddy(m_findField);
    auto* findPrevious =
        toolButton(m_findBar, tr("Previous"), tr("Previous match (Shift+F3, Shift+Enter)"));
    auto* findNext = toolButton(m_findBar, tr("Next"), tr("Next match (F3, Enter)"));
    m_findStatus = new QLabel(m_findBar);
    m_findStatus->setObjectName(QStringLiteral("findStatus"));
    auto* findClose = toolButton(m_findBar, tr("Close"), tr("Close the find bar (Escape)"));
    findLayout->addWidget(findLabel);
    // The field keeps room for a charge's name even in the smallest window.
    m_findField->setMinimumWidth(m_findField->fontMetrics().horizontalAdvance(QLatin1Char('M')) *
                                 12);
    findLayout->addWidget(m_findField, 1);
    findLayout->addWidget(findPrevious);
    findLayout->addWidget(findNext);
    findLayout->addWidget(m_findStatus);
    findLayout->addStretch();
    findLayout->addWidget(findClose);
    m_findField->installEventFilter(this);
    m_findBar->hide();
    connect(m_findField, &QLineEdit::textEdited, this, &ReportViewer::find);
    connect(findNext, &QToolButton::clicked, this, &ReportViewer::findNext);
    connect(findPrevious, &QToolButton::clicked, this, &ReportViewer::findPrevious);
    connect(findClose, &QToolButton::clicked, this, &ReportViewer::closeFindBar);
}

void ReportViewer::addCommands() {
    // The viewer is all its window shows, and it may hold no focus at all (the statement
    // window keeps it out of the tab order): the keys work window-wide.
    const auto separator = [this] {
        auto* s = new QAction(this);
        s->setSeparator(true);
        m_commands << s;
    };
    addCommand(tr("&Find..."), {QKeySequence(Qt::CTRL | Qt::Key_F)}, [this] { openFindBar(); });
    addCommand(tr("Find &Next"), {QKeySequence(Qt::Key_F3)}, [this] { this->findNext(); });
    addCommand(tr("Find Pre&vious"), {QKeySequence(Qt::SHIFT | Qt::Key_F3)},
               [this] { this->findPrevious(); });
    separator();
    addCommand(tr("&Go to Page..."), {QKeySequence(Qt::CTRL | Qt::Key_G)},
               [this] { focusPageNumber(); });
    addCommand(tr("First Page"), {QKeySequence(Qt::CTRL | Qt::Key_Home)}, [this] { firstPage(); });
    addCommand(tr("Previous Page"), {QKeySequence(Qt::CTRL | Qt::Key_PageUp)},
               [this] { previousPage(); });
    addCommand(tr("Next Page"), {QKeySequence(Qt::CTRL | Qt::Key_PageDown)},
               [this] { nextPage(); });
    addCommand(tr("Last Page"), {QKeySequence(Qt::CTRL | Qt::Key_End)}, [this] { lastPage(); });
    addCommand(tr("Scroll Down"), {QKeySequence(Qt::Key_PageDown)},
               [this] { scrollDownOrNextPage(); });
    addCommand(tr("Scroll Up"), {QKeySequence(Qt::Key_PageUp)},
               [this] { scrollUpOrPreviousPage(); });
    separator();
    addCommand(tr("Zoom &In"),
               {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)},
               [this] { zoomIn(); });
    addCommand(tr("Zoom &Out"), {QKeySequence(Qt::CTRL | Qt::Key_Minus)}, [this] { zoomOut(); });
    addCommand(tr("Actual Size (100%)"), {QKeySequence(Qt::CTRL | Qt::Key_0)},
               [this] { chooseZoom(100); });
    addCommand(tr("Page &Width"), {QKeySequence(Qt::CTRL | Qt::Key_1)},
               [this] { chooseZoom(FitWidth); });
    addCommand(tr("Fit &Page"), {QKeySequence(Qt::CTRL | Qt::Key_2)},
               [this] { chooseZoom(FitPage); });
    separator();
    addCommand(tr("Group &Tree"), {QKeySequence(Qt::Key_F4)}, [this] {
        if (hasOutline()) {
            m_treeButton->toggle();
        }
    });
    separator();
    addCommand(tr("P&rint..."), {QKeySequence(Qt::CTRL | Qt::Key_P)}, [this] { this->print(); });
    addCommand(tr("&Export to PDF..."), {QKeySequence(Qt::CTRL | Qt::Key_E)},
               [this] { exportWithDialog(); });
    separator();
    addCommand(tr("&Close"), {QKeySequence(Qt::CTRL | Qt::Key_W)}, [this] { window()->close(); });
}

ReportViewer::~ReportViewer() = default;

QAction* ReportViewer::addCommand(const QString& text, const QList<QKeySequence>& keys,
                                  std::function<void()> slot) {
    auto* action = new QAction(text, this);
    action->setShortcuts(keys);
    action->setShortcutContext(Qt::WindowShortcut);
    connect(action, &QAction::triggered, this, std::move(slot));
    addAction(action);
    m_commands << action;
    return action;
}

void ReportViewer::setReportSource(std::shared_ptr<Report> report) {
    m_report = std::move(report);
    m_viewed = false;
    m_page = -1;
    m_pinnedValue = -1;
    m_matches.clear();
    m_match = -1;
    m_tree->clear();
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
    scrollTo(page, pageTop(page + 1) + static_cast<int>(std::lround(y * scale())));
}

void ReportViewer::viewReport() {
    if (!m_report) {
        throw ComponentError::reportEngine(QStringLiteral("The viewer has no report to show"));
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

PrintedJob ReportViewer::printReport() {
    if (!m_report) {
        throw ComponentError::reportEngine(QStringLiteral("The viewer has no report to print"));
    }
    const PrintedJob job =
        m_report->printOut(m_printSettings ? m_printSettings() : PrintSettings());
    // What went to the printer is what the viewer then shows, not an empty page.
    if (!m_viewed) {
        viewReport();
    }
    Delivery delivery;
    delivery.destination = job.queue;
    delivery.job = job.id > 0 ? QStringLiteral("%1-%2").arg(job.queue).arg(job.id) : QString();
    delivery.pages = job.mode == PrintSettings::Mode::Text ? m_report->storedPages() : pageCount();
    showDelivery(delivery);
    return job;
}

bool ReportViewer::printWithDialog() {
    if (!m_report) {
        throw ComponentError::reportEngine(QStringLiteral("The viewer has no report to print"));
    }
    const Document& document = m_report->layout();
    const int pages = static_cast<int>(document.pages.size());
    PrintSettings chosen = m_printSettings ? m_printSettings() : PrintSettings();
    QPrinter printer(QPrinter::HighResolution);
    const QString queue = chosen.printer.isEmpty() ? CupsPrinter::defaultQueue() : chosen.printer;
    if (!queue.isEmpty()) {
        printer.setPrinterName(queue);
    }
    printer.setDocName(m_report->jobName());
    printer.setFromTo(1, pages);
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(tr("Print %1").arg(m_report->jobName()));
    dialog.setOptions(
        QAbstractPrintDialog::PrintPageRange | QAbstractPrintDialog::PrintCurrentPage |
        QAbstractPrintDialog::PrintCollateCopies | QAbstractPrintDialog::PrintShowPageSize);
    dialog.setMinMax(1, pages);
    if (dialog.exec() != QDialog::Accepted) {
        return false;
    }
    // The page in view is a range of one page for the printing that follows.
    if (printer.printRange() == QPrinter::CurrentPage) {
        const int here = std::clamp(currentPage(), 1, std::max(pages, 1));
        printer.setPrintRange(QPrinter::PageRange);
        printer.setFromTo(here, here);
    }
    const bool range = printer.printRange() == QPrinter::PageRange;
    chosen.printer = printer.printerName();
    Delivery delivery;
    delivery.copies = printer.copyCount();
    if (!chosen.printer.isEmpty() && chosen.modeFor(chosen.printer) == PrintSettings::Mode::Text) {
        // A text printer takes the stored lines raw; Qt would send it a PDF.
        const PrintedJob job =
            CupsPrinter::print(document, m_report->jobName(), chosen, printer.copyCount(),
                               range ? printer.fromPage() : 0, range ? printer.toPage() : 0);
        delivery.destination = job.queue;
        delivery.job = QStringLiteral("%1-%2").arg(job.queue).arg(job.id);
        delivery.pages = m_report->storedPages();
    } else {
        PageRenderer::paintOn(printer, document, m_report->jobName());
        // The dialog can print to a file as well as to a queue.
        const bool toFile = !printer.outputFileName().isEmpty();
        delivery.kind = toFile ? Delivery::Kind::Pdf : Delivery::Kind::Print;
        delivery.destination = toFile ? printer.outputFileName() : printer.printerName();
        delivery.pages = pages;
        if (!toFile && !hooks::printJob().isInstalled()) {
            // Qt hands the job to CUPS without telling its id; the scheduler knows it.
            const int id = CupsPrinter::newestJob(delivery.destination, m_report->jobName());
            if (id > 0) {
                delivery.job = QStringLiteral("%1-%2").arg(delivery.destination).arg(id);
            }
        }
    }
    if (range) {
        delivery.pages = std::max(0, std::min(printer.toPage(), delivery.pages) -
                                         std::max(printer.fromPage(), 1) + 1);
    }
    m_report->delivered(delivery);
    showDelivery(delivery);
    return true;
}

void ReportViewer::showDelivery(const Delivery& delivery) {
    const QString pages = delivery.pages == 1 ? tr("1 page") : tr("%1 pages").arg(delivery.pages);
    if (delivery.kind == Delivery::Kind::Print) {
        const QString queue =
            delivery.destination.isEmpty() ? tr("the default printer") : delivery.destination;
        m_status->setText(delivery.job.isEmpty()
                              ? tr("Sent to %1: %2").arg(queue, pages)
                              : tr("Sent to %1 as job %2: %3").arg(queue, delivery.job, pages));
    } else {
        m_status->setText(tr("Saved to %1: %2").arg(delivery.destination, pages));
    }
    m_status->show();
}

void ReportViewer::print() {
    runGuarded(tr("Print"), [this] {
        if (m_printDialogEnabled) {
            printWithDialog();
        } else {
            printReport();
        }
    });
}

void ReportViewer::exportPdf(const QString& path) {
    if (!m_report) {
        throw ComponentError::reportEngine(QStringLiteral("The viewer has no report to export"));
    }
    m_report->exportPdf(path);
}

void ReportViewer::exportWithDialog() {
    if (!m_report) {
        return;
    }
    // The report's own file name (its admission and kind), else the window's caption,
    // names the document the way the clerk knows it.
    QString name = m_report->exportName().trimmed();
    if (name.isEmpty()) {
        name = window()->windowTitle().trimmed();
    }
    name.replace(QLatin1Char('/'), QLatin1Char('-'));
    if (name.isEmpty()) {
        name = m_report->name();
    }
    const QString path = QFileDialog::getSaveFileName(
        this, tr("Export to PDF"), name + QStringLiteral(".pdf"), tr("PDF (*.pdf)"));
    if (path.isEmpty()) {
        return;
    }
    try {
        exportPdf(path);
    } catch (const ComponentError& error) {
        QMessageBox::warning(this, tr("Export"), error.description());
    }
}

void ReportViewer::runGuarded(const QString& what, const std::function<void()>& action) {
    try {
        action();
    } catch (const ComponentError& error) {
        QMessageBox::warning(
            this, what, QStringLiteral("%1 (%2)").arg(error.description()).arg(error.number()));
    }
}

void ReportViewer::setZoom(int level) {
    const int page = m_page;
    const int slot = slotHeight();
    const double within =
        m_viewed && page >= 0 && slot > 0
            ? (m_scroll->verticalScrollBar()->value() - page * slot) / static_cast<double>(slot)
            : 0.0;
    m_zoom = level == FitWidth || level == FitPage ? level : std::clamp(level, 3, 999);
    showZoomInBox();
    updateView();
    // The same place of the same page stays at the top of the view.
    if (m_viewed && page >= 0) {
        scrollTo(page, page * slotHeight() + static_cast<int>(std::lround(within * slotHeight())));
    }
}

void ReportViewer::showZoomInBox() {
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
        m_zoomBox->insertItem(index, QStringLiteral("%1%").arg(m_zoom), m_zoom);
        m_zoomBox->setItemData(index, true, kOffStepRole);
    }
    m_zoomBox->setCurrentIndex(index);
}

void ReportViewer::chooseZoom(int level) {
    setZoom(level);
    emit zoomChosen(m_zoom);
}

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
        return std::max(0.05, s);
    };
    double s = fit(across);
    const int count = std::max(1, pageCount());
    if (count * (page.height() * s + kPageMargin) + kPageMargin > m_scroll->height() - frame) {
        s = fit(across - bar);
    }
    return s;
}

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

int ReportViewer::pageCount() const {
    return m_report && m_viewed ? static_cast<int>(m_report->layout().pages.size()) : 0;
}

int ReportViewer::slotHeight() const {
    return pages(m_view)->slotHeight();
}

int ReportViewer::pageTop(int page) const {
    const QScrollBar* bar = m_scroll->verticalScrollBar();
    return std::clamp((std::max(page, 1) - 1) * slotHeight(), 0, bar->maximum());
}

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
    const int now = m_zoom == FitWidth || m_zoom == FitPage
                        ? static_cast<int>(scale() * 72.0 / logicalDpiX() * 100)
                        : m_zoom;
    int level = 0;
    if (direction > 0) {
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
    const QPointF point = QPointF(at - view->pageRect(page).topLeft()) / before;

    m_zoom = level;
    showZoomInBox();
    updateView();
    const QPointF now = QPointF(view->pageRect(page).topLeft()) + point * view->pageScale();
    m_scroll->horizontalScrollBar()->setValue(static_cast<int>(now.x()) - viewportPoint.x());
    QScrollBar* bar = m_scroll->verticalScrollBar();
    const int value = static_cast<int>(now.y()) - viewportPoint.y();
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

bool ReportViewer::isFindBarShown() const {
    return !m_findBar->isHidden();
}

void ReportViewer::openFindBar() {
    m_findBar->show();
    m_findField->setFocus(Qt::ShortcutFocusReason);
    m_findField->selectAll();
    if (m_matches.isEmpty() && !m_findField->text().isEmpty()) {
        find(m_findField->text());
    }
}

void ReportViewer::closeFindBar() {
    m_findBar->hide();
    m_matches.clear();
    m_match = -1;
    m_findText.clear();
    pages(m_view)->setMatches(&m_matches, m_match);
    updateFindStatus();
    m_scroll->setFocus();
}

void ReportViewer::find(const QString& text) {
    if (m_findField->text() != text) {
        m_findField->setText(text);
    }
    m_findText = text;
    m_matches.clear();
    m_match = -1;
    if (!text.isEmpty() && pageCount() > 0) {
        const Document& document = m_report->layout();
        const TextGeometry geometry(document);
        for (int p = 0; p < document.pages.size(); ++p) {
            const QVector<PageItem>& items = document.pages[p].items;
            for (int i = 0; i < items.size(); ++i) {
                const PageItem& item = items[i];
                if (item.kind != PageItem::Kind::Line && item.kind != PageItem::Kind::Text) {
                    continue;
                }
                for (qsizetype at = item.text.indexOf(text, 0, Qt::CaseInsensitive); at >= 0;
                     at = item.text.indexOf(text, at + text.size(), Qt::CaseInsensitive)) {
                    const int start = static_cast<int>(at);
                    const int length = static_cast<int>(text.size());
                    m_matches.push_back(
                        Match{p, i, start, length, geometry.bounds(item, start, length)});
                }
            }
        }
        // The search starts where the clerk is reading, not on the first page.
        const auto here = std::find_if(m_matches.cbegin(), m_matches.cend(),
                                       [this](const Match& m) { return m.page >= m_page; });
        if (!m_matches.isEmpty()) {
            m_match = here == m_matches.cend() ? 0 : static_cast<int>(here - m_matches.cbegin());
        }
    }
    showMatch();
}

void ReportViewer::findNext() {
    stepMatch(1);
}

void ReportViewer::findPrevious() {
    stepMatch(-1);
}

// A closed bar, or a text changed since the last search, first searches afresh from the
// page in view; then each step goes to the next or previous match, round the report.
void ReportViewer::stepMatch(int direction) {
    if (!isFindBarShown() || m_findText != m_findField->text()) {
        openFindBar();
        if (m_findText != m_findField->text()) {
            find(m_findField->text());
        }
        return;
    }
    if (m_matches.isEmpty()) {
        return;
    }
    const int count = static_cast<int>(m_matches.size());
    m_match = (m_match + direction + count) % count;
    showMatch();
}

QRectF ReportViewer::matchBounds(int match) const {
    return match >= 1 && match <= m_matches.size() ? m_matches[match - 1].bounds : QRectF();
}

int ReportViewer::matchPage(int match) const {
    return match >= 1 && match <= m_matches.size() ? m_matches[match - 1].page + 1 : 0;
}

void ReportViewer::showMatch() {
    auto* view = pages(m_view);
    view->setMatches(&m_matches, m_match);
    updateFindStatus();
    if (m_match < 0) {
        return;
    }
    const Match& match = m_matches[m_match];
    const QRectF bounds(match.bounds.topLeft() * view->pageScale(),
                        match.bounds.size() * view->pageScale());
    const QPointF centre = bounds.center() + view->pageRect(match.page).topLeft();
    {
        const QScopedValueRollback placing(m_placing, true);
        m_scroll->ensureVisible(static_cast<int>(centre.x()), static_cast<int>(centre.y()),
                                static_cast<int>(bounds.width() / 2) + 40,
                                static_cast<int>(bounds.height() / 2) + 60);
    }
    scrollTo(match.page, m_scroll->verticalScrollBar()->value());
}

void ReportViewer::updateFindStatus() {
    if (m_findText.isEmpty()) {
        m_findStatus->clear();
    } else if (m_matches.isEmpty()) {
        m_findStatus->setText(tr("No matches"));
    } else {
        m_findStatus->setText(tr("%1 of %2").arg(m_match + 1).arg(m_matches.size()));
    }
}

bool ReportViewer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_scroll->viewport()) {
        if (event->type() == QEvent::Resize && (m_zoom == FitWidth || m_zoom == FitPage)) {
            setZoom(m_zoom);
        } else if (event->type() == QEvent::Wheel) {
            auto* wheel = static_cast<QWheelEvent*>(event);
            if (wheel->modifiers() & Qt::ControlModifier) {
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
    } else if (event->type() == QEvent::KeyPress &&
               (watched == m_findField || watched == m_pageField)) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (watched == m_pageField && enter) {
            bool ok = false;
            const int page = m_pageField->text().toInt(&ok);
            if (ok && page > 0) {
                showPage(page);
            }
            // Back to the page, so the keys scroll it again.
            m_scroll->setFocus();
            updatePageNumber();
            return true;
        }
        if (watched == m_findField && enter) {
            if (key->modifiers() & Qt::ShiftModifier) {
                findPrevious();
            } else {
                findNext();
            }
            return true;
        }
        // Escape leaves the field, not the window.
        if (key->key() == Qt::Key_Escape) {
            if (watched == m_findField) {
                closeFindBar();
            } else {
                m_scroll->setFocus();
                updatePageNumber();
            }
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace tavorin
