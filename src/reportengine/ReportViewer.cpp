#include "reportengine/ReportViewer.h"

#include "reportengine/PageRenderer.h"
#include "reportengine/Report.h"
#include "values/ComponentError.h"

#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace tavorin::reportengine {

namespace {

constexpr int kPageMargin = 12; // pixels of grey around the page

const int kZoomLevels[] = {25, 50, 75, 100, 105, 125, 150, 200, 300, 400};

// The page itself, drawn at the viewer's scale.
class PageWidget : public QWidget {
public:
    explicit PageWidget(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

    void display(const Document* document, int page, double scale) {
        m_document = document;
        m_page = page;
        m_scale = scale;
        const QSizeF size = document ? document->pageSize * scale : QSizeF(0, 0);
        setFixedSize(static_cast<int>(size.width()) + 2 * kPageMargin,
                     static_cast<int>(size.height()) + 2 * kPageMargin);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(128, 128, 128));
        if (!m_document || m_page < 0) {
            return;
        }
        const QSizeF size = m_document->pageSize * m_scale;
        painter.fillRect(QRectF(QPointF(kPageMargin, kPageMargin), size), Qt::white);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.translate(kPageMargin, kPageMargin);
        painter.scale(m_scale, m_scale);
        PageRenderer::paint(painter, *m_document, m_page);
    }

private:
    const Document* m_document = nullptr;
    int m_page = -1;
    double m_scale = 1.0;
};

QToolButton* toolButton(QWidget* parent, const QString& text, const QString& tip) {
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setToolTip(tip);
    button->setAutoRaise(true);
    return button;
}

} // namespace

ReportViewer::ReportViewer(QWidget* parent) : QWidget(parent) {
    // The viewer covers whatever its window shows below it.
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // A tool bar folds the buttons that do not fit behind its extension button, so every
    // command stays reachable in the small windows the viewer starts in.
    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("toolbar"));
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto* first = toolButton(bar, QStringLiteral("|<"), tr("First page (Ctrl+Home)"));
    auto* previous = toolButton(bar, QStringLiteral("<"), tr("Previous page (Ctrl+Page Up)"));
    m_pageLabel = new QLabel(bar);
    m_pageLabel->setObjectName(QStringLiteral("pageLabel"));
    m_pageLabel->setContentsMargins(4, 0, 4, 0);
    auto* next = toolButton(bar, QStringLiteral(">"), tr("Next page (Ctrl+Page Down)"));
    auto* last = toolButton(bar, QStringLiteral(">|"), tr("Last page (Ctrl+End)"));
    m_zoomBox = new QComboBox(bar);
    m_zoomBox->setObjectName(QStringLiteral("zoom"));
    m_zoomBox->setToolTip(tr("Zoom (Ctrl++, Ctrl+-, Ctrl+0 for 100%, Ctrl+1 for the page width)"));
    m_zoomBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_zoomBox->addItem(tr("Page Width"), FitWidth);
    for (int level : kZoomLevels) {
        m_zoomBox->addItem(QStringLiteral("%1%").arg(level), level);
    }
    m_zoomBox->setCurrentIndex(m_zoomBox->findData(m_zoom));
    m_treeButton = toolButton(bar, tr("Group Tree"), tr("Show or hide the group tree (F4)"));
    m_treeButton->setCheckable(true);
    auto* print = toolButton(bar, tr("Print"), tr("Print the report (Ctrl+P)"));
    auto* exportButton = toolButton(bar, tr("Export"), tr("Export the report to PDF (Ctrl+E)"));
    for (QWidget* w : std::initializer_list<QWidget*>{m_treeButton, first, previous, m_pageLabel,
                                                      next, last, m_zoomBox, print, exportButton}) {
        bar->addWidget(w);
    }
    layout->addWidget(bar);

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
    setFocusProxy(m_scroll);
    m_splitter->addWidget(m_tree);
    m_splitter->addWidget(m_scroll);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({160, 600});
    layout->addWidget(m_splitter, 1);

    connect(first, &QToolButton::clicked, this, &ReportViewer::firstPage);
    connect(previous, &QToolButton::clicked, this, &ReportViewer::previousPage);
    connect(next, &QToolButton::clicked, this, &ReportViewer::nextPage);
    connect(last, &QToolButton::clicked, this, &ReportViewer::lastPage);
    connect(m_zoomBox, &QComboBox::activated, this,
            [this](int index) { setZoom(m_zoomBox->itemData(index).toInt()); });
    connect(m_treeButton, &QToolButton::toggled, this, [this](bool on) {
        m_displayGroupTree = on;
        updateGroupTree();
    });
    connect(print, &QToolButton::clicked, this,
            [this] { runGuarded(tr("Print"), &ReportViewer::printReport); });
    connect(exportButton, &QToolButton::clicked, this, &ReportViewer::exportWithDialog);
    connect(m_tree, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem* item) { showPage(item->data(0, Qt::UserRole).toInt() + 1); });
    connect(m_tree, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item) { showPage(item->data(0, Qt::UserRole).toInt() + 1); });

    const auto shortcut = [this](const QKeySequence& keys, auto slot) {
        auto* s = new QShortcut(keys, this);
        // The viewer is all its window shows, and it may hold no focus at all (the
        // statement window keeps it out of the tab order): the keys work window-wide.
        s->setContext(Qt::WindowShortcut);
        connect(s, &QShortcut::activated, this, slot);
    };
    shortcut(QKeySequence(Qt::Key_PageDown), [this] { scrollDownOrNextPage(); });
    shortcut(QKeySequence(Qt::Key_PageUp), [this] { scrollUpOrPreviousPage(); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_PageDown), [this] { nextPage(); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_PageUp), [this] { previousPage(); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Home), [this] { firstPage(); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_End), [this] { lastPage(); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Plus), [this] { zoomIn(); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Equal), [this] { zoomIn(); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Minus), [this] { zoomOut(); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_0), [this] { setZoom(100); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_1), [this] { setZoom(FitWidth); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_P),
             [this] { runGuarded(tr("Print"), &ReportViewer::printReport); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_E), [this] { exportWithDialog(); });
    shortcut(QKeySequence(Qt::Key_F4), [this] {
        if (m_enableGroupTree) {
            m_treeButton->toggle();
        }
    });

    updateGroupTree();
    updateView();
}

