#include "reportengine/ReportDefinition.h"

namespace tavorin {

int ReportDefinition::parameterIndex(const QString& wanted) const {
    for (int i = 0; i < parameters.size(); ++i) {
        if (parameters[i].name.compare(wanted, Qt::CaseInsensitive) == 0) {
            return i;
        }
    }
    return -1;
}

int ReportDefinition::tableIndex(const QString& wanted) const {
    for (int i = 0; i < tables.size(); ++i) {
        if (tables[i].name.compare(wanted, Qt::CaseInsensitive) == 0) {
            return i;
        }
    }
    return -1;
}

// Subreports are known by their file names, which the front-end's documents write in
// any case.
std::shared_ptr<const ReportDefinition> ReportDefinition::subreport(const QString& wanted) const {
    for (const auto& sub : subreports) {
        if (sub->name.compare(wanted, Qt::CaseInsensitive) == 0) {
            return sub;
        }
    }
    return nullptr;
}

} // namespace tavorin
