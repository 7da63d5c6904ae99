#pragma once

#include <QSize>

class QWidget;

namespace tavorin {

// A window, title bar and borders included, never reaches past its screen's available
// area (the screen less the panels): the size it is given is bounded to that area, and the
// window is moved, not cut, to lie inside it.
QSize sizeWithinScreen(const QWidget& window, QSize wanted);
void keepWithinScreen(QWidget& window);

} // namespace tavorin
