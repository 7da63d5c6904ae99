#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

namespace tavorin {

// In an unattended run on a terminal nobody sees the offscreen windows, so the progress
// of every progress bar the component shows is drawn as a text bar on standard error.
// It watches the application for progress bars being shown and follows their values.
class TerminalProgress : public QObject {
    Q_OBJECT

public:
    using Writer = std::function<void(const QByteArray&)>;

    // writer receives each redrawn line (with its leading carriage return); the default
    // writes to standard error.
    explicit TerminalProgress(Writer writer = {}, int width = 40, QObject* parent = nullptr);

    // Installs one on the application when standard error is a terminal.
    static void installWhenOnTerminal();

    // Draws a value of a bar that is no widget (a build without its window); finish() ends
    // the bar's line.
    void drawValue(int minimum, int maximum, int value);
    void finish();

    // The text of the bar for a value between minimum and maximum.
    static QByteArray line(int minimum, int maximum, int value, int width);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void draw(int value);

private:
    void follow(QObject* bar);

    Writer m_writer;
    int m_width;
    QPointer<QObject> m_bar;
    QByteArray m_last;
};

} // namespace tavorin
