#pragma once

// What the viewer's rooms share: the page widget the page view draws and the find bar
// marks, the zoom steps the tool bar lists and the keys step through, and the tool bar's
// button. Only the viewer's own files include it.

#include "reportengine/ReportViewer.h"

#include <QRect>
#include <QSize>
#include <QVector>
#include <QWidget>

class QPainter;
class QPaintEvent;
class QToolButton;

namespace tavorin {

struct Document;

namespace viewer {

constexpr int kPageMargin = 12; // pixels of grey around and between the pages

// The steps of the common document viewers, so Ctrl++ and Ctrl+- go where a clerk expects;
// the small ones let a whole page on a small screen still step down.
inline constexpr int kZoomLevels[] = {25,  33,  50,  67,  75,  90,  100,
                                      110, 125, 150, 175, 200, 300, 400};

QToolButton* toolButton(QWidget* parent, const QString& text, const QString& tip);

// The pages one under another, drawn at the viewer's scale; only the pages in view are
// painted, so a statement of hundreds of pages scrolls as quickly as one of two.
class PageWidget : public QWidget {
public:
    explicit PageWidget(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

    void display(const Document* document, double scale);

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
    void paintEvent(QPaintEvent* event) override;

private:
    void paintMatches(QPainter& painter, int page);

    const Document* m_document = nullptr;
    double m_scale = 1.0;
    QSize m_page;
    const QVector<ReportViewer::Match>* m_matches = nullptr;
    int m_current = -1;
};

inline PageWidget* pages(QWidget* view) {
    return static_cast<PageWidget*>(view);
}

} // namespace viewer

} // namespace tavorin
