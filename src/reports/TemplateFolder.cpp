#include "reports/ReportLaunching.h"

#include <QDir>

namespace tavorin {

// Alone in its file: the text statement declares the same joining, and a program that
// links both modules must take exactly one definition of it.
QString joinTemplatePath(const QString& folder, const QString& name) {
    QString file = name;
    while (file.startsWith(QLatin1Char('\\')) || file.startsWith(QLatin1Char('/'))) {
        file.remove(0, 1);
    }
    return QDir(folder).filePath(file);
}

} // namespace tavorin
