#pragma once

#include <QString>
#include <optional>

namespace tavorin::automation {

// How the values of the host's run settings read, for the host library (which checks a
// value before any module has heard it) and the module alike.
class RunSettingValue {
public:
    // "1" or "0", "true" or "false", "yes" or "no", in any case; nothing else.
    static std::optional<bool> flag(const QString& text);
    // A whole decimal number.
    static std::optional<int> count(const QString& text);
    // Why value does not fit the setting name (a type mismatch), or empty when it does; a
    // name it does not know passes, for the module to judge.
    static QString mismatch(const QString& name, const QString& value);
};

} // namespace tavorin::automation
