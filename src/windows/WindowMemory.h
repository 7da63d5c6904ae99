#pragma once

#include <QSize>
#include <QString>
#include <optional>

class QWidget;

namespace tavorin {

// What the clerk last chose in a viewer window, kept from one run to the next in the
// user's own configuration ($XDG_CONFIG_HOME/tavorin/windows.conf): the zoom and the size.
// Each window is known by its name; an unattended run has no clerk and writes nothing.
class WindowMemory {
public:
    // The zoom level last chosen in the window (1 page width, 2 whole page, 3 to 999
    // percent), or fallback when none was, or what is stored is no such level.
    static int zoom(const QString& window, int fallback);
    static void setZoom(const QString& window, int level);

    struct Size {
        QSize size; // the window's normal size
        bool maximised = false;
    };
    // The size the window last had when it closed, if any (a stored size that is no size
    // counts as none).
    static std::optional<Size> size(const QString& window);
    // Kept when the window closes: its normal size, and whether it was maximised.
    static void rememberSize(const QString& window, const QWidget& widget);

    // The file, for tests and the README.
    static QString path();
};

} // namespace tavorin
