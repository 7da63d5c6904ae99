/*
 * Loads the reference database into a PostgreSQL server in two sessions, one after the other. The
 * first, on the maintenance database, looks for the target and creates it when asked; the second,
 * on the target itself, checks for reference schemas, runs the load and counts what is there
 * afterwards. Each check refuses by throwing before the step it guards, so the order of the steps
 * matters. The summary is filled along the way and returned only when all of it succeeded.
 */
#include "billingdb/ServerLoad.h"

#include "data/ServerName.h"
#include "values/ComponentError.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <atomic>

namespace tavorin {

namespace {

// The schemas whose presence blocks a load without replace. The presence query in loadServer has
// one placeholder for each entry, so a change in their number must be made there too.
const QStringList referenceSchemas = {QStringLiteral("billing"), QStringLiteral("station"),
                                      QStringLiteral("build_file")};

// Atomic, so that calls on different threads get different connection names; Qt replaces a
// connection when a name is added twice.
std::atomic<int> sessions{0};

[[noreturn]] void refuse(const QString& text) {
    throw ComponentError(ComponentError::Application, text, QStringLiteral("init-db"));
}

// Doubles the quotes inside the name and wraps it in quotes, so a"b becomes "a""b". Needed where a
// name goes into the SQL text, since PostgreSQL takes no bound parameter for an identifier.
QString quoteIdentifier(const QString& name) {
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// One QPSQL session on the server of the request, named for this call and removed with it.
class Session {
public:
    // Does not throw when the server cannot be reached: the caller must ask isOpen() before it
    // uses the session, and finds the reason in error().
    Session(const PostgresServer& server, const QString& database, const QString& password)
        : m_name(QStringLiteral("tavorin-init-db-%1").arg(++sessions)) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_name);
        // Whatever the address leaves out, libpq takes from its environment (PGUSER, PGPORT,
        // PGPASSWORD, ~/.pgpass), as psql would.
        db.setHostName(server.host);
        db.setPort(server.port);
        db.setUserName(server.user);
        db.setPassword(password);
        db.setDatabaseName(database);
        // Connection options are separated by semicolons and must be set before open(): with the
        // mode "require" the text is "connect_timeout=30;sslmode=require".
        QString options = QStringLiteral("connect_timeout=30");
        if (!server.sslMode.isEmpty()) {
            options += QStringLiteral(";sslmode=") + server.sslMode;
        }
        db.setConnectOptions(options);
        m_open = db.open();
        m_error = db.lastError().databaseText().trimmed();
        // Some failures carry no text from the database itself; the general text then stands in.
        if (m_error.isEmpty()) {
            m_error = db.lastError().text();
        }
        // The attempt is over, so the registered connection need not hold the password any longer.
        db.setPassword(QString());
    }
    // The inner block ends the local handle before removeDatabase, which otherwise finds the
    // connection still in use. This also runs when a refusal is thrown while the session exists.
    ~Session() {
        {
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

    // Binds the values by position to the ? marks and returns the first column of each row as
    // text, an empty list when there are no rows. A failed query does not return but throws
    // through refuse.
    QStringList column(const QString& sql, const QVariantList& values = {}) const {
        QSqlQuery q(db());
        q.prepare(sql);
        for (qsizetype i = 0; i < values.size(); ++i) {
            q.bindValue(int(i), values[i]);
        }
        QStringList result;
        if (!q.exec()) {
            refuse(QStringLiteral("%1 failed: %2").arg(sql, q.lastError().databaseText()));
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
        refuse(QStringLiteral("init-db --postgresql needs --database NAME"));
    }
    ServerLoadSummary summary;
    // Only for the text of the summary and the errors: the sessions get server itself, and libpq
    // applies PGUSER on its own.
    const QString user = server.user.isEmpty() ? qEnvironmentVariable("PGUSER") : server.user;
    summary.where = QStringLiteral("%1%2/%3").arg(
        user.isEmpty() ? QString() : user + QLatin1Char('@'), server.display(), request.database);
    {
        // The maintenance database tells whether the database is there, and makes it.
        Session maintenance(server, QStringLiteral("postgres"), request.password);
        if (!maintenance.isOpen()) {
            refuse(QStringLiteral("cannot connect to %1: %2")
                       .arg(server.display(), maintenance.error()));
        }
        // The name is bound here as a value and compared exactly, including its case; a row means
        // the database exists.
        const bool exists =
            !maintenance
                 .column(QStringLiteral("SELECT 1 FROM pg_database WHERE datname = ?"),
                         {request.database})
                 .isEmpty();
        // The create flag counts only when the database is missing; an existing one is used as it
        // is.
        if (!exists && !request.create) {
            refuse(QStringLiteral("the server %1 has no database \"%2\" (add --create to make it)")
                       .arg(server.display(), request.database));
        }
        if (!exists) {
            QSqlQuery q(maintenance.db());
            // PostgreSQL refuses CREATE DATABASE inside a transaction block, so this runs as a
            // statement of its own.
            if (!q.exec(
                    QStringLiteral("CREATE DATABASE %1").arg(quoteIdentifier(request.database)))) {
                refuse(QStringLiteral("cannot create the database \"%1\" on %2: %3")
                           .arg(request.database, server.display(), q.lastError().databaseText()));
            }
            summary.createdDatabase = true;
        }
    }
    Session session(server, request.database, request.password);
    if (!session.isOpen()) {
        refuse(QStringLiteral("cannot connect to %1: %2").arg(summary.where, session.error()));
    }
    // Sorted, so that the refusal below lists the schemas in a steady order.
    const QStringList present = session.column(
        QStringLiteral("SELECT nspname FROM pg_namespace WHERE nspname IN (?, ?, ?) ORDER BY 1"),
        {referenceSchemas[0], referenceSchemas[1], referenceSchemas[2]});
    if (!present.isEmpty() && !request.replace) {
        // The load drops these schemas first: a hospital's live tables are never dropped
        // by a mistyped database name.
        refuse(QStringLiteral("the database %1 already has the schemas %2; add --replace to drop "
                              "them and load the reference database afresh")
                   .arg(summary.where, present.join(QStringLiteral(", "))));
    }
    // Declared after session, so this handle is destroyed before the session removes its
    // connection; keep that order.
    QSqlDatabase db = session.db();
    loadPostgres(db, request.demo);
    // Counted from the server's catalogs after the load, in this fixed order with public last. A
    // new database normally has public already, so it is counted here but is no sign of an earlier
    // load.
    for (const QString& schema : referenceSchemas + QStringList{QStringLiteral("public")}) {
        ServerLoadSummary::Schema s;
        s.name = schema;
        s.tables = session
                       .column(QStringLiteral("SELECT count(*) FROM information_schema.tables "
                                              "WHERE table_schema = ?"),
                               {schema})
                       .value(0)
                       .toInt();
        // PostgreSQL keeps functions in pg_proc as well, so procedures created as functions are
        // counted.
        s.procedures = session
                           .column(QStringLiteral("SELECT count(*) FROM pg_proc p JOIN "
                                                  "pg_namespace n ON n.oid = p.pronamespace "
                                                  "WHERE n.nspname = ?"),
                                   {schema})
                           .value(0)
                           .toInt();
        summary.schemas << s;
    }
    summary.patients = request.demo != nullptr ? request.demo->patients : 0;
    return summary;
}

} // namespace tavorin
