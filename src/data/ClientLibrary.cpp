/*
 * Opens a client library in the constructor and turns a failed load or function look-up into a
 * database ComponentError that carries the loader's reason.
 */
#include "data/ClientLibrary.h"

#include "values/ComponentError.h"

using namespace Qt::StringLiterals;

namespace tavorin {

ClientLibrary::ClientLibrary(const char* soname, const QString& description, const QString& source)
    : m_library(soname), m_description(description), m_source(source) {
    // Throwing from the constructor means no ClientLibrary exists without an open library, so
    // resolve needs no check of its own.
    if (!m_library.isOpen()) {
        throw ComponentError(
            ComponentError::Database,
            u"%1 %2 cannot be loaded: %3"_s.arg(m_description, m_library.soname(), m_library.why()),
            m_source);
    }
}

void ClientLibrary::missing(const char* name) const {
    throw ComponentError(ComponentError::Database,
                         u"%1 %2 has no function %3: %4"_s.arg(m_description, m_library.soname(),
                                                               QString::fromLatin1(name),
                                                               m_library.why()),
                         m_source);
}

} // namespace tavorin
