#include "context/OpenDatabase.h"

#include "context/Settings.h"
#include "context/StatementContext.h"
#include "data/Connection.h"
#include "data/ConnectionText.h"
#include "data/Recordset.h"
#include "data/ServerName.h"
#include "values/ComponentError.h"

using namespace Qt::StringLiterals;

namespace tavorin {

namespace {

std::optional<ConnectionLogon>& openedLogon() {
    static std::optional<ConnectionLogon> logon;
    return logon;
}

QString& lastError() {
    static QString text;
    return text;
}

int& lastErrorNumber() {
    static int number = 0;
    return number;
}

// A failure's text for the caller: whatever connection text a driver echoes in it shows
// no password.
QString cleanText(const QString& text) {
    return ConnectionText::maskPasswords(text);
}

} // namespace

QString BuildConnectionString(const QString& databaseName) {
    const StatementContext& ctx = context();
    const QString& server = ctx.ConnectionServer;
    QString text;
    const ServerKind kind = serverKind(server);
    const OdbcServer odbc = kind == ServerKind::Odbc ? parseOdbcServer(server) : OdbcServer{};
    if (!odbc.dsn.isEmpty()) {
        // The data source names its own driver and server; the login stays the component's.
        text = u"DSN="_s + ConnectionText::quote(odbc.dsn);
    } else {
        QString driver = Settings::odbcDriver();
        driver.replace(QLatin1Char('}'), u"}}"_s);
        text = u"Driver={"_s + driver + u"};Server="_s +
               ConnectionText::quote(kind == ServerKind::Odbc ? odbc.host : server);
        if (!odbc.port.isEmpty()) {
            text += u";Port="_s + odbc.port;
        }
    }
    if (!databaseName.isEmpty()) {
        text += u";Database="_s + ConnectionText::quote(databaseName);
    }
    if (kind == ServerKind::Postgres && !Settings::sslMode().isEmpty()) {
        text += u";SSLMode="_s + ConnectionText::quote(Settings::sslMode());
    }
    text += u";UID="_s + ConnectionText::quote(ctx.ConnectionLogin) + u";PWD="_s +
            ConnectionText::quote(ctx.ConnectionPassword) + u";"_s;
    return text;
}

QString lastConnectionError() {
    return lastError();
}

int lastConnectionErrorNumber() {
    return lastError().isEmpty() ? 0 : lastErrorNumber();
}

bool OpenDatabase(const QString& ServerName, const QString& Databasename, const QString& Password) {
    StatementContext& ctx = context();
    ctx.ConnectionServer = ServerName;
    ctx.ConnectionLogin = Settings::login();
    ctx.ConnectionPassword = Password;

    // From here on a failing step is remembered and the next one still runs.
    QStringList errors;
    int firstNumber = 0;
    auto remember = [&](const auto& step) {
        try {
            step();
        } catch (const ComponentError& e) {
            errors << cleanText(e.description());
            firstNumber = firstNumber != 0 ? firstNumber : e.number();
        } catch (const std::exception& e) {
            errors << cleanText(QString::fromLocal8Bit(e.what()));
            firstNumber = firstNumber != 0 ? firstNumber : int(ComponentError::Database);
        }
    };

    Connection& connection = ctx.sharedConnection();
    openedLogon().reset();
    remember([&] {
        if (connection.isOpen()) {
            connection.close();
        }
    });
    // One login straight into the database asked for: the session is set up once (a
    // server's login, an embedded database's files). Only where that is refused does the
    // connection take the login's default database and then change to the one asked for.
    bool inDatabase = false;
    if (errors.isEmpty() && !Databasename.isEmpty()) {
        try {
            connection.setCommandTimeout(120);
            connection.open(BuildConnectionString(Databasename));
            inDatabase = true;
        } catch (const ComponentError&) {
        } catch (const std::exception&) {
        }
    }
    remember([&] {
        if (!connection.isOpen()) {
            connection.open(BuildConnectionString(QString()));
            connection.setCommandTimeout(120);
        }
    });
    if (!errors.isEmpty()) {
        lastError() = errors.join(u"; "_s);
        lastErrorNumber() = firstNumber;
        showNotification(u"Connection to server was not established."_s, u"Notification"_s,
                         lastError());
        return false;
    }
    lastError().clear();
    ctx.sharedRecordset().setCursorLocation(CursorLocation::Client);
    // A database name the server refuses goes unnoticed: the connection stays on the
    // login's default database.
    if (!inDatabase) {
        remember([&] {
            connection.setDefaultDatabase(Databasename);
            inDatabase = true;
        });
    }
    if (inDatabase) {
        openedLogon() = ConnectionLogon{ServerName, Databasename, ctx.ConnectionLogin, Password};
    }
    return true;
}

std::optional<ConnectionLogon> sharedConnectionLogon() {
    const std::optional<ConnectionLogon>& logon = openedLogon();
    if (!logon || !context().sharedConnection().isOpen()) {
        return std::nullopt;
    }
    return logon;
}

} // namespace tavorin
