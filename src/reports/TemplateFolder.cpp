/*
 * Drops all leading separators from the name, because QDir::filePath ignores the folder when a
 * name starts with a slash.
 */
#include "reports/ReportLaunching.h"

#include <QDir>

namespace tavorin {

QString joinTemplatePath(const QString& folder, const QString& name) {
    QString file = name;
    while (file.startsWith(QLatin1Char('\\')) || file.startsWith(QLatin1Char('/'))) {
        file.remove(0, 1);
    }
    return QDir(folder).filePath(file);
}

} // namespace tavorin
