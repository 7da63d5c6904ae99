// The mail library's table: loaded once, and a library that is not there is an error that
// names it rather than a crash at the first mail.

#include "app/Libcurl.h"
#include "app/HostError.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using tavorin::HostError;
using tavorin::libcurl;

TEST(Libcurl, TheInstalledLibraryGivesEveryFunctionOnce) {
    const tavorin::Libcurl& table = libcurl();
    EXPECT_EQ(&table, &libcurl());
    CURL* handle = table.easy_init();
    ASSERT_NE(handle, nullptr);
    // Nothing listens on port 1 of the loopback: the transfer goes as far as the refusal.
    EXPECT_EQ(table.easy_setopt(handle, CURLOPT_URL, "smtp://127.0.0.1:1"), CURLE_OK);
    EXPECT_EQ(table.easy_perform(handle), CURLE_COULDNT_CONNECT);
    EXPECT_NE(table.easy_strerror(CURLE_COULDNT_CONNECT), nullptr);
    table.easy_cleanup(handle);
}

TEST(Libcurl, AMissingLibraryIsAnErrorNamingItEachTime) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            libcurl("libcurl-absent.so.4");
            ADD_FAILURE() << "a library that is not there was loaded";
        } catch (const HostError& e) {
            EXPECT_TRUE(e.message().startsWith(
                u"the mail library libcurl-absent.so.4 cannot be loaded: "_s))
                << e.message().toStdString();
        }
    }
}

TEST(Libcurl, ALibraryWithoutTheFunctionsIsAnErrorNamingTheFirstMissing) {
    // Any library the process can load that is not libcurl.
    try {
        libcurl("libz.so.1");
        ADD_FAILURE() << "libz was taken for libcurl";
    } catch (const HostError& e) {
        EXPECT_TRUE(e.message().startsWith(
            u"the mail library libz.so.1 has no function curl_global_init"_s))
            << e.message().toStdString();
    }
}
