#include "windows/frmReportViewer.h"

#include "context/PrintSetup.h"
#include "context/StatementContext.h"
#include "reportengine/Report.h"
#include "reportengine/ReportViewer.h"
#include "windows/RunCopies.h"
#include "windows/ScreenFit.h"
#include "windows/WindowMemory.h"
#include "windows/WindowTitle.h"

#include <QGuiApplication>
#include <QResizeEvent>
#include <QScreen>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace tavorin {

namespace {
constexpr int kTwipsPerPixel = 15;
const QSize kDesignSize(4680 / kTwipsPerPixel, 3195 / kTwipsPerPixel);
const QString kName = u"frmReportViewer"_s;
} // namespace

frmReportViewer::frmReportViewer(QWidget* parent) : QDialog(parent) {
    setObjectName(u"frmReportViewer"_s);
    setSizeGripEnabled(true);
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    CRViewer1 = new ReportViewer(this);
    CRViewer1->setObjectName(u"CRViewer1"_s);
    resize(kDesignSize);
    connect(CRViewer1, &ReportViewer::zoomChosen, this,
            [](int level) { WindowMemory::setZoom(kName, level); });
}

QSize frmReportViewer::openingSize() const {
    // Never smaller than the design size; the first time wide enough for the tool bar and
    // the page at 100%, later the size the clerk gave it; always within the screen.
    const std::optional<WindowMemory::Size> remembered = WindowMemory::size(kName);
    const QSize wanted = remembered ? remembered->size : CRViewer1->preferredSize();
    return sizeWithinScreen(*this, wanted.expandedTo(kDesignSize));
}

frmReportViewer::~frmReportViewer() = default;

void frmReportViewer::prepareForDisplay() {
    if (const auto& report = context().CurrentReport) {
        setWindowTitle(
            viewerTitle(windowTitle(), report->field(u"Admission"_s), report->field(u"Patient"_s)));
    }
    CRViewer1->setReportSource(context().CurrentReport);
    CRViewer1->setZoom(WindowMemory::zoom(kName, ReportViewer::FitWidth));
    CRViewer1->setDisplayGroupTree(m_showGroupTree);
    CRViewer1->setEnableGroupTree(m_showGroupTree);
    CRViewer1->setPrintSettings(&printSettings);
    CRViewer1->setPrintDialogEnabled(!context().run.unattended);
    CRViewer1->viewReport();
    resize(openingSize());
    if (const auto remembered = WindowMemory::size(kName); remembered && remembered->maximised) {
        setWindowState(windowState() | Qt::WindowMaximized);
    }
    if (context().run.printShown && context().CurrentReport) {
        // The host asked for paper as well: what the Print button gives, without asking.
        recordPrintedJob(CRViewer1->printReport());
    }
    if (context().CurrentReport) {
        writeRunCopies(*context().CurrentReport);
    }
    if (context().run.unattended) {
        // Nobody will close it: it goes once its report is out.
        QTimer::singleShot(0, this, &QDialog::accept);
    }
}

void frmReportViewer::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    keepWithinScreen(*this);
    // The window manager tells the frame once the window is up: fitted again then.
    QTimer::singleShot(0, this, [this] { keepWithinScreen(*this); });
}

void frmReportViewer::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    CRViewer1->setGeometry(0, 0, width(), height());
}

void frmReportViewer::done(int result) {
    WindowMemory::rememberSize(kName, *this);
    CRViewer1->setReportSource(nullptr);
    context().CurrentReport.reset();
    QDialog::done(result);
}

} // namespace tavorin
