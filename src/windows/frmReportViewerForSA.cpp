#include "windows/frmReportViewerForSA.h"

#include "context/PrintSetup.h"
#include "context/StatementContext.h"
#include "reportengine/Report.h"
#include "reportengine/ReportViewer.h"
#include "reports/ReportLaunching.h"
#include "windows/ProgressBarAdapter.h"
#include "windows/RunCopies.h"
#include "windows/UnattendedStatement.h"
#include "windows/WindowMemory.h"
#include "windows/WindowTitle.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QFont>
#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QStringList>
#include <QStyle>
#include <QTimer>
#include <exception>
#include <utility>

using namespace Qt::StringLiterals;

namespace tavorin {

namespace {

constexpr int kTwipsPerPixel = 15;
constexpr int kClientWidth = 4695 / kTwipsPerPixel;
constexpr int kClientHeight = 6405 / kTwipsPerPixel;
constexpr int kBarWidth = 4560 / kTwipsPerPixel;
constexpr int kStatementZoom = 105;
// The error's window: room for a database's message and its details without scrolling.
constexpr int kErrorWidth = 520;
constexpr int kErrorHeight = 300;
const QString kName = u"frmReportViewerForSA"_s;

} // namespace

frmReportViewerForSA::frmReportViewerForSA(QWidget* parent) : QDialog(parent) {
    setObjectName(u"frmReportViewerForSA"_s);
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);

    lblComment = new QLabel(u"Loading..."_s, this);
    lblComment->setObjectName(u"lblComment"_s);
    QFont font(u"Verdana"_s);
    font.setPointSizeF(9.75);
    font.setBold(true);
    lblComment->setFont(font);
    lblComment->setAlignment(Qt::AlignCenter);

    lblPatient = new QLabel(this);
    lblPatient->setObjectName(u"lblPatient"_s);
    // A name is shown as it is written, never read as markup.
    lblPatient->setTextFormat(Qt::PlainText);
    lblPatient->setAlignment(Qt::AlignCenter);
    lblPatient->setWordWrap(true);

    pb1 = new QProgressBar(this);
    pb1->setObjectName(u"pb1"_s);
    pb1->resize(kBarWidth, pb1->sizeHint().height());

    tmr1 = new QTimer(this);
    tmr1->setObjectName(u"tmr1"_s);
    tmr1->setInterval(10);
    connect(tmr1, &QTimer::timeout, this, &frmReportViewerForSA::tick);

    CRViewer1 = new ReportViewer(this);
    CRViewer1->setObjectName(u"CRViewer1"_s);
    connect(CRViewer1, &ReportViewer::zoomChosen, this,
            [](int level) { WindowMemory::setZoom(kName, level); });

    buildErrorPanel();

    resetControls();
}

frmReportViewerForSA::frmReportViewerForSA(StatementWorkspace& workspace, QWidget* parent)
    : frmReportViewerForSA(parent) {
    m_workspace = &workspace;
}

frmReportViewerForSA::~frmReportViewerForSA() = default;

