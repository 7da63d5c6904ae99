#pragma once

#include "textstatement/Progress.h"

#include <QElapsedTimer>

class QProgressBar;
class QWidget;

namespace tavorin {

// Lends the build the statement window's progress bar. The build never returns to the
// event loop, so every so often the window is repainted here, without user input.
class ProgressBarAdapter : public Progress {
public:
    ProgressBarAdapter(QProgressBar* bar, QWidget* window);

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

    QProgressBar* m_bar;
    QWidget* m_window;
    bool m_visible = true;
    QElapsedTimer m_sinceRepaint;
    int m_repaints = 0;
};

} // namespace tavorin
