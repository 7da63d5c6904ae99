// A database client library opened on demand: a library or function that is not there is
// an error that names it, and what is found is the library's own function.

#include "data/ClientLibrary.h"
#include "values/ComponentError.h"

#include <cstdlib>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using tavorin::ClientLibrary;
using tavorin::ComponentError;

TEST(ClientLibrary, AMissingLibraryIsADatabaseErrorNamingIt) {
    // The object is declared inside the try, so the constructor itself must load the library and
    // throw; a load put off until the first resolve would run on to FAIL.
    try {
        const ClientLibrary library("libtavorin-absent.so.5", u"PostgreSQL client library"_s,
                                    u"PostgreSQL"_s);
        FAIL() << "a library that is not there was loaded";
    } catch (const ComponentError& e) {
        EXPECT_EQ(e.number(), ComponentError::Database);
        EXPECT_EQ(e.source(), u"PostgreSQL"_s);
        const QString prefix =
            u"PostgreSQL client library libtavorin-absent.so.5 cannot be loaded: "_s;
        EXPECT_TRUE(e.description().startsWith(prefix)) << e.what();
        // The loader's reason follows.
        EXPECT_TRUE(e.description().contains(u"No such file"_s)) << e.what();
    }
}

TEST(ClientLibrary, AFunctionTheLibraryLacksIsAnErrorNamingBoth) {
    const ClientLibrary library("libc.so.6", u"C library"_s, u"test"_s);
    long (*absent)(long) = nullptr;
    try {
        library.resolve(absent, "tavorin_no_such_function");
        FAIL() << "an absent function was found";
    } catch (const ComponentError& e) {
        EXPECT_EQ(e.number(), ComponentError::Database);
        EXPECT_TRUE(e.description().startsWith(
            u"C library libc.so.6 has no function tavorin_no_such_function: "_s))
            << e.what();
    }
    // The pointer is written only on success, so a resolve that throws leaves the caller's null as
    // it was.
    EXPECT_EQ(absent, nullptr);
}

TEST(ClientLibrary, AFunctionFoundIsTheLibrarysOwn) {
    const ClientLibrary library("libc.so.6", u"C library"_s, u"test"_s);
    // The pointer's type is the only statement of the signature. It has to match the C prototype,
    // here long labs(long), because a call through a wrong type is undefined behaviour.
    long (*absolute)(long) = nullptr;
    library.resolve(absolute, "labs");
    // Fatal rather than EXPECT, because the next line calls through the pointer.
    ASSERT_NE(absolute, nullptr);
    EXPECT_EQ(absolute(-42), 42);
}

} // namespace
