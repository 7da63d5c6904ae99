#include "Libcurl.h"

#include "HostError.h"

#include <QMutex>
#include <dlfcn.h>
#include <map>
#include <string>

using namespace Qt::StringLiterals;

namespace tavorin {

namespace {

QString loaderReason() {
    const char* reason = dlerror();
    return reason ? QString::fromLocal8Bit(reason) : u"unknown reason"_s;
}

class Loader {
public:
    explicit Loader(const char* soname) : m_soname(QString::fromLatin1(soname)) {
        // Local: the functions are reached through the table only, and nothing loaded
        // after binds to them by accident.
        m_handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
        if (!m_handle) {
            throw HostError(
                u"the mail library %1 cannot be loaded: %2"_s.arg(m_soname, loaderReason()));
        }
    }
    // A library that turns out unusable is let go; one in use stays to the end of the
    // process, since libcurl is not made to be unloaded after curl_global_init.
    void release() {
        dlclose(m_handle);
        m_handle = nullptr;
    }

    template <typename Function> void resolve(Function*& function, const char* name) const {
        dlerror();
        void* found = dlsym(m_handle, name);
        if (!found) {
            throw HostError(u"the mail library %1 has no function %2: %3"_s.arg(
                m_soname, QString::fromLatin1(name), loaderReason()));
        }
        function = reinterpret_cast<Function*>(found);
    }

    const QString& soname() const { return m_soname; }

private:
    void* m_handle = nullptr;
    QString m_soname;
};

Libcurl loadLibcurl(const char* soname) {
    Loader library(soname);
    Libcurl table;
    try {
        library.resolve(table.global_init, "curl_global_init");
        library.resolve(table.easy_init, "curl_easy_init");
        library.resolve(table.easy_cleanup, "curl_easy_cleanup");
        library.resolve(table.easy_setopt, "curl_easy_setopt");
        library.resolve(table.easy_perform, "curl_easy_perform");
        library.resolve(table.easy_strerror, "curl_easy_strerror");
        library.resolve(table.slist_append, "curl_slist_append");
        library.resolve(table.slist_free_all, "curl_slist_free_all");
        library.resolve(table.mime_init, "curl_mime_init");
        library.resolve(table.mime_free, "curl_mime_free");
        library.resolve(table.mime_addpart, "curl_mime_addpart");
        library.resolve(table.mime_data, "curl_mime_data");
        library.resolve(table.mime_filedata, "curl_mime_filedata");
        library.resolve(table.mime_filename, "curl_mime_filename");
        library.resolve(table.mime_type, "curl_mime_type");
        library.resolve(table.mime_encoder, "curl_mime_encoder");
    } catch (const HostError&) {
        library.release();
        throw;
    }
    if (table.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        throw HostError(u"the mail library %1 could not be initialised"_s.arg(library.soname()));
    }
    return table;
}

} // namespace

const Libcurl& libcurl(const char* soname) {
    // Kept by name, so that a failed load is tried again and a table once made is never
    // moved while a caller holds it.
    static QMutex mutex;
    static std::map<std::string, Libcurl> tables;
    const QMutexLocker lock(&mutex);
    const auto found = tables.find(soname);
    if (found != tables.end()) {
        return found->second;
    }
    return tables.emplace(soname, loadLibcurl(soname)).first->second;
}

const Libcurl& libcurl() {
    return libcurl("libcurl.so.4");
}

} // namespace tavorin
