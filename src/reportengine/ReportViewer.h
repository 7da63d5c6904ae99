#pragma once

#include "reportengine/PrintSettings.h"

#include <QKeySequence>
#include <QList>
#include <QRectF>
#include <QVector>
#include <QWidget>
#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QScrollArea;
class QSplitter;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace tavorin {

class Report;
struct Delivery;

// The viewer of the report windows, as the document viewers the clerks know: the pages one
// under another, scrolled through with the wheel, the scroll bar and the keys; zoom by
// percent, to the page width or to the whole page, and with Ctrl+wheel around the pointer;
// a page number to type; a find bar; an optional group tree (the report's outline); print
// and export to PDF. Every command has its keys, listed in the page's context menu and in
// the tool tips; they work anywhere in the viewer's window.
class ReportViewer : public QWidget {
    Q_OBJECT
public:
    // The zoom levels that fit the page width and the whole page, as levels 1 and 2 of the
    // viewer; 3 to 999 are percent.
    static constexpr int FitWidth = 1;
    static constexpr int FitPage = 2;

    explicit ReportViewer(QWidget* parent = nullptr);
    ~ReportViewer() override;

    void setReportSource(std::shared_ptr<Report> report);
    const std::shared_ptr<Report>& reportSource() const { return m_report; }

    // The two group-tree switches: the tree shows at first when both are on. The clerk can
    // still show it with its button whenever the report has an outline.
    void setDisplayGroupTree(bool display);
    bool displayGroupTree() const { return m_displayGroupTree; }
    void setEnableGroupTree(bool enable);
    bool enableGroupTree() const { return m_enableGroupTree; }
    bool isGroupTreeShown() const;
    bool hasOutline() const;

    // Lays the report out and shows its first page; the engine's errors go to the caller.
    void viewReport();
    // Prints the whole report without a dialog on the printer of the print settings (the
    // CUPS default when they name none), then shows it if nothing is shown yet.
    PrintedJob printReport();
    // The standard print dialog (printer, copies, page range), then the pages chosen;
    // false when the user cancelled it.
    bool printWithDialog();
    void exportPdf(const QString& path);

    // Where Print sends the report. The settings are read when a print starts, so a
    // setting that is no value fails that print, not the showing of the report.
    using PrintSettingsSource = std::function<PrintSettings()>;
    void setPrintSettings(PrintSettingsSource source) { m_printSettings = std::move(source); }
    // Whether the Print button asks with the print dialog: on where a person is there to
    // answer it; off, it prints at once as printReport does.
    void setPrintDialogEnabled(bool enabled) { m_printDialogEnabled = enabled; }
    bool printDialogEnabled() const { return m_printDialogEnabled; }

    // Levels out of range are clamped to 3..999 percent.
    void setZoom(int level);
    int zoom() const { return m_zoom; }
    // Device pixels per point at the current zoom.
    double scale() const;

    // The size at which every command of the tool bar shows and a page fits across at 100%
    // (with the group tree, when it shows).
    QSize preferredSize() const;

    int pageCount() const;
    int currentPage() const { return m_page + 1; } // from 1; 0 before viewReport
    void showPage(int page);                       // from 1, clamped
    // The scroll positions that show a page from its top and down to its end.
    int pageTop(int page) const;
    int pageEnd(int page) const;

    // Find: the text looked for (case does not matter), its matches in page order, the one
    // shown (from 1; 0 when there is none).
    void find(const QString& text);
    int matchCount() const { return static_cast<int>(m_matches.size()); }
    int currentMatch() const { return m_match + 1; }
    // Where a match is drawn, in points of its page.
    QRectF matchBounds(int match) const;
    int matchPage(int match) const;
    bool isFindBarShown() const;

    QTreeWidget* groupTree() const { return m_tree; }
    QWidget* pageView() const { return m_view; }
    QWidget* findBar() const { return m_findBar; }
    // Where the last print went (hidden until there was one).
    QLabel* statusLabel() const { return m_status; }
    QLineEdit* findField() const { return m_findField; }
    QLineEdit* pageNumberField() const { return m_pageField; }
    // The commands of the page's context menu, with their keys.
    QList<QAction*> commands() const { return m_commands; }

    struct Match {
        int page = 0; // from 0
        int item = 0;
        int start = 0;
        int length = 0;
        QRectF bounds; // points of the page
    };

signals:
    void pageChanged(int page);
    // The clerk chose a zoom level (the zoom box, the keys, Ctrl+wheel); a window keeps it.
    void zoomChosen(int level);

public slots:
    void nextPage();
    void previousPage();
    void scrollDownOrNextPage();
    void scrollUpOrPreviousPage();
    void firstPage();
    void lastPage();
    void zoomIn();
    void zoomOut();
    void openFindBar();
    void closeFindBar();
    void findNext();
    void findPrevious();
    void focusPageNumber();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildToolBar();
    void buildPageView();
    void buildFindBar();
    // The viewer's commands with their keys, in the order its context menu lists them.
    void addCommands();
    void updateView();
    void updateGroupTree();
    void buildGroupTree();
    void placeGroupTree();
    void updatePageNumber();
    void runGuarded(const QString& what, const std::function<void()>& action);
    void print();
    void showDelivery(const Delivery& delivery);
    void exportWithDialog();
    void chooseZoom(int level);
    void showZoomInBox();
    void zoomAt(int level, const QPoint& viewportPoint);
    void stepZoom(int direction, const QPoint* viewportPoint);
    void scrollTo(int page, int value);
    void onScrolled(int value);
    int pageAt(int value) const;
    int slotHeight() const;
    void showMatch();
    void stepMatch(int direction);
    void updateFindStatus();
    void showOutlineEntry(QTreeWidgetItem* item);
    QAction* addCommand(const QString& text, const QList<QKeySequence>& keys,
                        std::function<void()> slot);
    // The events the viewer watches, each taken by its room; true when it was handled.
    bool pageViewEvent(QEvent* event);
    bool pageFieldKey(const QKeyEvent& key);
    bool findFieldKey(const QKeyEvent& key);

    std::shared_ptr<Report> m_report;
    bool m_viewed = false;
    bool m_displayGroupTree = true;
    bool m_enableGroupTree = true;
    int m_zoom = 100;
    int m_page = -1;
    // The scroll position a page was shown at: scrolling that lands elsewhere moves the
    // page number, while a clamped position at the end keeps the page asked for.
    int m_pinnedValue = -1;
    bool m_placing = false; // the viewer itself is moving the scroll bar
    int m_wheelAngle = 0;
    int m_treeWidth = 200;
    bool m_treeSizedByClerk = false;

    QString m_findText;
    QVector<Match> m_matches;
    int m_match = -1;
    PrintSettingsSource m_printSettings;
    bool m_printDialogEnabled = true;

    QWidget* m_toolbar = nullptr;
    QSplitter* m_splitter = nullptr;
    QTreeWidget* m_tree = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_view = nullptr;
    QLineEdit* m_pageField = nullptr;
    QLabel* m_pageCountLabel = nullptr;
    QComboBox* m_zoomBox = nullptr;
    QToolButton* m_treeButton = nullptr;
    QWidget* m_findBar = nullptr;
    QLineEdit* m_findField = nullptr;
    QLabel* m_findStatus = nullptr;
    QLabel* m_status = nullptr;
    QList<QAction*> m_commands;
};

} // namespace tavorin
