/*
 * Builds the component's errors: the factories for the classic kinds put the kind's name before
 * the caller's detail, while the report engine's takes the description whole and names its own
 * source.
 */
#include "values/ComponentError.h"

namespace tavorin {

// m_what is encoded from the m_description already moved in, so it must stay declared after it;
// what() then returns bytes the object owns.
ComponentError::ComponentError(int number, QString description, QString source)
    : m_number(number), m_description(std::move(description)), m_source(std::move(source)),
      m_what(m_description.toUtf8()) {}

ComponentError ComponentError::overflow(const QString& what) {
    return ComponentError(Overflow, QStringLiteral("Overflow: %1").arg(what));
}

ComponentError ComponentError::invalidUseOfNull(const QString& what) {
    return ComponentError(InvalidUseOfNull, QStringLiteral("Invalid use of Null: %1").arg(what));
}

ComponentError ComponentError::typeMismatch(const QString& what) {
    return ComponentError(TypeMismatch, QStringLiteral("Type mismatch: %1").arg(what));
}

ComponentError ComponentError::subscriptOutOfRange(const QString& what) {
    return ComponentError(SubscriptOutOfRange,
                          QStringLiteral("Subscript out of range: %1").arg(what));
}

ComponentError ComponentError::reportEngine(const QString& description) {
    return ComponentError(ReportEngine, description, QStringLiteral("Tavorin report engine"));
}

} // namespace tavorin
