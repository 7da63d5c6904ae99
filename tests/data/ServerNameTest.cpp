/*
 * Checks how a server name is sorted to a backend and split into its parts. serverKind decides by
 * prefix and shape, while parseOdbcServer and parsePostgresServer take the name apart and must
 * answer a malformed one with ComponentError. The cases are tables, and SCOPED_TRACE puts the
 * failing input into the message.
 */
#include "data/ServerName.h"
#include "values/ComponentError.h"

#include <gtest/gtest.h>

using namespace tavorin;
using namespace tavorin;

namespace {

// Prefixes count in either case and a plain path means embedded files. A name with no known
// prefix, even the empty one, goes to ODBC.
TEST(ServerNameTest, TellsTheBackendsApart) {
    EXPECT_EQ(serverKind("sqlite:/srv/billing"), ServerKind::Embedded);
    EXPECT_EQ(serverKind("SQLITE:x"), ServerKind::Embedded);
    EXPECT_EQ(serverKind("/tmp"), ServerKind::Embedded);
    EXPECT_EQ(serverKind("postgresql://db01"), ServerKind::Postgres);
    EXPECT_EQ(serverKind("dsn:Billing"), ServerKind::Odbc);
    EXPECT_EQ(serverKind("db01,1433"), ServerKind::Odbc);
    EXPECT_EQ(serverKind(""), ServerKind::Odbc);
}

// A colon splits off a port in db01:1433, but not in tcp:db01, where no number follows, nor in
// fe80::1, which has more than one colon.
TEST(ServerNameTest, OdbcNamesGiveDataSourceHostAndPort) {
    const struct {
        const char* server;
        const char* dsn;
        const char* host;
        const char* port;
    } cases[] = {
        {"dsn:Billing", "Billing", "", ""},
        {"DSN:Main Office", "Main Office", "", ""},
        {"db01", "", "db01", ""},
        {"db01,1433", "", "db01", "1433"},
        {"db01:1433", "", "db01", "1433"},
        {"10.0.0.5,50123", "", "10.0.0.5", "50123"},
        {"HOSP\\SQLEXPRESS", "", "HOSP\\SQLEXPRESS", ""},
        {"tcp:db01", "", "tcp:db01", ""},
        {"fe80::1", "", "fe80::1", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.server);
        const OdbcServer s = parseOdbcServer(c.server);
        EXPECT_EQ(s.dsn, c.dsn);
        EXPECT_EQ(s.host, c.host);
        EXPECT_EQ(s.port, c.port);
    }
    // A port after a comma must be a number from 1 to 65535, so 0 and 65536 are both refused, as
    // is a blank data source name.
    for (const char* bad : {"dsn:", "dsn:  ", "db01,", "db01,0", "db01,x1", "db01,65536"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(parseOdbcServer(bad), ComponentError);
    }
}

// Port -1 stands for none given. Percent codes are decoded after the split, so j%40doe@ yields the
// user j@doe and %2F can put a socket folder in the host's place.
TEST(ServerNameTest, PostgresAddressesGiveHostPortUserAndSslMode) {
    const struct {
        const char* server;
        const char* host;
        int port;
        const char* user;
        const char* sslMode;
    } cases[] = {
        {"postgresql://db01", "db01", -1, "", ""},
        {"postgresql://db01:5433", "db01", 5433, "", ""},
        {"postgresql://billing@db01", "db01", -1, "billing", ""},
        {"postgresql://billing@db01:5433/", "db01", 5433, "billing", ""},
        {"postgresql://j%40doe@[::1]:6543", "::1", 6543, "j@doe", ""},
        {"postgresql:///run/postgresql", "/run/postgresql", -1, "", ""},
        {"postgresql://billing@/run/postgresql", "/run/postgresql", -1, "billing", ""},
        {"postgresql://%2Frun%2Fpostgresql:5433", "/run/postgresql", 5433, "", ""},
        {"postgresql://?host=/run/postgresql&port=5433&user=x", "/run/postgresql", 5433, "x", ""},
        {"postgresql://db01?sslmode=verify-full", "db01", -1, "", "verify-full"},
        {"POSTGRESQL://db01", "db01", -1, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.server);
        const PostgresServer s = parsePostgresServer(c.server);
        EXPECT_EQ(s.host, c.host);
        EXPECT_EQ(s.port, c.port);
        EXPECT_EQ(s.user, c.user);
        EXPECT_EQ(s.sslMode, c.sslMode);
    }
    // Refused are, among others, a password or a database in the address, an unknown option and an
    // unknown sslmode value.
    for (const char* bad :
         {"postgresql://db01:", "postgresql://db01:54x", "postgresql://@db01",
          "postgresql://u:pw@db01", "postgresql://db01/PatientData", "postgresql://[::1",
          "postgresql://db01?sslmode=yes", "postgresql://db01?application_name=x", "db01"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(parsePostgresServer(bad), ComponentError);
    }
}

} // namespace
