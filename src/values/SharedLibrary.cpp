/*
 * Wraps dlopen and dlsym and keeps the loader's message as text as soon as a call fails, because
 * dlerror() hands a message out only once.
 */
#include "values/SharedLibrary.h"

#include <dlfcn.h>

using namespace Qt::StringLiterals;

namespace tavorin {

namespace {

QString loaderReason() {
    const char* reason = dlerror();
    return reason ? QString::fromLocal8Bit(reason) : u"unknown reason"_s;
}

} // namespace

SharedLibrary::SharedLibrary(const char* soname) : m_soname(QString::fromLatin1(soname)) {
    // RTLD_NOW binds the functions at once, so an unresolved one fails here and not in a later
    // call.
    m_handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (m_handle == nullptr) {
        m_why = loaderReason();
    }
}

void SharedLibrary::close() {
    if (m_handle != nullptr) {
        dlclose(m_handle);
        m_handle = nullptr;
    }
}

void* SharedLibrary::symbol(const char* name) const {
    if (m_handle == nullptr) {
        return nullptr;
    }
    // Drops an older message, so the reason kept below belongs to this look-up.
    dlerror();
    void* found = dlsym(m_handle, name);
    if (found == nullptr) {
        m_why = loaderReason();
    }
    return found;
}

} // namespace tavorin
