#include "data/ServerName.h"

#include "values/ComponentError.h"

#include <QDir>
#include <QStringList>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace tavorin {

namespace {

const QString postgresScheme = u"postgresql://"_s;

// Both texts go into one arg call, so a "%2F" in the server name is not mistaken for the
// placeholder %2.
[[noreturn]] void refuse(const QString& server, const QString& why) {
    throw ComponentError(ComponentError::Application,
                         u"The server name \"%1\" %2"_s.arg(server, why));
}

bool isPort(const QString& text) {
    bool ok = false;
    const int n = text.toInt(&ok);
    // toInt reads "+80" as 80, so the plus sign has to be refused separately.
    return ok && n > 0 && n <= 65535 && !text.startsWith(QLatin1Char('+'));
}

bool allDigits(const QString& text) {
    if (text.isEmpty()) {
        // Without this an empty text would pass, and "host:" would be taken for a host with a
        // port.
        return false;
    }
    for (const QChar c : text) {
        if (!c.isDigit()) {
            return false;
        }
    }
    return true;
}

int portOf(const QString& server, const QString& text) {
    if (!isPort(text)) {
        refuse(server, u"has \"%1\" where a port number (1 to 65535) belongs"_s.arg(text));
    }
    return text.toInt();
}

} // namespace

ServerKind serverKind(const QString& server) {
    // An existing folder wins over a host of the same name. The empty name is excluded first
    // because QDir takes it for the current folder; it ends up as Odbc.
    if (server.startsWith(u"sqlite:"_s, Qt::CaseInsensitive) ||
        (!server.isEmpty() && QDir(server).exists())) {
        return ServerKind::Embedded;
    }
    if (server.startsWith(postgresScheme, Qt::CaseInsensitive)) {
        return ServerKind::Postgres;
    }
    return ServerKind::Odbc;
}

OdbcServer parseOdbcServer(const QString& server) {
    OdbcServer result;
    if (server.startsWith(u"dsn:"_s, Qt::CaseInsensitive)) {
        result.dsn = server.mid(4);
        if (result.dsn.trimmed().isEmpty()) {
            refuse(server, u"names no data source after \"dsn:\""_s);
        }
        return result;
    }
    result.host = server;
    // "host,port" is how SQL Server clients give a port; a comma means nothing else there.
    const qsizetype comma = server.lastIndexOf(QLatin1Char(','));
    // "db1,1433" gives host "db1" and port "1433", and "tcp:db1,1433" keeps "tcp:db1" as its host.
    // Text after the comma that is no port is an error, not part of the host.
    if (comma >= 0) {
        result.host = server.left(comma);
        result.port = QString::number(portOf(server, server.mid(comma + 1)));
        return result;
    }
    // "host:port" only when what follows the one colon is a number: "tcp:host" and IPv6
    // addresses keep their colons.
    const qsizetype colon = server.indexOf(QLatin1Char(':'));
    // "db1:1433" is split, while "::1" has two colons and stays whole. "db1:99999" also gets in,
    // since it is all digits, and portOf then refuses it instead of leaving it as a host name.
    if (colon > 0 && colon == server.lastIndexOf(QLatin1Char(':')) &&
        allDigits(server.mid(colon + 1))) {
        result.host = server.left(colon);
        result.port = QString::number(portOf(server, server.mid(colon + 1)));
    }
    return result;
}

bool isSslMode(const QString& mode) {
    static const QStringList modes = {u"disable"_s, u"allow"_s,     u"prefer"_s,
                                      u"require"_s, u"verify-ca"_s, u"verify-full"_s};
    // The comparison is case-sensitive: "require" is known, "Require" is not.
    return modes.contains(mode);
}

QString PostgresServer::display() const {
    const QString where = host.isEmpty() ? u"the default socket"_s : host;
    return port > 0 ? u"%1:%2"_s.arg(where).arg(port) : where;
}

