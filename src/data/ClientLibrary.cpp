#include "data/ClientLibrary.h"

#include "values/ComponentError.h"

#include <dlfcn.h>

using namespace Qt::StringLiterals;

namespace tavorin {

namespace {

QString loaderReason() {
    const char* reason = dlerror();
    return reason ? QString::fromLocal8Bit(reason) : u"unknown reason"_s;
}

} // namespace

ClientLibrary::ClientLibrary(const char* soname, const QString& description, const QString& source)
    : m_soname(QString::fromLatin1(soname)), m_description(description), m_source(source) {
    // Local: the functions are reached through this table only, and nothing loaded after
    // binds to them by accident.
    m_handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        throw ComponentError(
            ComponentError::Database,
            u"%1 %2 cannot be loaded: %3"_s.arg(m_description, m_soname, loaderReason()), m_source);
    }
}

// The library stays loaded to the end of the process, as Qt's driver keeps it: a handle
// of a session made through it may outlive this table.
ClientLibrary::~ClientLibrary() = default;

void* ClientLibrary::symbol(const char* name) const {
    dlerror();
    void* found = dlsym(m_handle, name);
    if (!found) {
        throw ComponentError(ComponentError::Database,
                             u"%1 %2 has no function %3: %4"_s.arg(m_description, m_soname,
                                                                   QString::fromLatin1(name),
                                                                   loaderReason()),
                             m_source);
    }
    return found;
}

} // namespace tavorin
