#include "windows/WindowTitle.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace tavorin {

QString viewerTitle(const QString& caption, const QString& admission, const QString& patient) {
    QStringList whose;
    for (const QString& part : {admission, patient}) {
        // A value is shown on one line: a title has no room for a line break or a tab.
        const QString shown = part.simplified();
        if (!shown.isEmpty()) {
            whose << shown;
        }
    }
    if (whose.isEmpty()) {
        return caption;
    }
    const QString lead = caption.trimmed();
    const QString rest = whose.join(QLatin1Char(' '));
    return lead.isEmpty() ? rest : lead + u" \u2014 "_s + rest;
}

} // namespace tavorin