namespace {

// The user before "@", taken off the authority; never a password.
void takeUser(const QString& server, QString& authority, PostgresServer& result) {
    // The last "@" ends the user, so an earlier one stays part of the name.
    const qsizetype at = authority.lastIndexOf(QLatin1Char('@'));
    if (at >= 0) {
        const QString userInfo = authority.left(at);
        if (userInfo.contains(QLatin1Char(':'))) {
            // A password in a server name would end up in logs and process lists; the
            // message shows the name without it.
            const QString shown = server.left(postgresScheme.size()) +
                                  userInfo.left(userInfo.indexOf(QLatin1Char(':'))) +
                                  u":********"_s + server.mid(postgresScheme.size() + at);
            refuse(shown, u"carries a password: leave it out and give it as the "
                          u"password, or in PGPASSWORD or ~/.pgpass"_s);
        }
        // Decoded only after the search for a colon, so "ann%3Ab" is the user "ann:b" and not a
        // user with a password.
        result.user = QUrl::fromPercentEncoding(userInfo.toUtf8());
        if (result.user.isEmpty()) {
            refuse(server, u"has an empty user before \"@\""_s);
        }
        authority = authority.mid(at + 1);
    }
}

// The host and the port of the authority: host, host:port, [address] or [address]:port.
void readHostAndPort(const QString& server, const QString& authority, PostgresServer& result) {
    QString hostPart = authority;
    QString portPart;
    bool portMarked = false;
    // Brackets keep an address's own colons apart from the port's: "[::1]:5432" gives host "::1"
    // and port 5432. Without them, whatever follows the last colon is read as the port.
    if (authority.startsWith(QLatin1Char('['))) {
        const qsizetype close = authority.indexOf(QLatin1Char(']'));
        if (close < 0) {
            refuse(server, u"has a \"[\" without its \"]\""_s);
        }
        hostPart = authority.mid(1, close - 1);
        const QString after = authority.mid(close + 1);
        if (!after.isEmpty()) {
            if (!after.startsWith(QLatin1Char(':'))) {
                refuse(server, u"has \"%1\" after the address"_s.arg(after));
            }
            portPart = after.mid(1);
            portMarked = true;
        }
    } else {
        const qsizetype colon = authority.lastIndexOf(QLatin1Char(':'));
        if (colon >= 0) {
            hostPart = authority.left(colon);
            portPart = authority.mid(colon + 1);
            portMarked = true;
        }
    }
    // Decoding after the split lets "%2Frun%2Fpostgresql" arrive here whole and become the folder
    // "/run/postgresql"; a plain slash would already have started the path.
    result.host = QUrl::fromPercentEncoding(hostPart.toUtf8());
    // portMarked tells "db1:" from "db1": the first is refused, the second leaves the port at -1.
    if (portMarked && portPart.isEmpty()) {
        refuse(server, u"has no port number after \":\""_s);
    }
    if (!portPart.isEmpty()) {
        result.port = portOf(server, portPart);
    }
}

// The parameters after "?": host, port, user and sslmode.
void readParameters(const QString& server, const QString& query, PostgresServer& result) {
    for (const QString& pair : query.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        const qsizetype eq = pair.indexOf(QLatin1Char('='));
        // Without "=" eq is -1 and left returns the whole pair, so a bare "user" is a key with an
        // empty value. A key given twice keeps its last value.
        const QString key = pair.left(eq).toLower();
        const QString value =
            eq < 0 ? QString() : QUrl::fromPercentEncoding(pair.mid(eq + 1).toUtf8());
        if (key == QLatin1String("host")) {
            result.host = value;
        } else if (key == QLatin1String("port")) {
            result.port = portOf(server, value);
        } else if (key == QLatin1String("user")) {
            result.user = value;
        } else if (key == QLatin1String("sslmode")) {
            result.sslMode = value;
        } else {
            refuse(server, u"has the parameter \"%1\", which is none of host, "
                           u"port, user and sslmode"_s.arg(pair.left(eq)));
        }
    }
}

} // namespace

PostgresServer parsePostgresServer(const QString& server) {
    if (!server.startsWith(postgresScheme, Qt::CaseInsensitive)) {
        refuse(server, u"is no postgresql://[user@]host[:port] address"_s);
    }
    PostgresServer result;
    QString rest = server.mid(postgresScheme.size());
    QString query;
    // The query goes first, so that the slashes in "?host=/run/postgresql" are not read as a path,
    // nor an "@" in it as the end of a user.
    const qsizetype question = rest.indexOf(QLatin1Char('?'));
    if (question >= 0) {
        query = rest.mid(question + 1);
        rest = rest.left(question);
    }
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    QString authority = slash >= 0 ? rest.left(slash) : rest;
    const QString path = slash >= 0 ? rest.mid(slash) : QString();

    takeUser(server, authority, result);
    readHostAndPort(server, authority, result);
    if (!path.isEmpty() && path != QLatin1String("/")) {
        if (!result.host.isEmpty()) {
            // The database is the component's Databasename, never part of the server name.
            refuse(server, u"has a path \"%1\": the database is given on its own, "
                           u"and a socket folder is written postgresql://%1"_s.arg(path));
        }
        result.host = QUrl::fromPercentEncoding(path.toUtf8());
    }
    readParameters(server, query, result);
    // Checked once the parameters are read; "sslmode=" with no value counts as not given.
    if (!result.sslMode.isEmpty() && !isSslMode(result.sslMode)) {
        refuse(server, u"has sslmode \"%1\", which is none of disable, allow, "
                       u"prefer, require, verify-ca and verify-full"_s.arg(result.sslMode));
    }
    return result;
}

} // namespace tavorin