void frmReportViewerForSA::buildErrorPanel() {
    errorPanel = new QWidget(this);
    errorPanel->setObjectName(u"errorPanel"_s);
    errorIcon = new QLabel(errorPanel);
    errorIcon->setObjectName(u"errorIcon"_s);
    const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    errorIcon->setPixmap(
        style()->standardIcon(QStyle::SP_MessageBoxCritical, nullptr, this).pixmap(iconSize));
    errorIcon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    lblError = new QLabel(errorPanel);
    lblError->setObjectName(u"lblError"_s);
    lblError->setWordWrap(true);
    lblError->setTextFormat(Qt::PlainText);
    lblError->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    lblError->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    errorDetails = new QPlainTextEdit(errorPanel);
    errorDetails->setObjectName(u"errorDetails"_s);
    // The administrator copies these into a report of the fault.
    errorDetails->setReadOnly(true);
    errorDetails->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    errorDetails->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    auto* buttons = new QDialogButtonBox(errorPanel);
    errorClose = buttons->addButton(QDialogButtonBox::Close);
    errorClose->setObjectName(u"errorClose"_s);
    connect(errorClose, &QPushButton::clicked, this, &QDialog::close);
    auto* grid = new QGridLayout(errorPanel);
    grid->addWidget(errorIcon, 0, 0, Qt::AlignTop);
    grid->addWidget(lblError, 0, 1);
    grid->addWidget(errorDetails, 1, 0, 1, 2);
    grid->addWidget(buttons, 2, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(1, 1);
    grid->setHorizontalSpacing(12);
}

// The error stands in the window as a message box would show it, at a size where its
// text, details and button fit, inside the screen.
void frmReportViewerForSA::showError(const ComponentError& error) {
    lblError->setText(u"The statement could not be completed.\n\nError %1: %2"_s.arg(error.number())
                          .arg(error.description()));
    QStringList details;
    details << u"Error: %1"_s.arg(error.number());
    if (!error.source().isEmpty()) {
        details << u"Source: %1"_s.arg(error.source());
    }
    const QString admission = m_request.AdmissionNumber.trimmed();
    if (!admission.isEmpty()) {
        details << u"Admission: %1"_s.arg(admission);
    }
    details << u"Description: %1"_s.arg(error.description());
    errorDetails->setPlainText(details.join(QLatin1Char('\n')));
    // The error takes the loading text's place: nothing says "Loading..." any more.
    lblComment->hide();
    lblPatient->hide();
    pb1->hide();
    QSize wanted = QSize(kErrorWidth, kErrorHeight).expandedTo(errorPanel->sizeHint());
    if (const QScreen* screen =
            this->screen() ? this->screen() : QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        const QSize decoration = frameGeometry().size() - geometry().size();
        wanted = wanted.boundedTo(area.size() - decoration);
        resize(wanted);
        const QRect frame(frameGeometry().topLeft(), wanted + decoration);
        move(std::clamp(area.center().x() - frame.width() / 2, area.left(),
                        area.right() + 1 - frame.width()),
             std::clamp(area.center().y() - frame.height() / 2, area.top(),
                        area.bottom() + 1 - frame.height()));
    } else {
        resize(wanted);
    }
    errorPanel->setGeometry(rect());
    errorPanel->show();
    errorPanel->raise();
    errorClose->setDefault(true);
    errorClose->setFocus();
}

void frmReportViewerForSA::resetControls() {
    setWindowTitle(u" Statement of Accounts "_s);
    setWindowState(Qt::WindowNoState);
    setCursor(Qt::ArrowCursor);
    resize(kClientWidth, kClientHeight);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(kClientWidth / 2, kClientHeight / 2));
    }
    lblComment->setText(u"Loading..."_s);
    lblComment->show();
    // The admission is known from the request; the name comes once the build has read it.
    const QString admission = m_request.AdmissionNumber.trimmed();
    lblPatient->setText(admission.isEmpty() ? QString() : u"Admission No. %1"_s.arg(admission));
    lblPatient->show();
    pb1->reset();
    pb1->setRange(0, 100);
    pb1->show();
    tmr1->stop();
    CRViewer1->setReportSource(nullptr);
    CRViewer1->setZoom(100);
    CRViewer1->setFocusPolicy(Qt::NoFocus);
    CRViewer1->hide();
    lblError->clear();
    errorDetails->clear();
    errorPanel->hide();
    layoutLoading();
    resetWorkTables(*m_workspace);
    m_armedThisShowing = false;
}

int frmReportViewerForSA::showStatement(const StatementRequest& request, TextStatementBuild build) {
    m_request = request;
    m_build = std::move(build);
    resetControls();
    m_lastError.reset();
    return exec();
}

bool frmReportViewerForSA::event(QEvent* event) {
    // The build starts once the window is on screen and active. Activation comes back
    // whenever the user returns to the window; only the first one of a showing arms the
    // timer, so switching windows never rebuilds a statement that is already shown.
    if (event->type() == QEvent::WindowActivate && !m_armedThisShowing && !m_building) {
        m_armedThisShowing = true;
        tmr1->start();
    }
    return QDialog::event(event);
}

void frmReportViewerForSA::tick() {
    tmr1->stop();
    if (m_building) {
        return;
    }
    m_building = true;
    ++m_buildsStarted;
    m_lastError.reset();
    setCursor(Qt::WaitCursor);
    ProgressBarAdapter progress(pb1, this);
    try {
        m_build(m_request, *m_workspace, progress, *this);
    } catch (const ComponentError& error) {
        m_lastError = error;
    } catch (const std::exception& error) {
        m_lastError =
            ComponentError(ComponentError::Application, QString::fromLocal8Bit(error.what()));
    }
    m_building = false;
    unsetCursor();
    if (m_lastError) {
        // The error has no caller to go to: it stays in the window until it is closed.
        showError(*m_lastError);
    } else {
        // The statement's own zoom, unless the clerk chose another one last time.
        CRViewer1->setZoom(WindowMemory::zoom(kName, kStatementZoom));
    }
    if (context().run.unattended) {
        QTimer::singleShot(0, this, &QDialog::accept);
    }
}

