/*
 * Creates a billing database for one test, opens the component's shared connection on it and
 * removes it afterwards. The embedded backend lives in a temporary folder, while the other two
 * create a database of their own on a PostgreSQL server through a separate admin connection. The
 * constructor ends in one of three ways: connected, with a skip reason when the server or its
 * settings are unavailable, or with an exception when a later step fails. A caller must look at
 * the skip reason before using the other methods. Fixture statements and check queries run beside
 * the shared connection, so they do not change the state under test.
 */
#include "patient/FixtureDatabase.h"

#include "billingdb/BillingDatabase.h"
#include "context/StatementContext.h"
#include "data/Connection.h"
#include "data/ConnectionText.h"
#include "data/Recordset.h"
#include "values/Values.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>
#include <atomic>
#include <stdexcept>

namespace tavorin::testing {

namespace {

// Together with the process id this keeps database names apart when several test processes share
// one server: the second fixture of process 4711 gets tavorin_fixture_4711_2.
std::atomic<int> fixtureCount{0};

// Turns a Qt SQL error into an exception. It never returns, so the code after a call may rely on
// the statement having succeeded.
[[noreturn]] void fail(const QString& what, const QSqlError& error) {
    throw std::runtime_error(QStringLiteral("%1: %2").arg(what, error.text()).toStdString());
}

// On PostgreSQL each billing database is a schema of the one fixture database, named in lower
// case: "Build_file" becomes build_file.
QString schemaOf(const QString& database) {
    return database.toLower();
}

// Splits at every semicolon, also one inside a quoted text, so SQL meant for PostgreSQL must keep
// semicolons out of its literals. The blank piece after a final semicolon is dropped.
QStringList statementsOf(const QString& sql) {
    QStringList statements;
    for (const QString& part : sql.split(QLatin1Char(';'))) {
        if (!part.trimmed().isEmpty()) {
            statements.append(part);
        }
    }
    return statements;
}

// Date-times become text in one fixed format, so a test can compare the same string on each
// backend. Other values pass through unchanged.
QVariant plain(const QVariant& value) {
    if (value.typeId() == QMetaType::QDateTime) {
        return value.toDateTime().toString(DateTimeMask);
    }
    return value;
}

} // namespace

// GoogleTest finds this function by argument-dependent lookup, so it has to stay in the namespace
// of the enum. Without it a failing parameter would be printed as raw bytes or a number.
void PrintTo(FixtureBackend backend, std::ostream* os) {
    switch (backend) {
    case FixtureBackend::Sqlite:
        *os << "Sqlite";
        break;
    case FixtureBackend::Postgres:
        *os << "Postgres";
        break;
    case FixtureBackend::OdbcPostgres:
        *os << "PostgresOdbc";
        break;
    }
}

FixtureDatabase::FixtureDatabase(FixtureBackend backend) : m_backend(backend) {
    if (backend == FixtureBackend::Sqlite) {
        m_dir = std::make_unique<QTemporaryDir>();
        if (!m_dir->isValid()) {
            throw std::runtime_error("cannot create a temporary folder");
        }
        billingdb::createEmptyDatabase(m_dir->path());
        connect(
            QStringLiteral("Driver={SQL Server};Server=sqlite:%1;UID=sa;PWD=;").arg(m_dir->path()),
            billingdb::defaultDatabaseName());
        // Only the embedded backend fills in the logon fields; the server backends leave them as
        // they were.
        context().LogonServer = QStringLiteral("sqlite:") + m_dir->path();
        context().LogonDatabase = billingdb::defaultDatabaseName();
        context().LogonPassword = QString();
        return;
    }

    const QString host = qEnvironmentVariable("TAVORIN_TEST_PG_HOST");
    const int port = qEnvironmentVariableIntValue("TAVORIN_TEST_PG_PORT");
    const QString user = qEnvironmentVariable("TAVORIN_TEST_PG_USER");
    const QString password = qEnvironmentVariable("TAVORIN_TEST_PG_PASSWORD");
    const QString odbcDriver = qEnvironmentVariable("TAVORIN_TEST_ODBC_DRIVER");
    // The port reads as 0 when its variable is unset or not a number. The password may be empty
    // and is not checked.
    if (host.isEmpty() || port == 0 || user.isEmpty()) {
        m_skipReason = QStringLiteral("no PostgreSQL server configured: run "
                                      "tests/support/postgres.sh start DIR and source DIR/env");
        return;
    }
    if (backend == FixtureBackend::OdbcPostgres && odbcDriver.isEmpty()) {
        m_skipReason = QStringLiteral("no PostgreSQL ODBC driver registered with unixODBC");
        return;
    }
    const int n = ++fixtureCount;
    m_serverDatabase =
        QStringLiteral("tavorin_fixture_%1_%2").arg(QCoreApplication::applicationPid()).arg(n);
    // Qt registers connections by name for the whole process, and adding a name again replaces the
    // earlier connection, so each fixture needs its own.
    m_adminConnection = QStringLiteral("fixture-admin-%1").arg(n);
    QSqlDatabase admin = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_adminConnection);
    admin.setHostName(host);
    admin.setPort(port);
    admin.setUserName(user);
    admin.setPassword(password);
    // The fixture database does not exist yet, so the first connection goes to the server's
    // maintenance database.
    admin.setDatabaseName(QStringLiteral("postgres"));
    // The last condition that leads to a skip. From here on the server is known to work, and a
    // failure throws.
    if (!admin.open()) {
        m_skipReason =
            QStringLiteral("the PostgreSQL server does not answer: ") + admin.lastError().text();
        return;
    }
    QSqlQuery create(admin);
    if (!create.exec(QStringLiteral("CREATE DATABASE %1").arg(m_serverDatabase))) {
        fail(QStringLiteral("creating the fixture database"), create.lastError());
    }
    // A PostgreSQL session belongs to one database, so changing over means closing and opening
    // again. The admin connection then stays on the fixture database for run() and row().
    admin.close();
    admin.setDatabaseName(m_serverDatabase);
    if (!admin.open()) {
        fail(QStringLiteral("opening the fixture database"), admin.lastError());
    }
    billingdb::loadPostgres(admin, nullptr);
    using data::ConnectionText;
    if (backend == FixtureBackend::OdbcPostgres) {
        // The last call fills all remaining placeholders in one pass, so a user name or password
        // that contains something like "%5" is not expanded again.
        connect(QStringLiteral("Driver={%1};Server=%2;Port=%3;Database=%4;UID=%5;PWD=%6;")
                    .arg(odbcDriver, host)
                    .arg(port)
                    .arg(m_serverDatabase, ConnectionText::quote(user),
                         ConnectionText::quote(password)),
                m_serverDatabase);
        return;
    }
    connect(
        QStringLiteral("Driver={SQL Server};Server=%1;Database=%2;UID=%3;PWD=%4;")
            .arg(ConnectionText::quote(QStringLiteral("postgresql://%1:%2").arg(host).arg(port)),
                 m_serverDatabase, ConnectionText::quote(user), ConnectionText::quote(password)),
        m_serverDatabase);
}

