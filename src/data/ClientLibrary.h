#pragma once

#include "values/SharedLibrary.h"

#include <QString>

namespace tavorin {

// A database client library opened with dlopen when the first session of its kind needs
// it, so that a run on another kind never maps it (nor what it pulls in: Kerberos and LDAP
// for libpq). Qt's drivers load the same sonames for themselves, so the functions found
// here are the ones the driver's handles belong to.
class ClientLibrary {
public:
    // Opens the library; one that cannot be loaded is a database error naming it, with
    // the loader's reason. description says what it is ("PostgreSQL client library").
    ClientLibrary(const char* soname, const QString& description, const QString& source);
    ClientLibrary(const ClientLibrary&) = delete;
    ClientLibrary& operator=(const ClientLibrary&) = delete;

    // The function of that name; one the library lacks (an older version) is a database
    // error naming the function and the library.
    template <typename Function> void resolve(Function*& function, const char* name) const {
        if (!m_library.resolve(function, name)) {
            missing(name);
        }
    }

private:
    [[noreturn]] void missing(const char* name) const;

    SharedLibrary m_library;
    QString m_description;
    QString m_source;
};

} // namespace tavorin
