/*
 * Builds the call machinery's standard failures, pairing the code the C interface returns with the
 * classic error number and a text that names the member or value concerned.
 */
#include "automation/DispatchException.h"

#include "prjTavorin.h"

using namespace Qt::StringLiterals;

namespace tavorin {

DispatchException DispatchException::unknownMember(const QString& name) {
    return {TAVORIN_E_UNKNOWNNAME, ObjectDoesNotSupport,
            u"Object doesn't support this property or method: %1"_s.arg(name)};
}

DispatchException DispatchException::wrongArgumentCount(const QString& name, int given) {
    return {TAVORIN_E_BADPARAMCOUNT, WrongNumberOfArguments,
            u"Wrong number of arguments or invalid property assignment: %1 "
            u"called with %2 argument(s)"_s.arg(name)
                .arg(given)};
}

DispatchException DispatchException::typeMismatch(const QString& detail) {
    return {TAVORIN_E_TYPEMISMATCH, TypeMismatch, u"Type mismatch: %1"_s.arg(detail)};
}

// Returns the same code as typeMismatch and overflow; a caller tells the three apart by number: 94
// here, 13 and 6 there.
DispatchException DispatchException::invalidUseOfNull(const QString& detail) {
    return {TAVORIN_E_TYPEMISMATCH, InvalidUseOfNull, u"Invalid use of Null: %1"_s.arg(detail)};
}

DispatchException DispatchException::overflow(const QString& detail) {
    return {TAVORIN_E_TYPEMISMATCH, Overflow, u"Overflow: %1"_s.arg(detail)};
}

} // namespace tavorin