void FixtureDatabase::connect(const QString& connectionText, const QString& defaultDatabase) {
    StatementContext& ctx = context();
    // Drops whatever an earlier fixture or test left open, so the settings below apply to a new
    // connection.
    ctx.releaseConnection();
    data::Connection& connection = ctx.sharedConnection();
    connection.open(connectionText);
    connection.setCommandTimeout(120);
    connection.setDefaultDatabase(defaultDatabase);
    ctx.sharedRecordset().setCursorLocation(data::CursorLocation::Client);
}

FixtureDatabase::~FixtureDatabase() {
    // The component must let go of the database before it is dropped or its folder is deleted.
    context().releaseConnection();
    // Empty for the embedded backend and for fixtures skipped before the server was contacted. The
    // temporary folder is removed by m_dir itself.
    if (m_adminConnection.isEmpty()) {
        return;
    }
    {
        // The block ends the lifetime of the connection and query handles before removeDatabase(),
        // which must not be called while handles are in use. Passing false fetches the connection
        // without opening it.
        QSqlDatabase admin = QSqlDatabase::database(m_adminConnection, false);
        admin.close();
        // PostgreSQL refuses to drop the database a session is connected to, so the admin
        // connection moves away first.
        admin.setDatabaseName(QStringLiteral("postgres"));
        if (admin.open()) {
            QSqlQuery drop(admin);
            // The result is not checked, so a failed drop does not throw from the destructor.
            // FORCE ends sessions that are still connected.
            drop.exec(
                QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_serverDatabase));
        }
        admin.close();
    }
    QSqlDatabase::removeDatabase(m_adminConnection);
}

