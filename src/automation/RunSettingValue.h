#pragma once

#include "automation/RunSettingTable.h"

#include <QString>
#include <optional>

namespace tavorin {

// How the values of the host's run settings read, for the host library (which checks a
// value before any module has heard it) and the module alike.
class RunSettingValue {
public:
    // The setting of that name (as written, in its case), or null.
    static const RunSetting* find(const QString& name);
    // "1" or "0", "true" or "false", "yes" or "no", in any case; nothing else.
    static std::optional<bool> flag(const QString& text);
    // A whole decimal number.
    static std::optional<int> count(const QString& text);
    // Why value does not fit the setting name (a type mismatch), or empty when it does; a
    // name it does not know passes, for the module to judge.
    static QString mismatch(const QString& name, const QString& value);
    // Copies value into buffer as UTF-8 (NUL-terminated, cut to size) and returns its full
    // length in bytes, as TavorinGetRunSetting answers.
    static int copyOut(const QString& value, char* buffer, int size);
};

} // namespace tavorin
