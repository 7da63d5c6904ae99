// The component's connection attempt: the connection text it builds, the notice on
// failure, and what the shared connection is left as, over every backend.

#include "support/TestDatabase.h"

#include "context/OpenDatabase.h"
#include "context/Settings.h"
#include "context/StatementContext.h"
#include "data/Backend.h"
#include "data/Connection.h"
#include "data/ConnectionText.h"
#include "data/Recordset.h"
#include "values/ComponentError.h"
#include "values/ProcessHooks.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using namespace tavorin;
using namespace tavorin;
using tavorin::testing::BackendKind;
using tavorin::testing::TestDatabase;

namespace {

struct Notice {
    QString text;
    QString title;
    QString details; // what the box offers under "Show details"
};

// Settings are environment variables here; each test puts back what it found.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QString& value) : m_name(name) {
        m_had = qEnvironmentVariableIsSet(name);
        m_old = qgetenv(name);
        qputenv(name, value.toUtf8());
        Settings::reload();
    }
    // Without a value: the variable is unset for the scope.
    explicit ScopedEnv(const char* name) : ScopedEnv(name, QString()) { qunsetenv(name); }
    ~ScopedEnv() {
        if (m_had) {
            qputenv(m_name, m_old);
        } else {
            qunsetenv(m_name);
        }
        Settings::reload();
    }

private:
    const char* m_name;
    bool m_had = false;
    QByteArray m_old;
};

class OpenDatabaseFixture {
protected:
    void start() {
        context().releaseConnection();
        notices.clear();
        hooks::notification().install([this](const QString& text, const QString& title) {
            notices.push_back({text, title, notificationDetails()});
        });
    }
    void finish() {
        context().releaseConnection();
        hooks::notification().install({});
    }
    std::vector<Notice> notices;
};

class BuildConnectionStringTest : public ::testing::Test, protected OpenDatabaseFixture {
protected:
    void SetUp() override { start(); }
    void TearDown() override { finish(); }
};

