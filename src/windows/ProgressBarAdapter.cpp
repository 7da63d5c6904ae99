#include "windows/ProgressBarAdapter.h"

#include <QCoreApplication>
#include <QProgressBar>
#include <QWidget>

namespace tavorin {

namespace {
constexpr int kRepaintEveryMs = 50;
}

ProgressBarAdapter::ProgressBarAdapter(QProgressBar* bar, QWidget* window)
    : m_bar(bar), m_window(window), m_visible(!bar->isHidden()) {
    m_sinceRepaint.start();
}

void ProgressBarAdapter::setMinimum(int value) {
    m_bar->setMinimum(value);
}

void ProgressBarAdapter::setMaximum(int value) {
    m_bar->setMaximum(value);
}

void ProgressBarAdapter::setValue(int value) {
    m_bar->setValue(value);
    repaintNowAndThen();
}

void ProgressBarAdapter::setVisible(bool visible) {
    m_visible = visible;
    m_bar->setVisible(visible);
    repaintNowAndThen();
}

int ProgressBarAdapter::minimum() const {
    return m_bar->minimum();
}

int ProgressBarAdapter::maximum() const {
    return m_bar->maximum();
}

int ProgressBarAdapter::value() const {
    return m_bar->value();
}

bool ProgressBarAdapter::isVisible() const {
    return m_visible;
}

void ProgressBarAdapter::repaintNowAndThen() {
    if (m_sinceRepaint.elapsed() < kRepaintEveryMs) {
        return;
    }
    m_sinceRepaint.restart();
    ++m_repaints;
    if (m_window) {
        m_window->repaint();
    }
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

} // namespace tavorin
