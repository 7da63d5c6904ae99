/*
 * Joins a folder and a template name: "/srv/" and "\a.rpt" give "/srv/a.rpt", and an empty folder
 * gives the bare name.
 */
#include "textstatement/TemplatePath.h"

namespace tavorin {

QString joinTemplatePath(const QString& folder, const QString& name) {
    QString file = name;
    while (file.startsWith(QLatin1Char('\\')) || file.startsWith(QLatin1Char('/')))
        file.remove(0, 1);
    QString dir = folder;
    // A lone slash is kept, so the root folder stays the root.
    while (dir.size() > 1 && (dir.endsWith(QLatin1Char('/')) || dir.endsWith(QLatin1Char('\\'))))
        dir.chop(1);
    if (dir.isEmpty())
        return file;
    if (dir.endsWith(QLatin1Char('/')))
        return dir + file;
    return dir + QLatin1Char('/') + file;
}

} // namespace tavorin