TEST_F(BuildConnectionStringTest, BuildsTheOdbcTextFromTheLastAttempt) {
    const struct {
        const char* server;
        const char* database;
        const char* login;
        const char* password;
        const char* text;
    } cases[] = {
        {"HOSPSRV", "", "sa", "secret", "Driver={SQL Server};Server=HOSPSRV;UID=sa;PWD=secret;"},
        {"HOSPSRV", "Billing", "sa", "secret",
         "Driver={SQL Server};Server=HOSPSRV;Database=Billing;UID=sa;PWD=secret;"},
        {"", "", "sa", "", "Driver={SQL Server};Server=;UID=sa;PWD=;"},
        {"HOSPSRV", "", "sa", "se;cret}",
         "Driver={SQL Server};Server=HOSPSRV;UID=sa;PWD={se;cret}}};"},
        {"HOSPSRV", "", "sa", "x;UID=admin",
         "Driver={SQL Server};Server=HOSPSRV;UID=sa;PWD={x;UID=admin};"},
        {"HOSPSRV", "", "sa", " blank ",
         "Driver={SQL Server};Server=HOSPSRV;UID=sa;PWD={ blank };"},
        {"sqlite:/srv/tavorin", "Pay;Data", "billing", "p",
         "Driver={SQL Server};Server=sqlite:/srv/tavorin;Database={Pay;Data};UID=billing;PWD=p;"},
        {"dsn:Billing Main", "", "sa", "pw", "DSN=Billing Main;UID=sa;PWD=pw;"},
        {"dsn:HOSP;X", "PatientData", "sa", "pw",
         "DSN={HOSP;X};Database=PatientData;UID=sa;PWD=pw;"},
        {"db01,1433", "", "sa", "pw", "Driver={SQL Server};Server=db01;Port=1433;UID=sa;PWD=pw;"},
        {"db01:1433", "Billing", "sa", "pw",
         "Driver={SQL Server};Server=db01;Port=1433;Database=Billing;UID=sa;PWD=pw;"},
        {"tcp:db01", "", "sa", "pw", "Driver={SQL Server};Server=tcp:db01;UID=sa;PWD=pw;"},
        {"HOSP\\SQLEXPRESS", "", "sa", "pw",
         "Driver={SQL Server};Server=HOSP\\SQLEXPRESS;UID=sa;PWD=pw;"},
        {"postgresql://clerk@db01:5433", "", "sa", "pw",
         "Driver={SQL Server};Server=postgresql://clerk@db01:5433;UID=sa;PWD=pw;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        context().ConnectionServer = c.server;
        context().ConnectionLogin = c.login;
        context().ConnectionPassword = c.password;
        const QString text = BuildConnectionString(c.database);
        EXPECT_EQ(text, c.text);
        const ConnectionText parsed = ConnectionText::parse(text);
        EXPECT_EQ(parsed.valueOr("PWD"), QString(c.password));
        EXPECT_EQ(parsed.valueOr("UID"), QString(c.login));
    }
}

TEST_F(BuildConnectionStringTest, DriverNameIsASetting) {
    ScopedEnv driver("TAVORIN_ODBCDRIVER", "FreeTDS");
    context().ConnectionServer = "db1";
    context().ConnectionLogin = "sa";
    context().ConnectionPassword = "pw";
    EXPECT_EQ(BuildConnectionString(""), "Driver={FreeTDS};Server=db1;UID=sa;PWD=pw;");
}

TEST_F(BuildConnectionStringTest, ServerNamesThatSayNothingUsableFailWithTheNotice) {
    const struct {
        const char* server;
        const char* mentions;
    } cases[] = {
        {"dsn:", "names no data source"},
        {"db01,14x3", "\"14x3\" where a port number"},
        {"db01,70000", "\"70000\" where a port number"},
        {"postgresql://db01:", "no port number"},
        {"postgresql://db01/PatientData", "the database is given on its own"},
        {"postgresql://sa:secret@db01", "carries a password"},
        {"postgresql://db01?sslmode=always", "sslmode \"always\""},
        {"postgresql://db01?dbname=x", "\"dbname\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.server);
        notices.clear();
        EXPECT_FALSE(OpenDatabase(c.server, "PatientData", "pw"));
        EXPECT_EQ(notices.size(), 1u);
        EXPECT_TRUE(lastConnectionError().contains(c.mentions))
            << lastConnectionError().toStdString();
        EXPECT_FALSE(lastConnectionError().contains("secret"));
    }
}

TEST_F(BuildConnectionStringTest, QueryBeforeAnyConnectionFailsWithoutANotice) {
    try {
        context().sharedRecordset().open(Statement::procedure("Billing", "sp_x"),
                                         context().sharedConnection());
        FAIL() << "a query on a connection never opened must fail";
    } catch (const ComponentError& e) {
        EXPECT_EQ(e.number(), ComponentError::DataAccess);
    }
    EXPECT_TRUE(notices.empty());
}

class OpenDatabaseTest : public ::testing::TestWithParam<BackendKind>,
                         protected OpenDatabaseFixture {
protected:
    void SetUp() override {
        db = std::make_unique<TestDatabase>(GetParam());
        if (!db->skipReason().isEmpty()) {
            GTEST_SKIP() << db->skipReason().toStdString();
        }
        start();
        if (GetParam() != BackendKind::Sqlite) {
            login = std::make_unique<ScopedEnv>("TAVORIN_LOGIN", db->server()->user);
            password = db->server()->password;
        }
        if (GetParam() == BackendKind::OdbcPostgres) {
            driver = std::make_unique<ScopedEnv>("TAVORIN_ODBCDRIVER", db->server()->odbcDriver);
            // The server name carries no port; the PostgreSQL driver then takes libpq's.
            port = std::make_unique<ScopedEnv>("PGPORT", QString::number(db->server()->port));
        }
        db->defineProcedure(db->defaultDatabase(), "sp_test_here", {"SELECT 'here' AS Place"},
                            "CREATE FUNCTION public.sp_test_here() RETURNS TABLE(\"Place\" text) "
                            "LANGUAGE sql AS $$ SELECT 'here'::text $$");
    }
    void TearDown() override {
        finish();
        port.reset();
        driver.reset();
        login.reset();
        db.reset();
    }

    QString defaultPlace() {
        Recordset& rs = context().sharedRecordset();
        rs.open(Statement::procedure("", "sp_test_here"), context().sharedConnection());
        const QString place = rs.field("Place").toString();
        rs.close();
        return place;
    }

    // A failing attempt for this backend: a wrong password, or a folder that is not there.
    std::pair<QString, QString> failingServerAndPassword() const {
        if (GetParam() == BackendKind::Sqlite) {
            return {"sqlite:" + db->folder() + "/missing", QString()};
        }
        return {db->serverName(), "Wr0ng;pass}word"};
    }

    std::unique_ptr<TestDatabase> db;
    std::unique_ptr<ScopedEnv> login, driver, port;
    QString password;
};

TEST_P(OpenDatabaseTest, OpensOnTheDefaultDatabaseWithClientCursorsAndTheTimeout) {
    context().sharedRecordset().setCursorLocation(CursorLocation::Server);
    ASSERT_TRUE(OpenDatabase(db->serverName(), db->defaultDatabase(), password))
        << lastConnectionError().toStdString();
    EXPECT_TRUE(notices.empty());
    Connection& c = context().sharedConnection();
    EXPECT_TRUE(c.isOpen());
    EXPECT_EQ(c.commandTimeout(), 120);
    EXPECT_EQ(c.backend()->timeoutInEffect(), 120);
    EXPECT_EQ(c.defaultDatabase(), db->defaultDatabase());
    EXPECT_EQ(context().sharedRecordset().cursorLocation(), CursorLocation::Client);
    EXPECT_EQ(context().ConnectionServer, db->serverName());
    EXPECT_EQ(context().ConnectionLogin, Settings::login());
    EXPECT_EQ(defaultPlace(), "here");
}

TEST_P(OpenDatabaseTest, TwiceThenAFailingAttempt) {
    ASSERT_TRUE(OpenDatabase(db->serverName(), db->defaultDatabase(), password));
    ASSERT_TRUE(OpenDatabase(db->serverName(), db->defaultDatabase(), password))
        << "a second call closes the connection and opens a new one";
    EXPECT_EQ(defaultPlace(), "here");
    EXPECT_TRUE(notices.empty());

    const auto [server, wrong] = failingServerAndPassword();
    EXPECT_FALSE(OpenDatabase(server, db->defaultDatabase(), wrong));
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].text, "Connection to server was not established.");
    EXPECT_EQ(notices[0].title, "Notification");
    // The driver's own words go with the notice, and never the password.
    EXPECT_EQ(notices[0].details, lastConnectionError());
    EXPECT_FALSE(context().sharedConnection().isOpen()) << "the failed attempt closed the old one";
    EXPECT_EQ(context().ConnectionServer, server);
    EXPECT_EQ(context().ConnectionPassword, wrong);
    EXPECT_FALSE(lastConnectionError().isEmpty());
    if (!wrong.isEmpty()) {
        EXPECT_FALSE(lastConnectionError().contains(wrong)) << lastConnectionError().toStdString();
        EXPECT_FALSE(lastConnectionError().contains("pass}"))
            << lastConnectionError().toStdString();
    }
    try {
        defaultPlace();
        FAIL() << "a query after the failed attempt must fail";
    } catch (const ComponentError& e) {
        EXPECT_EQ(e.number(), ComponentError::DataAccess);
    }
    EXPECT_EQ(notices.size(), 1u) << "a failing query shows no notice";
}

