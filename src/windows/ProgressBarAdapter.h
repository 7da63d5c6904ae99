#pragma once

#include "textstatement/Progress.h"

#include <QElapsedTimer>

class QProgressBar;
class QWidget;

namespace tavorin {

// Lends the build the statement window's progress bar. The build never returns to the
// event loop, so every so often the window is repainted here, without user input. The
// adapter keeps every value the build gives (value() is the latest) and hands the bar the
// latest one at each repaint and when the build ends.
class ProgressBarAdapter : public Progress {
public:
    ProgressBarAdapter(QProgressBar* bar, QWidget* window);
    ~ProgressBarAdapter() override;
    ProgressBarAdapter(const ProgressBarAdapter&) = delete;
    ProgressBarAdapter& operator=(const ProgressBarAdapter&) = delete;

    void setMinimum(int value) override;
    void setMaximum(int value) override;
    void setValue(int value) override;
    void setVisible(bool visible) override;
    int minimum() const override;
    int maximum() const override;
    int value() const override;
    bool isVisible() const override;

    int repaints() const { return m_repaints; }

private:
    void repaintNowAndThen();
    void showLatest();

    QProgressBar* m_bar;
    QWidget* m_window;
    int m_minimum;
    int m_maximum;
    int m_value;
    bool m_visible = true;
    QElapsedTimer m_sinceRepaint;
    int m_repaints = 0;
};

} // namespace tavorin