void FixtureDatabase::run(const QString& database, const QString& sql) {
    if (m_backend == FixtureBackend::Sqlite) {
        billingdb::runSqlScript(m_dir->path(), database, sql);
        return;
    }
    QSqlDatabase admin = QSqlDatabase::database(m_adminConnection, false);
    QSqlQuery query(admin);
    // The search path stays with the session, and an earlier call may have chosen another schema,
    // so it is set on each run.
    if (!query.exec(QStringLiteral("SET search_path TO %1, public").arg(schemaOf(database)))) {
        fail(QStringLiteral("search path"), query.lastError());
    }
    // One statement at a time, so the error can quote the one that failed. No transaction is
    // opened here, so the statements before it stay in effect.
    for (const QString& statement : statementsOf(sql)) {
        if (!query.exec(statement)) {
            fail(QStringLiteral("fixture statement \"%1\"").arg(statement.trimmed()),
                 query.lastError());
        }
    }
}

void FixtureDatabase::load(const QString& fixturePath) {
    QFile file(fixturePath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        throw std::runtime_error("cannot read fixture " + fixturePath.toStdString());
    }
    const QString marker = QStringLiteral("-- database:");
    QString database;
    QString statements;
    // Runs what has been collected for the current database. Statements that come before the first
    // marker have no database and are discarded.
    const auto flush = [&] {
        if (!database.isEmpty() && !statements.trimmed().isEmpty()) {
            run(database, statements);
        }
        statements.clear();
    };
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        // The marker must start in the first column; an indented one counts as an ordinary
        // comment. The flush comes before the new name is stored, otherwise the collected
        // statements would run in the wrong database.
        if (line.startsWith(marker)) {
            flush();
            database = line.mid(marker.size()).trimmed();
        } else if (!line.trimmed().startsWith(QLatin1String("--"))) {
            statements += line + QLatin1Char('\n');
        }
    }
    // The last section has no marker after it to trigger its run.
    flush();
}

void FixtureDatabase::replaceProcedure(const QString& database, const QString& name,
                                       const QString& sql) {
    if (m_backend != FixtureBackend::Sqlite) {
        throw std::logic_error("replaceProcedure works on the embedded catalog only");
    }
    // The SQL is stored inside a quoted literal, so each single quote in it is doubled.
    QString quoted = sql;
    quoted.replace(QLatin1Char('\''), QLatin1String("''"));
    // Deleting by name removes all steps of the procedure, so the single step inserted here is the
    // only one left.
    run(database, QStringLiteral("DELETE FROM _procedures WHERE name = '%1'; "
                                 "INSERT INTO _procedures(name, step, sql) VALUES ('%1', 1, '%2')")
                      .arg(name, quoted));
}

QVariantList FixtureDatabase::row(const QString& database, const QString& sql) const {
    QVariantList values;
    const auto read = [&](QSqlDatabase db, const QString& searchPath) {
        QSqlQuery query(db);
        if (!searchPath.isEmpty() && !query.exec(searchPath)) {
            fail(QStringLiteral("search path"), query.lastError());
        }
        if (!query.exec(sql)) {
            fail(QStringLiteral("query \"%1\"").arg(sql), query.lastError());
        }
        // Without a row the list stays empty, which a caller can tell from a row of nulls.
        if (query.next()) {
            for (int i = 0; i < query.record().count(); ++i) {
                values.append(plain(query.value(i)));
            }
        }
    };
    if (m_backend != FixtureBackend::Sqlite) {
        read(QSqlDatabase::database(m_adminConnection, false),
             QStringLiteral("SET search_path TO %1, public").arg(schemaOf(database)));
        return values;
    }
    // A random name cannot clash with a connection the component has registered. The block below
    // drops the handle before the name is removed.
    const QString name = QUuid::createUuid().toString();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(m_dir->path() + QLatin1Char('/') + database + QStringLiteral(".sqlite"));
        if (!db.open()) {
            fail(QStringLiteral("opening %1").arg(database), db.lastError());
        }
        read(db, QString());
    }
    QSqlDatabase::removeDatabase(name);
    return values;
}

QVariant FixtureDatabase::scalar(const QString& database, const QString& sql) const {
    const QVariantList values = row(database, sql);
    // No row gives an invalid QVariant and not an exception.
    return values.isEmpty() ? QVariant() : values.first();
}

QString sourcePath(const QString& relative) {
    // The environment variable wins over the path compiled in, so a built test can be pointed at
    // another source tree.
    QString root = qEnvironmentVariable("TAVORIN_SOURCE_DIR");
#ifdef TAVORIN_TEST_SOURCE_DIR
    if (root.isEmpty()) {
        root = QStringLiteral(TAVORIN_TEST_SOURCE_DIR);
    }
#endif
    return root + QLatin1Char('/') + relative;
}

} // namespace tavorin::testing
