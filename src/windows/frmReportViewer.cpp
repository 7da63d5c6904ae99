#include "windows/frmReportViewer.h"

#include "component/StatementContext.h"
#include "reportengine/Report.h"
#include "reportengine/ReportViewer.h"
#include "windows/RunCopies.h"

#include <QResizeEvent>
#include <QTimer>

namespace tavorin {

namespace {
constexpr int kTwipsPerPixel = 15;
}

frmReportViewer::frmReportViewer(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmReportViewer"));
    setSizeGripEnabled(true);
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    CRViewer1 = new reportengine::ReportViewer(this);
    CRViewer1->setObjectName(QStringLiteral("CRViewer1"));
    resize(4680 / kTwipsPerPixel, 3195 / kTwipsPerPixel);
}

frmReportViewer::~frmReportViewer() = default;

void frmReportViewer::prepareForDisplay() {
    CRViewer1->setReportSource(context().CurrentReport);
    CRViewer1->setZoom(reportengine::ReportViewer::FitWidth);
    CRViewer1->setDisplayGroupTree(m_showGroupTree);
    CRViewer1->setEnableGroupTree(m_showGroupTree);
    CRViewer1->viewReport();
    if (context().CurrentReport) {
        writeRunCopies(*context().CurrentReport);
    }
    if (context().run.unattended) {
        // Nobody will close it: it goes once its report is out.
        QTimer::singleShot(0, this, &QDialog::accept);
    }
}

void frmReportViewer::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    CRViewer1->setGeometry(0, 0, width(), height());
}

void frmReportViewer::done(int result) {
    CRViewer1->setReportSource(nullptr);
    context().CurrentReport.reset();
    QDialog::done(result);
}

} // namespace tavorin