ReportViewer::~ReportViewer() = default;

void ReportViewer::setReportSource(std::shared_ptr<Report> report) {
    m_report = std::move(report);
    m_viewed = false;
    m_page = -1;
    m_tree->clear();
    updateView();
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

void ReportViewer::updateGroupTree() {
    m_tree->setVisible(isGroupTreeShown());
    m_treeButton->setEnabled(m_enableGroupTree);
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
    }
    m_tree->expandAll();
}

void ReportViewer::viewReport() {
    if (!m_report) {
        throw ComponentError(ComponentError::ReportEngine,
                             QStringLiteral("The viewer has no report to show"),
                             QStringLiteral("Tavorin report engine"));
    }
    m_report->layout();
    m_viewed = true;
    m_page = 0;
    buildGroupTree();
    updateView();
    emit pageChanged(currentPage());
}

void ReportViewer::printReport() {
    if (!m_report) {
        throw ComponentError(ComponentError::ReportEngine,
                             QStringLiteral("The viewer has no report to print"),
                             QStringLiteral("Tavorin report engine"));
    }
    m_report->printOut();
    // What went to the printer is what the viewer then shows, not an empty page.
    if (!m_viewed) {
        viewReport();
    }
}

void ReportViewer::exportPdf(const QString& path) {
    if (!m_report) {
        throw ComponentError(ComponentError::ReportEngine,
                             QStringLiteral("The viewer has no report to export"),
                             QStringLiteral("Tavorin report engine"));
    }
    m_report->exportPdf(path);
}

