/*
 * Builds the viewer's tool bar and keyboard commands, and carries out the printing and PDF export
 * behind them. A button and the key for the same job end in the same method, except for the group
 * tree: there the key toggles the button and the button's signal does the work, so the tool bar
 * must exist before that command runs. print() picks the dialog or the direct way, and both
 * describe the finished job in a Delivery that showDelivery() turns into the status text. Failures
 * travel up as ComponentError and become message boxes in the methods behind the commands.
 */
#include "reportengine/ReportViewer.h"

#include "reportengine/CupsPrinter.h"
#include "reportengine/PageRenderer.h"
#include "reportengine/Report.h"
#include "reportengine/ReportViewerParts.h"
#include "values/ComponentError.h"
#include "values/ProcessHooks.h"

#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace tavorin {

using viewer::kZoomLevels;
using viewer::toolButton;

QToolButton* viewer::toolButton(QWidget* parent, const QString& text, const QString& tip) {
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setToolTip(tip);
    button->setAutoRaise(true);
    return button;
}

void ReportViewer::buildToolBar() {
    // A tool bar folds the buttons that do not fit behind its extension button, so every
    // command stays reachable however narrow the window is made.
    auto* bar = new QToolBar(this);
    bar->setObjectName(u"toolbar"_s);
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto* first = toolButton(bar, u"|<"_s, tr("First page (Ctrl+Home)"));
    auto* previous = toolButton(bar, u"<"_s, tr("Previous page (Ctrl+Page Up)"));
    auto* pageBox = new QWidget(bar);
    pageBox->setObjectName(u"pageNumberBox"_s);
    auto* pageLayout = new QHBoxLayout(pageBox);
    pageLayout->setContentsMargins(4, 0, 4, 0);
    pageLayout->setSpacing(4);
    m_pageField = new QLineEdit(pageBox);
    m_pageField->setObjectName(u"pageNumber"_s);
    m_pageField->setToolTip(tr("Page number: type a page and press Enter (Ctrl+G)"));
    m_pageField->setAlignment(Qt::AlignRight);
    // Any number goes in; Enter clamps it to the pages there are.
    m_pageField->setValidator(new QIntValidator(0, 999999, this));
    m_pageField->setFixedWidth(m_pageField->fontMetrics().horizontalAdvance(u"00000"_s) + 12);
    m_pageCountLabel = new QLabel(pageBox);
    m_pageCountLabel->setObjectName(u"pageCount"_s);
    pageLayout->addWidget(m_pageField);
    pageLayout->addWidget(m_pageCountLabel);
    auto* next = toolButton(bar, u">"_s, tr("Next page (Ctrl+Page Down)"));
    auto* last = toolButton(bar, u">|"_s, tr("Last page (Ctrl+End)"));
    m_zoomBox = new QComboBox(bar);
    m_zoomBox->setObjectName(u"zoom"_s);
    m_zoomBox->setToolTip(tr("Zoom (Ctrl++, Ctrl+-, Ctrl+wheel; Ctrl+0 for 100%, Ctrl+1 for the "
                             "page width, Ctrl+2 for the whole page)"));
    m_zoomBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // The item data is what chooseZoom() receives: one of the two fit modes or a percentage, all
    // in one int. m_zoom is looked up in the same data below, so the wording of an item can be
    // translated freely.
    m_zoomBox->addItem(tr("Page Width"), FitWidth);
    m_zoomBox->addItem(tr("Fit Page"), FitPage);
    for (int level : kZoomLevels) {
        m_zoomBox->addItem(u"%1%"_s.arg(level), level);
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
    // activated fires for a choice by the user and not for setCurrentIndex(), so setting the box
    // from code does not run chooseZoom() again.
    connect(m_zoomBox, &QComboBox::activated, this,
            [this](int index) { chooseZoom(m_zoomBox->itemData(index).toInt()); });
    // toggled, unlike clicked, also fires when code calls toggle(), which is how the F4 command
    // gets here. Showing the tree also enables it; hiding it leaves m_enableGroupTree as it was.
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

// m_commands ends up holding the actions and separators in the order of the calls below, so moving
// a call moves its entry in that list.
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
    // Ctrl+= stands beside Ctrl++ because on many keyboards plus is the shifted equals key, and
    // zooming in should not need Shift as well.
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
        // Without an outline the key does nothing. Otherwise it flips the button, so the button's
        // checked state and the tree stay in step.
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

// An action's shortcut works through the widget it is added to, so addAction() is what makes the
// keys respond; without it the action would just sit in m_commands. The viewer is the action's
// parent and deletes it.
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

// Prints without asking. The settings come from the m_printSettings callback when one is set, else
// from a default PrintSettings. Throws when there is no report, which print() shows in a message
// box.
PrintedJob ReportViewer::printReport() {
    if (!m_report) {
        throw ComponentError::reportEngine(u"The viewer has no report to print"_s);
    }
    const PrintedJob job =
        m_report->printOut(m_printSettings ? m_printSettings() : PrintSettings());
    // What went to the printer is what the viewer then shows, not an empty page.
    if (!m_viewed) {
        viewReport();
    }
    Delivery delivery;
    delivery.destination = job.queue;
    // Job 42 on queue laser becomes "laser-42". An id of 0 or less leaves the text empty, and
    // showDelivery() then leaves the job out of its message.
    delivery.job = job.id > 0 ? u"%1-%2"_s.arg(job.queue).arg(job.id) : QString();
    delivery.pages = job.mode == PrintSettings::Mode::Text ? m_report->storedPages() : pageCount();
    showDelivery(delivery);
    return job;
}

// Returns false when the dialog is dismissed, with nothing printed or reported, and true once the
// job has been handed over. The dialog starts from the configured printer, but what is chosen in
// it decides the queue, the copies and the range.
bool ReportViewer::printWithDialog() {
    if (!m_report) {
        throw ComponentError::reportEngine(u"The viewer has no report to print"_s);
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
        // std::clamp() needs an upper bound no less than its lower one, hence the max: a document
        // of 0 pages gives a clamp between 1 and 1, and so page 1.
        const int here = std::clamp(currentPage(), 1, std::max(pages, 1));
        printer.setPrintRange(QPrinter::PageRange);
        printer.setFromTo(here, here);
    }
    const bool range = printer.printRange() == QPrinter::PageRange;
    // The dialog's printer replaces the configured one before modeFor() is asked, so the choice
    // between raw text and painted pages follows the queue the user picked.
    chosen.printer = printer.printerName();
    Delivery delivery;
    delivery.copies = printer.copyCount();
    if (!chosen.printer.isEmpty() && chosen.modeFor(chosen.printer) == PrintSettings::Mode::Text) {
        // A text printer takes the stored lines raw; Qt would send it a PDF.
        const PrintedJob job =
            CupsPrinter::print(document, m_report->jobName(), chosen, printer.copyCount(),
                               range ? printer.fromPage() : 0, range ? printer.toPage() : 0);
        delivery.destination = job.queue;
        delivery.job = u"%1-%2"_s.arg(job.queue).arg(job.id);
        // The raw text goes out by stored pages, so the range below is cut against their count and
        // not against the laid-out pages.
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
                delivery.job = u"%1-%2"_s.arg(delivery.destination).arg(id);
            }
        }
    }
    if (range) {
        // Just the part of the range that the document has is counted: pages 3 to 5 of 4 give
        // min(5, 4) - max(3, 1) + 1 = 2. A range wholly past the end, 6 to 8 of 4, gives -1 and is
        // raised to 0; a start of 0 counts as 1.
        delivery.pages = std::max(0, std::min(printer.toPage(), delivery.pages) -
                                         std::max(printer.fromPage(), 1) + 1);
    }
    // Reached after the printing call has returned; a dismissed dialog or an exception leaves the
    // method earlier, so the report does not hear of a job that was not handed over.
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
        throw ComponentError::reportEngine(u"The viewer has no report to export"_s);
    }
    m_report->exportPdf(path);
}

// Suggests a file name and lets the user change it. Without a report the command does nothing,
// where exportPdf() would throw.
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
    // A slash in the suggestion would be taken as a folder, so "12/34" has to become "12-34"
    // before the extension is added.
    name.replace(QLatin1Char('/'), QLatin1Char('-'));
    if (name.isEmpty()) {
        name = m_report->name();
    }
    const QString path = QFileDialog::getSaveFileName(this, tr("Export to PDF"), name + u".pdf"_s,
                                                      tr("PDF (*.pdf)"));
    // An empty path is how the file dialog reports that it was cancelled.
    if (path.isEmpty()) {
        return;
    }
    try {
        exportPdf(path);
    } catch (const ComponentError& error) {
        QMessageBox::warning(this, tr("Export"), error.description());
    }
}

// Runs a command and shows a ComponentError as its description with the number in brackets. Other
// exception types pass through, so an action run here has to report its failures as ComponentError
// to reach the user.
void ReportViewer::runGuarded(const QString& what, const std::function<void()>& action) {
    try {
        action();
    } catch (const ComponentError& error) {
        QMessageBox::warning(this, what, u"%1 (%2)"_s.arg(error.description()).arg(error.number()));
    }
}

} // namespace tavorin
