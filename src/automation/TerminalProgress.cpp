/*
 * Turns the signals of a shown progress bar into one terminal line that is redrawn in place. The
 * event filter hands a newly shown bar to follow(), whose connection brings each new value to
 * draw() and on to drawValue(), which writes what line() composes. m_last holds the text on the
 * terminal: it suppresses equal redraws and tells finish() whether a line is open.
 */
#include "automation/TerminalProgress.h"

#include <QCoreApplication>
#include <QEvent>
#include <QVariant>
#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace tavorin {

TerminalProgress::TerminalProgress(Writer writer, int width, QObject* parent)
    : QObject(parent), m_writer(std::move(writer)), m_width(width) {
    // Later code calls m_writer without a test, and an empty std::function would throw.
    if (!m_writer) {
        m_writer = [](const QByteArray& text) {
            std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stderr);
            std::fflush(stderr);
        };
    }
}

void TerminalProgress::installWhenOnTerminal() {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || isatty(STDERR_FILENO) == 0) {
        return;
    }
    // The application must exist by now; as the parent it also deletes the filter. The empty
    // writer selects standard error.
    app->installEventFilter(new TerminalProgress({}, 40, app));
}

// For 50 in 0 to 200 at width 40 the percent is 25, giving 10 '#', 30 '.' and " 25%". An empty
// range stays at 0%. The percent is padded to three places, so each text has the same length and
// fully covers the one before it.
QByteArray TerminalProgress::line(int minimum, int maximum, int value, int width) {
    const int span = maximum - minimum;
    int percent = 0;
    if (span > 0) {
        const int clamped = std::clamp(value, minimum, maximum);
        // Widened before the multiplication, since a distance above some 21 million times 100
        // overflows int. The division rounds down: 199 of 200 is still 99%.
        percent = static_cast<int>((static_cast<qint64>(clamped - minimum) * 100) / span);
    }
    const int filled = percent * width / 100;
    QByteArray text("\r[");
    text += QByteArray(filled, '#');
    text += QByteArray(width - filled, '.');
    text += "] ";
    text += QByteArray::number(percent).rightJustified(3, ' ');
    text += '%';
    return text;
}

bool TerminalProgress::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show) {
        // Known by its class name: the widgets are loaded only with the windows.
        if (watched->inherits("QProgressBar") && watched != m_bar) {
            follow(watched);
        }
    } else if (event->type() == QEvent::Hide && watched == m_bar) {
        finish();
    }
    // The filter only watches; true would keep the event from its receiver.
    return false;
}

void TerminalProgress::follow(QObject* bar) {
    // Must come before m_bar changes, because finish() disconnects the bar m_bar still names.
    finish();
    m_bar = bar;
    // Connected by signature text, which needs no widget header here; the names are matched at run
    // time.
    connect(bar, SIGNAL(valueChanged(int)), this, SLOT(draw(int)));
    // Qt has already cleared the QPointer when destroyed arrives, so finish() then skips the
    // disconnect and only ends the line.
    connect(bar, &QObject::destroyed, this, [this] { finish(); });
}

void TerminalProgress::draw(int value) {
    if (!m_bar) {
        return;
    }
    drawValue(m_bar->property("minimum").toInt(), m_bar->property("maximum").toInt(), value);
}

void TerminalProgress::drawValue(int minimum, int maximum, int value) {
    const QByteArray text = line(minimum, maximum, value, m_width);
    // Only a changed bar is drawn again: the build sets the value for every row.
    if (text != m_last) {
        m_writer(text);
        m_last = text;
    }
}

void TerminalProgress::finish() {
    if (m_bar) {
        disconnect(m_bar, nullptr, this, nullptr);
    }
    m_bar = nullptr;
    if (!m_last.isEmpty()) {
        m_writer("\n");
        // Makes a second finish() write nothing, and lets the next bar draw even if its first text
        // equals the old one.
        m_last.clear();
    }
}

} // namespace tavorin
