/*
 * Keeps a window's zoom, size and maximised state in an INI file, under keys that begin with the
 * window's name. Reads and writes each open a short-lived QSettings, whose destruction writes out
 * what was set. Readers check what they find; writers do nothing in an unattended run.
 */
#include "windows/WindowMemory.h"

#include "context/StatementContext.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace tavorin {

namespace {

// Read at every use: the file follows XDG_CONFIG_HOME as it is now, not as it was when the
// component loaded.
QSettings settings() {
    return QSettings(WindowMemory::path(), QSettings::IniFormat);
}

bool attended() {
    return !context().run.unattended;
}

} // namespace

QString WindowMemory::path() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(u"tavorin/windows.conf"_s);
}

int WindowMemory::zoom(const QString& window, int fallback) {
    bool ok = false;
    const int level = settings().value(window + u"/zoom"_s).toInt(&ok);
    // A missing or non-numeric value leaves ok false; a stored 0 or 1000 parses but also gives
    // fallback, itself returned unchecked.
    return ok && level >= 1 && level <= 999 ? level : fallback;
}

void WindowMemory::setZoom(const QString& window, int level) {
    if (attended()) {
        settings().setValue(window + u"/zoom"_s, level);
    }
}

std::optional<WindowMemory::Size> WindowMemory::size(const QString& window) {
    const QSettings stored = settings();
    const QSize size = stored.value(window + u"/size"_s).toSize();
    // A missing key converts to -1 by -1, which is invalid; 0 by 600 is valid but empty.
    if (!size.isValid() || size.isEmpty()) {
        return std::nullopt;
    }
    return Size{size, stored.value(window + u"/maximised"_s).toBool()};
}

void WindowMemory::rememberSize(const QString& window, const QWidget& widget) {
    if (!attended()) {
        return;
    }
    QSettings stored = settings();
    const bool maximised = widget.isMaximized();
    // While maximised, size() is the enlarged one; normalGeometry() holds the size to restore to.
    stored.setValue(window + u"/size"_s,
                    maximised ? widget.normalGeometry().size() : widget.size());
    stored.setValue(window + u"/maximised"_s, maximised);
}

} // namespace tavorin
