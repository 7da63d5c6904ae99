#include "automation/RunSettingValue.h"

namespace tavorin::automation {

std::optional<bool> RunSettingValue::flag(const QString& text) {
    const QString t = text.trimmed();
    for (const char* yes : {"1", "true", "yes"}) {
        if (t.compare(QLatin1String(yes), Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    for (const char* no : {"0", "false", "no"}) {
        if (t.compare(QLatin1String(no), Qt::CaseInsensitive) == 0) {
            return false;
        }
    }
    return std::nullopt;
}

std::optional<int> RunSettingValue::count(const QString& text) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

QString RunSettingValue::mismatch(const QString& name, const QString& value) {
    if ((name == QLatin1String("Unattended") || name == QLatin1String("CheckAdmission")) &&
        !flag(value)) {
        return QStringLiteral("Type mismatch: the run setting %1 takes 1 or 0 (true or false, "
                              "yes or no), not \"%2\"")
            .arg(name, value);
    }
    if (name == QLatin1String("Reprint") && (!count(value) || *count(value) < 0)) {
        return QStringLiteral("Type mismatch: the run setting Reprint takes a statement number "
                              "(0 for none), not \"%1\"")
            .arg(value);
    }
    if (name == QLatin1String("ReportsWritten") && !count(value)) {
        return QStringLiteral("Type mismatch: the run setting ReportsWritten takes a whole "
                              "number, not \"%1\"")
            .arg(value);
    }
    return {};
}

} // namespace tavorin::automation