void ReportViewer::exportWithDialog() {
    if (!m_report) {
        return;
    }
    // The window's caption names the document the way the clerk knows it.
    QString name = window()->windowTitle().trimmed();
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

void ReportViewer::runGuarded(const QString& what, void (ReportViewer::*action)()) {
    try {
        (this->*action)();
    } catch (const ComponentError& error) {
        QMessageBox::warning(
            this, what, QStringLiteral("%1 (%2)").arg(error.description()).arg(error.number()));
    }
}

void ReportViewer::setZoom(int level) {
    m_zoom = level == FitWidth ? FitWidth : std::clamp(level, 2, 999);
    const int index = m_zoomBox->findData(m_zoom);
    if (index >= 0) {
        m_zoomBox->setCurrentIndex(index);
    } else {
        m_zoomBox->setCurrentIndex(-1);
        m_zoomBox->setEditText(QString());
    }
    updateView();
}

double ReportViewer::scale() const {
    const double pixelsPerPoint = logicalDpiX() / 72.0;
    if (m_zoom != FitWidth) {
        return m_zoom / 100.0 * pixelsPerPoint;
    }
    double width = 612.0;
    if (m_report && m_viewed) {
        width = m_report->layout().pageSize.width();
    }
    const int room = m_scroll->viewport()->width() - 2 * kPageMargin;
    return std::max(0.05, room / width);
}

int ReportViewer::pageCount() const {
    return m_report && m_viewed ? static_cast<int>(m_report->layout().pages.size()) : 0;
}

void ReportViewer::showPage(int page) {
    if (pageCount() == 0) {
        return;
    }
    const int wanted = std::clamp(page, 1, pageCount()) - 1;
    if (wanted == m_page) {
        return;
    }
    m_page = wanted;
    updateView();
    m_scroll->verticalScrollBar()->setValue(0);
    emit pageChanged(currentPage());
}

void ReportViewer::nextPage() {
    showPage(currentPage() + 1);
}
void ReportViewer::previousPage() {
    showPage(currentPage() - 1);
}
// A page taller than the view (a statement at 105% on most screens) is read to its
// bottom before the page turns, so no line goes unseen.
void ReportViewer::scrollDownOrNextPage() {
    QScrollBar* bar = m_scroll->verticalScrollBar();
    if (bar->value() < bar->maximum()) {
        bar->setValue(std::min(bar->maximum(), bar->value() + bar->pageStep()));
    } else {
        nextPage();
    }
}

void ReportViewer::scrollUpOrPreviousPage() {
    QScrollBar* bar = m_scroll->verticalScrollBar();
    if (bar->value() > bar->minimum()) {
        bar->setValue(std::max(bar->minimum(), bar->value() - bar->pageStep()));
    } else if (currentPage() > 1) {
        previousPage();
        bar->setValue(bar->maximum());
    }
}

void ReportViewer::firstPage() {
    showPage(1);
}
void ReportViewer::lastPage() {
    showPage(pageCount());
}

void ReportViewer::zoomIn() {
    const int now =
        m_zoom == FitWidth ? static_cast<int>(scale() * 72.0 / logicalDpiX() * 100) : m_zoom;
    for (int level : kZoomLevels) {
        if (level > now) {
            setZoom(level);
            return;
        }
    }
}

void ReportViewer::zoomOut() {
    const int now =
        m_zoom == FitWidth ? static_cast<int>(scale() * 72.0 / logicalDpiX() * 100) : m_zoom;
    for (auto it = std::rbegin(kZoomLevels); it != std::rend(kZoomLevels); ++it) {
        if (*it < now) {
            setZoom(*it);
            return;
        }
    }
}

void ReportViewer::updateView() {
    auto* page = static_cast<PageWidget*>(m_view);
    if (m_report && m_viewed) {
        page->display(&m_report->layout(), m_page, scale());
        m_pageLabel->setText(tr("Page %1 of %2").arg(currentPage()).arg(pageCount()));
    } else {
        page->display(nullptr, -1, 1.0);
        m_pageLabel->setText(QString());
    }
}

bool ReportViewer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize && m_zoom == FitWidth) {
        updateView();
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace tavorin::reportengine
