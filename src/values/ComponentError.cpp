/*
 * Builds the component's errors, with helpers that pair a number with its standard wording, so
 * that callers supply only the detail.
 */
#include "values/ComponentError.h"

using namespace Qt::StringLiterals;

namespace tavorin {

// The text for what() is made from m_description, since the parameter has been moved from by then.
// This relies on m_description being declared before m_what. Keeping the bytes as a member lets
// what() return a pointer that lasts as long as the error.
ComponentError::ComponentError(int number, QString description, QString source)
    : m_number(number), m_description(std::move(description)), m_source(std::move(source)),
      m_what(m_description.toUtf8()) {}

ComponentError ComponentError::overflow(const QString& what) {
    return ComponentError(Overflow, u"Overflow: %1"_s.arg(what));
}

ComponentError ComponentError::invalidUseOfNull(const QString& what) {
    return ComponentError(InvalidUseOfNull, u"Invalid use of Null: %1"_s.arg(what));
}

ComponentError ComponentError::typeMismatch(const QString& what) {
    return ComponentError(TypeMismatch, u"Type mismatch: %1"_s.arg(what));
}

ComponentError ComponentError::subscriptOutOfRange(const QString& what) {
    return ComponentError(SubscriptOutOfRange, u"Subscript out of range: %1"_s.arg(what));
}

ComponentError ComponentError::reportEngine(const QString& description) {
    return ComponentError(ReportEngine, description, u"Tavorin report engine"_s);
}

} // namespace tavorin
