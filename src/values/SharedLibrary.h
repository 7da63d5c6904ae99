#pragma once

#include <QString>

namespace tavorin {

// A library opened with dlopen the first time a run needs it, so that a run that never
// needs it never maps it, nor what it pulls in (Kerberos and LDAP for libpq, TLS and SSH
// for libcurl). Each user says in its own words what a failure means; this only opens,
// finds and tells why not.
class SharedLibrary {
public:
    // Opens soname local to this handle: its functions are reached through the handle
    // only, and nothing loaded later binds to them by accident. isOpen() says whether it
    // worked and why() why not.
    explicit SharedLibrary(const char* soname);
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;
    // Left loaded: a library in use stays to the end of the process, as a linked one would.
    ~SharedLibrary() = default;

    bool isOpen() const { return m_handle != nullptr; }
    const QString& soname() const { return m_soname; }
    // The loader's reason for the last open or look-up that failed.
    const QString& why() const { return m_why; }

    // The function of that name; false (and why()) when the library lacks it.
    template <typename Function> bool resolve(Function*& function, const char* name) const {
        function = reinterpret_cast<Function*>(symbol(name));
        return function != nullptr;
    }
    // Lets the library go, for one found unusable before anything of it was used.
    void close();

private:
    void* symbol(const char* name) const;

    void* m_handle = nullptr;
    QString m_soname;
    // Set by a failed look-up too, which leaves the library itself as it was.
    mutable QString m_why;
};

} // namespace tavorin