TEST_P(OpenDatabaseTest, AShortOrCommonWordPasswordLeavesTheDriversMessageWhole) {
    const auto failingWith = [this](const QString& password) {
        const QString server = GetParam() == BackendKind::Sqlite
                                   ? "sqlite:" + db->folder() + "/missing"
                                   : db->serverName();
        EXPECT_FALSE(OpenDatabase(server, db->defaultDatabase(), password));
        return lastConnectionError();
    };
    // A password no message could hold: what the driver says with any password.
    const QString reference = failingWith("Qz7-vLm2-Zr9K-w4Tx");
    ASSERT_FALSE(reference.isEmpty());
    EXPECT_FALSE(reference.contains("********")) << reference.toStdString();
    const char* passwords[] = {"x",          "e",          "n",        "o",          "an",
                               "on",         "sa",         "er",       "password",   "Password",
                               "connection", "Connection", "server",   "refused",    "failed",
                               "database",   "ODBC",       "unixODBC", "PostgreSQL", "user",
                               "the",        "for"};
    for (const char* password : passwords) {
        SCOPED_TRACE(password);
        EXPECT_EQ(failingWith(password).toStdString(), reference.toStdString());
    }
}

TEST_P(OpenDatabaseTest, EmptyServerNameFailsWithTheNotice) {
    if (GetParam() == BackendKind::Postgres) {
        GTEST_SKIP() << "an empty server name goes to the ODBC driver manager, not to QPSQL";
    }
    EXPECT_FALSE(OpenDatabase("", db->defaultDatabase(), password));
    EXPECT_EQ(notices.size(), 1u);
}

TEST_P(OpenDatabaseTest, RefusedDatabaseNameStillSucceedsOnTheLoginsDatabase) {
    ASSERT_TRUE(OpenDatabase(db->serverName(), "no_such_db", password));
    EXPECT_TRUE(notices.empty());
    Connection& c = context().sharedConnection();
    EXPECT_TRUE(c.isOpen());
    EXPECT_EQ(c.backend()->timeoutInEffect(), 120);
}