void frmReportViewerForSA::ShowReportViewerForSA(bool blnShowGroupTree, const QString& strCaption,
                                                 bool blnDirectToPrinter) {
    m_showGroupTree = blnShowGroupTree;
    setWindowTitle(viewerTitle(strCaption, m_request.AdmissionNumber,
                               context().patientInformation.PatientName));
    m_directPrint = blnDirectToPrinter;
    CRViewer1->setReportSource(context().CurrentReport);
    CRViewer1->setDisplayGroupTree(blnShowGroupTree);
    CRViewer1->setEnableGroupTree(blnShowGroupTree);
    CRViewer1->setPrintSettings(&printSettings);
    CRViewer1->setPrintDialogEnabled(!context().run.unattended);
    setWindowState(windowState() | Qt::WindowMaximized);
    CRViewer1->setGeometry(0, 0, width(), height());
    CRViewer1->setFocusPolicy(Qt::StrongFocus);
    CRViewer1->show();
    CRViewer1->raise();
    // The page takes the keys, so the arrows scroll it at once.
    CRViewer1->setFocus();
    if (m_directPrint) {
        recordPrintedJob(CRViewer1->printReport());
    } else {
        CRViewer1->viewReport();
    }
    if (context().CurrentReport) {
        writeRunCopies(*context().CurrentReport);
    }
}

void frmReportViewerForSA::openReportWithLogon(const QString& path,
                                               const QVariantList& parameters) {
    OpenReportWithLogon(path, parameters);
}

void frmReportViewerForSA::openSubreportWithLogon(const QString& name,
                                                  const QVariantList& parameters) {
    OpenSubreportWithLogon(name, parameters);
}

void frmReportViewerForSA::outputReport(bool showGroupTree, const QString& caption,
                                        bool directToPrinter) {
    ShowReportViewerForSA(showGroupTree, caption, directToPrinter);
}

void frmReportViewerForSA::nameReport(const QString& kind, const QString& admission,
                                      const QString& patient, const QString& part) {
    nameCurrentReport(kind, admission, patient, part);
}

void frmReportViewerForSA::requestEnded() {
    unsetCursor();
}

void frmReportViewerForSA::patientKnown(const QString& admissionNumber,
                                        const QString& patientName) {
    QStringList lines;
    if (!admissionNumber.trimmed().isEmpty()) {
        lines << u"Admission No. %1"_s.arg(admissionNumber.trimmed());
    }
    if (!patientName.trimmed().isEmpty()) {
        lines << patientName.trimmed();
    }
    lblPatient->setText(lines.join(QLatin1Char('\n')));
    layoutLoading();
    // The build does not return to the event loop before its first progress: paint now.
    if (isVisible()) {
        repaint();
    }
}

// The loading text, whose statement it is, and the bar under them, as one block in the
// middle of the window.
void frmReportViewerForSA::layoutLoading() {
    constexpr int kGap = 6;
    const int column = std::max(kBarWidth, std::min(width() - 16, 560));
    QVector<QWidget*> block;
    for (QWidget* w : std::initializer_list<QWidget*>{lblComment, lblPatient, pb1}) {
        const auto* label = qobject_cast<QLabel*>(w);
        if (!w->isHidden() && !(label && label->text().isEmpty())) {
            block << w;
        }
    }
    const auto heightOf = [column](QWidget* w) {
        return w->hasHeightForWidth() ? w->heightForWidth(column) : w->sizeHint().height();
    };
    int total = 0;
    for (QWidget* w : block) {
        total += heightOf(w) + kGap;
    }
    total -= block.isEmpty() ? 0 : kGap;
    int y = std::max(4, (height() - total) / 2);
    for (QWidget* w : block) {
        const int across = w == pb1 ? kBarWidth : column;
        w->setGeometry((width() - across) / 2, y, across, heightOf(w));
        y += heightOf(w) + kGap;
    }
}

void frmReportViewerForSA::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    if (CRViewer1->isHidden()) {
        layoutLoading();
    }
    if (!errorPanel->isHidden()) {
        errorPanel->setGeometry(rect());
    }
    // On a desktop the maximised size arrives from the window manager after the window
    // asked for it; the viewer takes that size then. The window does not follow any
    // other resize: restored, it keeps the viewer at the maximised size.
    if (isMaximized() && !CRViewer1->isHidden()) {
        CRViewer1->setGeometry(0, 0, width(), height());
    }
}

void frmReportViewerForSA::closeEvent(QCloseEvent* event) {
    // A close that arrives while the build repaints the window waits for the build.
    if (m_building) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void frmReportViewerForSA::done(int result) {
    if (m_building) {
        return;
    }
    tmr1->stop();
    CRViewer1->setReportSource(nullptr);
    CRViewer1->hide();
    context().CurrentReport.reset();
    QDialog::done(result);
}

} // namespace tavorin
