#pragma once

#include <QWidget>
#include <memory>

class QComboBox;
class QLabel;
class QScrollArea;
class QSplitter;
class QToolButton;
class QTreeWidget;

namespace tavorin::reportengine {

class Report;

// The viewer of the report windows: one page at a time with zoom (percent or fit the
// page width), an optional group tree (an outline of pages and sections), page
// navigation, print and export to PDF. Keyboard: Page Down / Page Up (scroll, turning the
// page at its end), Ctrl+Page Down / Ctrl+Page Up (next, previous page), Ctrl+Home /
// Ctrl+End, Ctrl++ / Ctrl+- / Ctrl+0 (100%), Ctrl+1 (page width), Ctrl+P print, Ctrl+E
// export, F4 group tree, anywhere in the viewer's window.
class ReportViewer : public QWidget {
    Q_OBJECT
public:
    // The zoom level that fits the page width, as the level 1 of the viewer.
    static constexpr int FitWidth = 1;

    explicit ReportViewer(QWidget* parent = nullptr);
    ~ReportViewer() override;

    void setReportSource(std::shared_ptr<Report> report);
    const std::shared_ptr<Report>& reportSource() const { return m_report; }

    // The two group-tree switches: the tree shows when both are on.
    void setDisplayGroupTree(bool display);
    bool displayGroupTree() const { return m_displayGroupTree; }
    void setEnableGroupTree(bool enable);
    bool enableGroupTree() const { return m_enableGroupTree; }
    bool isGroupTreeShown() const;

    // Lays the report out and shows its first page; the engine's errors go to the caller.
    void viewReport();
    // Prints the whole report on the default printer, then shows it if nothing is shown yet.
    void printReport();
    void exportPdf(const QString& path);

    // 1 fits the page width; 2 to 999 are percent (out-of-range levels are clamped).
    void setZoom(int level);
    int zoom() const { return m_zoom; }
    // Device pixels per point at the current zoom.
    double scale() const;

    int pageCount() const;
    int currentPage() const { return m_page + 1; } // from 1; 0 before viewReport
    void showPage(int page);                       // from 1, clamped

    QTreeWidget* groupTree() const { return m_tree; }
    QWidget* pageView() const { return m_view; }

signals:
    void pageChanged(int page);

public slots:
    void nextPage();
    void previousPage();
    void scrollDownOrNextPage();
    void scrollUpOrPreviousPage();
    void firstPage();
    void lastPage();
    void zoomIn();
    void zoomOut();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateView();
    void updateGroupTree();
    void buildGroupTree();
    void runGuarded(const QString& what, void (ReportViewer::*action)());
    void exportWithDialog();

    std::shared_ptr<Report> m_report;
    bool m_viewed = false;
    bool m_displayGroupTree = true;
    bool m_enableGroupTree = true;
    int m_zoom = 100;
    int m_page = -1;

    QSplitter* m_splitter = nullptr;
    QTreeWidget* m_tree = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_view = nullptr;
    QLabel* m_pageLabel = nullptr;
    QComboBox* m_zoomBox = nullptr;
    QToolButton* m_treeButton = nullptr;
};

} // namespace tavorin::reportengine