TEST_P(OpenDatabaseTest, PasswordWithSemicolonAndBraceReachesTheRealDriver) {
    if (GetParam() == BackendKind::Sqlite) {
        GTEST_SKIP() << "the embedded backend has no logins";
    }
    ScopedEnv oddLogin("TAVORIN_LOGIN", db->server()->oddUser);
    const QString odd = db->server()->oddPassword;
    ASSERT_TRUE(odd.contains(';') && odd.contains('}'));
    ASSERT_TRUE(OpenDatabase(db->serverName(), db->defaultDatabase(), odd))
        << lastConnectionError().toStdString();
    EXPECT_EQ(defaultPlace(), "here");
}

INSTANTIATE_TEST_SUITE_P(AllBackends, OpenDatabaseTest, tavorin::testing::everyBackend(),
                         tavorin::testing::backendCaseName);

// Connections as an administrator writes them for the private server: an address with
// the user in it, its socket folder, libpq's own password sources, an ODBC data source.
class ServerConnectionTest : public ::testing::Test, protected OpenDatabaseFixture {
protected:
    void SetUp() override {
        const auto settings = tavorin::testing::TestServer::fromEnvironment();
        if (!settings) {
            GTEST_SKIP() << "no PostgreSQL server configured";
        }
        server = *settings;
        db = std::make_unique<TestDatabase>(BackendKind::Postgres);
        if (!db->skipReason().isEmpty()) {
            GTEST_SKIP() << db->skipReason().toStdString();
        }
        db->defineProcedure(db->defaultDatabase(), "sp_test_here", {},
                            "CREATE FUNCTION public.sp_test_here() RETURNS TABLE(\"Place\" text) "
                            "LANGUAGE sql AS $$ SELECT 'here'::text $$");
        ASSERT_TRUE(dir.isValid());
        // No password of a developer's own may help or spoil these cases.
        noPassword = std::make_unique<ScopedEnv>("PGPASSWORD");
        passFile = std::make_unique<ScopedEnv>("PGPASSFILE", dir.filePath("none"));
        start();
    }
    void TearDown() override {
        finish();
        passFile.reset();
        noPassword.reset();
        db.reset();
    }

    bool opens(const QString& serverName, const QString& password) {
        const bool ok = OpenDatabase(serverName, db->defaultDatabase(), password);
        if (!ok) {
            return false;
        }
        Recordset& rs = context().sharedRecordset();
        rs.open(Statement::procedure("", "sp_test_here"), context().sharedConnection());
        const QString place = rs.field("Place").toString();
        rs.close();
        return place == "here";
    }

    QString tcpUrl(const QString& user) const {
        return u"postgresql://%1@%2:%3"_s.arg(user, server.host).arg(server.port);
    }

    void writeFile(const QString& name, const QByteArray& content) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    tavorin::testing::TestServer server;
    std::unique_ptr<TestDatabase> db;
    QTemporaryDir dir;
    std::unique_ptr<ScopedEnv> noPassword, passFile;
};

TEST_F(ServerConnectionTest, TheUserOfTheAddressWinsOverTheLoginSetting) {
    ScopedEnv login("TAVORIN_LOGIN", "sa");
    EXPECT_TRUE(opens(tcpUrl(server.user), server.password)) << lastConnectionError().toStdString();
    EXPECT_FALSE(opens(u"postgresql://%1:%2"_s.arg(server.host).arg(server.port), server.password));
    EXPECT_TRUE(lastConnectionError().contains("user \"sa\""))
        << lastConnectionError().toStdString();
}

TEST_F(ServerConnectionTest, ReachesTheServerThroughItsSocketFolder) {
    if (server.socketDir.isEmpty()) {
        GTEST_SKIP() << "the server's socket folder is not known";
    }
    ScopedEnv login("TAVORIN_LOGIN", server.user);
    const QString encoded = QString::fromUtf8(QUrl::toPercentEncoding(server.socketDir));
    const QString port = QString::number(server.port);
    const QString cases[] = {
        "postgresql://" + server.socketDir + "?port=" + port,
        "postgresql://" + server.user + "@" + encoded + ":" + port,
        "postgresql://?host=" + server.socketDir + "&port=" + port,
    };
    for (const QString& url : cases) {
        SCOPED_TRACE(url.toStdString());
        EXPECT_TRUE(opens(url, server.password)) << lastConnectionError().toStdString();
    }
    // The socket folder really is the way in: a wrong one fails and says where it looked.
    EXPECT_FALSE(opens("postgresql://" + dir.path() + "?port=" + port, server.password));
    EXPECT_TRUE(lastConnectionError().contains(dir.path())) << lastConnectionError().toStdString();
}

