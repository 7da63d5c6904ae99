#include "Libcurl.h"

#include "HostError.h"
#include "values/SharedLibrary.h"

#include <QMutex>
#include <map>
#include <string>

using namespace Qt::StringLiterals;

namespace tavorin {

namespace {

// libcurl opened, with each failure in the mail's own words.
class Loader {
public:
    explicit Loader(const char* soname) : m_library(soname) {
        if (!m_library.isOpen()) {
            throw HostError(u"the mail library %1 cannot be loaded: %2"_s.arg(m_library.soname(),
                                                                              m_library.why()));
        }
    }
    // A library that turns out unusable is let go; one in use stays to the end of the
    // process, since libcurl is not made to be unloaded after curl_global_init.
    void release() { m_library.close(); }

    template <typename Function> void resolve(Function*& function, const char* name) {
        if (!m_library.resolve(function, name)) {
            throw HostError(u"the mail library %1 has no function %2: %3"_s.arg(
                m_library.soname(), QString::fromLatin1(name), m_library.why()));
        }
    }

    const QString& soname() const { return m_library.soname(); }

private:
    SharedLibrary m_library;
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
