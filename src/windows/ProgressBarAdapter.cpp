#include "windows/ProgressBarAdapter.h"

#include <QCoreApplication>
#include <QProgressBar>
#include <QWidget>

namespace tavorin {

namespace {
// About twenty frames a second: the bar moves smoothly, and a build of thousands of rows
// spends its time on the rows, not on painting a bar that nobody could see change.
constexpr int kRepaintEveryMs = 50;
} // namespace

ProgressBarAdapter::ProgressBarAdapter(QProgressBar* bar, QWidget* window)
    : m_bar(bar), m_window(window), m_minimum(bar->minimum()), m_maximum(bar->maximum()),
      m_value(bar->value()), m_visible(!bar->isHidden()) {
    m_sinceRepaint.start();
}

ProgressBarAdapter::~ProgressBarAdapter() {
    // The bar ends on the build's last value, even one given between two repaints.
    showLatest();
}

void ProgressBarAdapter::setMinimum(int value) {
    m_minimum = value;
    m_bar->setMinimum(value);
}

void ProgressBarAdapter::setMaximum(int value) {
    m_maximum = value;
    m_bar->setMaximum(value);
}

void ProgressBarAdapter::setValue(int value) {
    // Every value is kept; the bar itself is only told when the window is repainted. A
    // QProgressBar repaints itself synchronously on every value that changes its text.
    m_value = value;
    repaintNowAndThen();
}

void ProgressBarAdapter::setVisible(bool visible) {
    m_visible = visible;
    m_bar->setVisible(visible);
    repaintNowAndThen();
}

int ProgressBarAdapter::minimum() const {
    return m_minimum;
}

int ProgressBarAdapter::maximum() const {
    return m_maximum;
}

int ProgressBarAdapter::value() const {
    return m_value;
}

bool ProgressBarAdapter::isVisible() const {
    return m_visible;
}

void ProgressBarAdapter::showLatest() {
    // QProgressBar ignores a value outside its range; the build's own value is kept here.
    if (m_bar->value() != m_value) {
        m_bar->setValue(m_value);
    }
}

void ProgressBarAdapter::repaintNowAndThen() {
    if (m_sinceRepaint.elapsed() < kRepaintEveryMs) {
        return;
    }
    m_sinceRepaint.restart();
    ++m_repaints;
    showLatest();
    if (m_window) {
        m_window->repaint();
    }
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

} // namespace tavorin