TEST_F(ServerConnectionTest, AnEmptyPasswordLeavesItToPgpassAndPgpassword) {
    EXPECT_FALSE(opens(tcpUrl(server.user), QString()));
    EXPECT_TRUE(lastConnectionError().contains("PGPASSWORD or ~/.pgpass"))
        << lastConnectionError().toStdString();

    writeFile("pgpass", u"*:*:*:%1:%2\n"_s.arg(server.user, server.password).toUtf8());
    {
        ScopedEnv pgpass("PGPASSFILE", dir.filePath("pgpass"));
        EXPECT_TRUE(opens(tcpUrl(server.user), QString())) << lastConnectionError().toStdString();
        if (!server.socketDir.isEmpty()) {
            EXPECT_TRUE(opens(
                u"postgresql://%1@%2?port=%3"_s.arg(server.user, server.socketDir).arg(server.port),
                QString()))
                << lastConnectionError().toStdString();
        }
    }
    {
        ScopedEnv pgpassword("PGPASSWORD", server.password);
        EXPECT_TRUE(opens(tcpUrl(server.user), QString())) << lastConnectionError().toStdString();
        // A password given to the component is the one that counts.
        EXPECT_FALSE(opens(tcpUrl(server.user), "not-the-password"));
    }
}

TEST_F(ServerConnectionTest, SslModeComesFromTheAddressOrTheSetting) {
    // The private server has no certificate: "require" must fail, "disable" must work.
    EXPECT_FALSE(opens(tcpUrl(server.user) + "?sslmode=require", server.password));
    EXPECT_TRUE(lastConnectionError().contains("SSL")) << lastConnectionError().toStdString();
    EXPECT_TRUE(opens(tcpUrl(server.user) + "?sslmode=disable", server.password))
        << lastConnectionError().toStdString();
    ScopedEnv setting("TAVORIN_SSLMODE", "require");
    EXPECT_FALSE(opens(tcpUrl(server.user), server.password));
    EXPECT_TRUE(opens(tcpUrl(server.user) + "?sslmode=disable", server.password))
        << "the address wins over the setting: " << lastConnectionError().toStdString();
    ScopedEnv nonsense("TAVORIN_SSLMODE", "sometimes");
    EXPECT_FALSE(opens(tcpUrl(server.user), server.password));
    EXPECT_TRUE(lastConnectionError().contains("\"sometimes\""))
        << lastConnectionError().toStdString();
}

TEST_F(ServerConnectionTest, OdbcDataSourceAndPortThroughThePostgresDriver) {
    if (server.odbcDriver.isEmpty()) {
        GTEST_SKIP() << "no PostgreSQL ODBC driver registered with unixODBC";
    }
    ScopedEnv login("TAVORIN_LOGIN", server.user);
    writeFile("odbc.ini", u"[Tavorin Billing]\nDriver=%1\nServername=%2\nPort=%3\n"
                          u"Database=postgres\n"_s.arg(server.odbcDriver, server.host)
                              .arg(server.port)
                              .toUtf8());
    ScopedEnv odbcIni("ODBCINI", dir.filePath("odbc.ini"));
    // The data source names its driver itself; the driver setting must not matter.
    ScopedEnv driver("TAVORIN_ODBCDRIVER", "Tavorin No Such Driver");
    EXPECT_TRUE(opens("dsn:Tavorin Billing", server.password))
        << lastConnectionError().toStdString();
    EXPECT_EQ(context().sharedConnection().defaultDatabase(), db->defaultDatabase());

    EXPECT_FALSE(opens("dsn:Tavorin Nowhere", server.password));
    EXPECT_TRUE(lastConnectionError().contains("no data source \"Tavorin Nowhere\""))
        << lastConnectionError().toStdString();

    // A driver name that unixODBC does not know: its own words, and what to do.
    EXPECT_FALSE(opens(server.host, server.password));
    EXPECT_TRUE(lastConnectionError().contains("Can't open lib 'Tavorin No Such Driver'"))
        << lastConnectionError().toStdString();
    EXPECT_TRUE(lastConnectionError().contains("/etc/odbcinst.ini"))
        << lastConnectionError().toStdString();

    ScopedEnv realDriver("TAVORIN_ODBCDRIVER", server.odbcDriver);
    ScopedEnv noPort("PGPORT");
    for (const QChar separator : {QChar(','), QChar(':')}) {
        const QString name = server.host + separator + QString::number(server.port);
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(opens(name, server.password)) << lastConnectionError().toStdString();
    }
}

} // namespace
