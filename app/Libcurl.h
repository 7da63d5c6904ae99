#pragma once

#include <QString>
#include <curl/curl.h>

namespace tavorin {

// The functions of libcurl the mail delivery calls, from the library opened with dlopen at
// the first mail: a run that sends none never maps it, nor the TLS, SSH, Kerberos and LDAP
// libraries it pulls in. The header is for the types alone. The names drop the curl_
// prefix, which the header keeps for its type-checking macros.
struct Libcurl {
    decltype(&::curl_global_init) global_init = nullptr;
    decltype(&::curl_easy_init) easy_init = nullptr;
    decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&::curl_easy_setopt) easy_setopt = nullptr;
    decltype(&::curl_easy_perform) easy_perform = nullptr;
    decltype(&::curl_easy_strerror) easy_strerror = nullptr;
    decltype(&::curl_slist_append) slist_append = nullptr;
    decltype(&::curl_slist_free_all) slist_free_all = nullptr;
    decltype(&::curl_mime_init) mime_init = nullptr;
    decltype(&::curl_mime_free) mime_free = nullptr;
    decltype(&::curl_mime_addpart) mime_addpart = nullptr;
    decltype(&::curl_mime_data) mime_data = nullptr;
    decltype(&::curl_mime_filedata) mime_filedata = nullptr;
    decltype(&::curl_mime_filename) mime_filename = nullptr;
    decltype(&::curl_mime_type) mime_type = nullptr;
    decltype(&::curl_mime_encoder) mime_encoder = nullptr;
};

// The table, loaded, resolved and initialised (curl_global_init) at the first call. A
// library that cannot be loaded, lacks a function or does not initialise is a HostError
// naming it, and the next call tries again. soname is for the tests.
const Libcurl& libcurl();
const Libcurl& libcurl(const char* soname);

} // namespace tavorin
