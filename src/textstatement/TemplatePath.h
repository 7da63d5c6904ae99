#pragma once

#include <QString>

namespace tavorin {

// The front-end's documents name the templates with a leading backslash
// ("\textonlyprototype2.rpt"); on this platform that backslash is the path separator.
QString joinTemplatePath(const QString& folder, const QString& name);

} // namespace tavorin
