#include "windows/ScreenFit.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <algorithm>

namespace tavorin {

namespace {

const QScreen* screenOf(const QWidget& window) {
    return window.screen() ? window.screen() : QGuiApplication::primaryScreen();
}

// The title bar and borders the window manager adds. Before the window is shown nobody
// knows them: the style's title bar and frame stand in, so the first size is already
// small enough, and the window is fitted again with the real ones once it is up.
QSize decorationOf(const QWidget& window) {
    const QSize known = window.frameGeometry().size() - window.geometry().size();
    const QString platform = QGuiApplication::platformName();
    // A frame of no borders but a title bar is a frame known all the same.
    if (window.isVisible() || !known.isNull() || platform == QLatin1String("offscreen") ||
        platform == QLatin1String("minimal")) {
        // Windows that are only pictures have no frame at all.
        return known;
    }
    const QStyle* style = window.style();
    const int border = style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, &window);
    const int title = style->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window);
    return QSize(2 * border, title + 2 * border);
}

} // namespace

QSize sizeWithinScreen(const QWidget& window, QSize wanted) {
    const QScreen* screen = screenOf(window);
    if (!screen) {
        return wanted;
    }
    return wanted.boundedTo(screen->availableGeometry().size() - decorationOf(window))
        .expandedTo(window.minimumSize());
}

void keepWithinScreen(QWidget& window) {
    const QScreen* screen = screenOf(window);
    if (!screen || window.isMaximized() || window.isFullScreen()) {
        return;
    }
    const QRect area = screen->availableGeometry();
    const QSize size = sizeWithinScreen(window, window.size());
    if (size != window.size()) {
        window.resize(size);
    }
    const QSize frame = size + decorationOf(window);
    const QPoint at = window.frameGeometry().topLeft();
    const QPoint inside(
        std::clamp(at.x(), area.left(), std::max(area.left(), area.right() + 1 - frame.width())),
        std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() + 1 - frame.height())));
    if (inside != at) {
        // A top-level window's position is its frame's.
        window.move(inside);
    }
}

} // namespace tavorin
