/*
 * Loads the reference database into a PostgreSQL server and reports what is there afterwards.
 * loadServer works through two sessions in turn: one on the maintenance database, to look for the
 * target and create it if asked, then one on the target itself, where it checks for existing
 * schemas, runs loadPostgres and counts the results. Each check comes before the step it guards,
 * and a failed one leaves through refuse, which throws. A Session reports a failed connection
 * through isOpen and error instead of throwing, so callers test it before running queries.
 */
#include "billingdb/ServerLoad.h"

#include "data/ServerName.h"
#include "values/ComponentError.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <atomic>

using namespace Qt::StringLiterals;

namespace tavorin {

namespace {

// Lower case, as the names are compared exactly with those in the PostgreSQL catalogue. The query
// for present schemas has one placeholder for each of these three, so a longer list needs a longer
// query. "public" is not among them: tables there do not count as an earlier load.
const QStringList referenceSchemas = {u"billing"_s, u"station"_s, u"build_file"_s};

// Atomic, so that loads running in different threads get different connection names; addDatabase
// replaces a connection whose name is already in use.
std::atomic<int> sessions{0};

[[noreturn]] void refuse(const QString& text) {
    throw ComponentError(ComponentError::Application, text, u"init-db"_s);
}

// CREATE DATABASE takes no bound parameter, so the name goes into the SQL text as a quoted
// identifier: a"b becomes "a""b". The quotes also keep upper case, which PostgreSQL would
// otherwise fold, so the name created is the one looked up in pg_database.
QString quoteIdentifier(const QString& name) {
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), u"\"\""_s);
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// One QPSQL session on the server of the request, named for this call and removed with it.
class Session {
public:
    Session(const PostgresServer& server, const QString& database, const QString& password)
        : m_name(u"tavorin-init-db-%1"_s.arg(++sessions)) {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QPSQL"_s, m_name);
        // Whatever the address leaves out, libpq takes from its environment (PGUSER, PGPORT,
        // PGPASSWORD, ~/.pgpass), as psql would.
        db.setHostName(server.host);
        db.setPort(server.port);
        db.setUserName(server.user);
        db.setPassword(password);
        db.setDatabaseName(database);
        // In seconds; without a limit, an unreachable host could hold the call for as long as the
        // system keeps trying.
        QString options = u"connect_timeout=30"_s;
        if (!server.sslMode.isEmpty()) {
            options += u";sslmode="_s + server.sslMode;
        }
        db.setConnectOptions(options);
        m_open = db.open();
        m_error = db.lastError().databaseText().trimmed();
        if (m_error.isEmpty()) {
            m_error = db.lastError().text();
        }
        // open() has used the password by now, and the connection settings would otherwise keep it
        // until the session ends. Opening this connection a second time would go without it.
        db.setPassword(QString());
    }
    ~Session() {
        {
            // The handle lives in a block of its own because removeDatabase needs every
            // QSqlDatabase copy and query of the connection to be gone.
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    bool isOpen() const { return m_open; }
    const QString& error() const { return m_error; }
    QSqlDatabase db() const { return QSqlDatabase::database(m_name, false); }

    // Runs a query and returns the first column of its rows as texts; no rows give an empty list,
    // which loadServer reads as "not there". Values bind to the ? marks in order. A failed query
    // throws with the SQL and the server's message, but not the bound values.
    QStringList column(const QString& sql, const QVariantList& values = {}) const {
        QSqlQuery q(db());
        q.prepare(sql);
        for (qsizetype i = 0; i < values.size(); ++i) {
            q.bindValue(int(i), values[i]);
        }
        QStringList result;
        if (!q.exec()) {
            refuse(u"%1 failed: %2"_s.arg(sql, q.lastError().databaseText()));
        }
        while (q.next()) {
            result << q.value(0).toString();
        }
        return result;
    }

private:
    QString m_name;
    bool m_open = false;
    QString m_error;
};

} // namespace

ServerLoadSummary loadServer(const ServerLoadRequest& request) {
    const PostgresServer server = parsePostgresServer(request.server);
    if (request.database.isEmpty()) {
        refuse(u"init-db --postgresql needs --database NAME"_s);
    }
    ServerLoadSummary summary;
    // PGUSER is read just for the texts shown to the user; the sessions still get server.user,
    // empty or not. With neither set, summary.where starts at the host.
    const QString user = server.user.isEmpty() ? qEnvironmentVariable("PGUSER") : server.user;
    summary.where = u"%1%2/%3"_s.arg(user.isEmpty() ? QString() : user + QLatin1Char('@'),
                                     server.display(), request.database);
    {
        // The maintenance database tells whether the database is there, and makes it.
        Session maintenance(server, u"postgres"_s, request.password);
        if (!maintenance.isOpen()) {
            refuse(u"cannot connect to %1: %2"_s.arg(server.display(), maintenance.error()));
        }
        const bool exists =
            !maintenance
                 .column(u"SELECT 1 FROM pg_database WHERE datname = ?"_s, {request.database})
                 .isEmpty();
        // So far the server has only been read, so this refusal leaves it unchanged.
        if (!exists && !request.create) {
            refuse(u"the server %1 has no database \"%2\" (add --create to make it)"_s.arg(
                server.display(), request.database));
        }
        if (!exists) {
            QSqlQuery q(maintenance.db());
            if (!q.exec(u"CREATE DATABASE %1"_s.arg(quoteIdentifier(request.database)))) {
                refuse(u"cannot create the database \"%1\" on %2: %3"_s.arg(
                    request.database, server.display(), q.lastError().databaseText()));
            }
            summary.createdDatabase = true;
        }
    }
    Session session(server, request.database, request.password);
    if (!session.isOpen()) {
        refuse(u"cannot connect to %1: %2"_s.arg(summary.where, session.error()));
    }
    // One schema of the three is enough to stop a load without --replace. Sorting keeps the
    // message the same from run to run, such as "billing, station".
    const QStringList present =
        session.column(u"SELECT nspname FROM pg_namespace WHERE nspname IN (?, ?, ?) ORDER BY 1"_s,
                       {referenceSchemas[0], referenceSchemas[1], referenceSchemas[2]});
    if (!present.isEmpty() && !request.replace) {
        // The load drops these schemas first: a hospital's live tables are never dropped
        // by a mistyped database name.
        refuse(u"the database %1 already has the schemas %2; add --replace to drop "
               u"them and load the reference database afresh"_s.arg(summary.where,
                                                                    present.join(u", "_s)));
    }
    // Declared after session, so this handle is destroyed first, as the Session destructor
    // requires.
    QSqlDatabase db = session.db();
    loadPostgres(db, request.demo);
    // Counted from the catalogue after the load, so the numbers show what the server holds, not
    // what was sent. Views count among the tables, overloads of a function count one by one, and
    // for "public" anything that was there before is included.
    for (const QString& schema : referenceSchemas + QStringList{u"public"_s}) {
        ServerLoadSummary::Schema s;
        s.name = schema;
        s.tables = session
                       .column(u"SELECT count(*) FROM information_schema.tables "
                               u"WHERE table_schema = ?"_s,
                               {schema})
                       .value(0)
                       .toInt();
        s.procedures = session
                           .column(u"SELECT count(*) FROM pg_proc p JOIN "
                                   u"pg_namespace n ON n.oid = p.pronamespace "
                                   u"WHERE n.nspname = ?"_s,
                                   {schema})
                           .value(0)
                           .toInt();
        summary.schemas << s;
    }
    summary.patients = request.demo != nullptr ? request.demo->patients : 0;
    return summary;
}

} // namespace tavorin
