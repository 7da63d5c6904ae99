/*
 * Looks run settings up by name in the runSettings table and judges texts by the kind found there.
 * mismatch() takes the kind from find() and leaves flags and numbers to flag() and count(), so a
 * value passes exactly when those can read it. Nothing is kept between calls, so they need no
 * order.
 */
#include "automation/RunSettingValue.h"

#include <algorithm>
#include <cstring>

using namespace Qt::StringLiterals;

namespace tavorin {

const RunSetting* RunSettingValue::find(const QString& name) {
    const auto it =
        std::find_if(runSettings.begin(), runSettings.end(),
                     [&name](const RunSetting& s) { return name == QLatin1String(s.name); });
    // Points into the constant table itself, so the result stays valid for the whole run and is
    // not the caller's to free.
    return it == runSettings.end() ? nullptr : &*it;
}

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

// toInt() reads the whole text or fails: " 12 " gives 12 and "-3" gives -3, but "", "12.5" and a
// number too large for int give no value.
std::optional<int> RunSettingValue::count(const QString& text) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

QString RunSettingValue::mismatch(const QString& name, const QString& value) {
    const RunSetting* setting = find(name);
    if (setting == nullptr) {
        return {};
    }
    // All three texts go in with one arg() call, so a "%1" inside the value is shown as it is and
    // not filled in.
    const auto refusal = [&](const char* takes) {
        return u"Type mismatch: the run setting %1 %2, not \"%3\""_s.arg(name, QLatin1String(takes),
                                                                         value);
    };
    switch (setting->kind) {
    case RunSettingKind::Flag:
        // Asks whether flag() could read the text, not what it read: "0" holds false and still
        // passes.
        return flag(value) ? QString() : refusal("takes 1 or 0 (true or false, yes or no)");
    case RunSettingKind::Count:
        return count(value) ? QString() : refusal("takes a whole number");
    case RunSettingKind::StatementNumber:
        // The count is tested before it is dereferenced, as an empty optional has no number to
        // compare; "-1" is a count but is refused here.
        return count(value) && *count(value) >= 0
                   ? QString()
                   : refusal("takes a statement number (0 for none)");
    case RunSettingKind::PrintMode:
        return value.isEmpty() || value.compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0 ||
                       value.compare(QLatin1String("text"), Qt::CaseInsensitive) == 0
                   ? QString()
                   : refusal("takes pdf or text (or nothing for the PrintMode setting)");
    case RunSettingKind::JobList:
        // Only clearing: the jobs are what the scheduler said.
        return value.isEmpty() ? QString() : refusal("is only cleared (set to \"\")");
    case RunSettingKind::Text:
    case RunSettingKind::ReadOnly:
        break;
    }
    return {};
}

// The length returned leaves out the NUL and ignores the cut, so a result of size or more means
// the text was shortened. "report" with size 4 leaves "rep" and returns 6; a null buffer only asks
// for the length.
int RunSettingValue::copyOut(const QString& value, char* buffer, int size) {
    const QByteArray utf8 = value.toUtf8();
    if (buffer != nullptr && size > 0) {
        const int n = static_cast<int>(std::min<qsizetype>(utf8.size(), size - 1));
        std::memcpy(buffer, utf8.constData(), static_cast<size_t>(n));
        buffer[n] = '\0';
    }
    return static_cast<int>(utf8.size());
}

} // namespace tavorin
