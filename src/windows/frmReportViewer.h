#pragma once

#include <QDialog>

namespace tavorin {

class ReportViewer;

// The generic report viewer window: one viewer filling the client area, showing
// CurrentReport at page width, or at the zoom the clerk chose last. A new one is made for
// every screen output; it opens at the size the clerk last gave it, or the first time at a
// size where its tool bar and the page at 100% fit.
class frmReportViewer : public QDialog {
    Q_OBJECT
public:
    explicit frmReportViewer(QWidget* parent = nullptr);
    ~frmReportViewer() override;

    // Write-only in the published interface; the getters serve tests.
    void setShowGroupTree(bool show) { m_showGroupTree = show; }
    void setDirectPrint(bool directPrint) { m_directPrint = directPrint; }
    bool showGroupTree() const { return m_showGroupTree; }
    bool directPrint() const { return m_directPrint; }

    // Gives the viewer CurrentReport at page width with the group tree as set, and views
    // it. Called once the caption and ShowGroupTree are set, before the window shows.
    void prepareForDisplay();
    // The size the window opens at (see prepareForDisplay).
    QSize openingSize() const;

    ReportViewer* CRViewer1 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void done(int result) override;

private:
    bool m_showGroupTree = false;
    bool m_directPrint = false;
};

} // namespace tavorin
