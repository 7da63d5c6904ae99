/*
 * Builds the failures of the call machinery, pairing a C return code and a classic error number
 * with a text that names the member or detail at fault.
 */
#include "automation/DispatchException.h"

#include "prjTavorin.h"

namespace tavorin {

DispatchException DispatchException::unknownMember(const QString& name) {
    return {TAVORIN_E_UNKNOWNNAME, ObjectDoesNotSupport,
            QStringLiteral("Object doesn't support this property or method: %1").arg(name)};
}

DispatchException DispatchException::wrongArgumentCount(const QString& name, int given) {
    return {TAVORIN_E_BADPARAMCOUNT, WrongNumberOfArguments,
            QStringLiteral("Wrong number of arguments or invalid property assignment: %1 "
                           "called with %2 argument(s)")
                .arg(name)
                .arg(given)};
}

DispatchException DispatchException::typeMismatch(const QString& detail) {
    return {TAVORIN_E_TYPEMISMATCH, TypeMismatch, QStringLiteral("Type mismatch: %1").arg(detail)};
}

// Null and overflow return the same code as a type mismatch, so only the number tells a caller
// which it was: 94, 6 or 13.
DispatchException DispatchException::invalidUseOfNull(const QString& detail) {
    return {TAVORIN_E_TYPEMISMATCH, InvalidUseOfNull,
            QStringLiteral("Invalid use of Null: %1").arg(detail)};
}

DispatchException DispatchException::overflow(const QString& detail) {
    return {TAVORIN_E_TYPEMISMATCH, Overflow, QStringLiteral("Overflow: %1").arg(detail)};
}

} // namespace tavorin
