/*
 * Makes a throwaway database for a test and gives administrative access to it that bypasses the
 * data layer. For SQLite that is a temporary folder in which each statement opens its file anew.
 * For both PostgreSQL kinds it is a new database, reached through one named connection that the
 * constructor opens and the destructor uses to drop it. A server that is not configured or does
 * not answer leaves a skip reason, which callers must check before anything else, while SQL that
 * fails during setup throws.
 */
#include "TestDatabase.h"

#include "data/ConnectionText.h"

#include <QCoreApplication>
#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <atomic>
#include <stdexcept>

namespace tavorin::datatest {

namespace {

// Shared by the constructor, column and exec, so that connection names never repeat within the
// process.
std::atomic<int> counter{0};

const QStringList embeddedFiles = {QStringLiteral("Billing"), QStringLiteral("Station"),
                                   QStringLiteral("Build_file"), QStringLiteral("PatientData")};

[[noreturn]] void fail(const QString& what, const QSqlError& error) {
    throw std::runtime_error(QStringLiteral("%1: %2").arg(what, error.text()).toStdString());
}

// QSqlDatabase is a handle, so passing it by value still works on the caller's connection.
void run(QSqlDatabase db, const QString& sql) {
    QSqlQuery q(db);
    if (!q.exec(sql)) {
        fail(QStringLiteral("test setup failed on \"%1\"").arg(sql), q.lastError());
    }
}

// Doubles single quotes and adds the outer ones: O'Brien becomes 'O''Brien'.
QString quoteLiteral(const QString& text) {
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

} // namespace

std::string backendName(BackendKind kind) {
    switch (kind) {
    case BackendKind::Sqlite:
        return "Sqlite";
    case BackendKind::Postgres:
        return "PostgresQPSQL";
    case BackendKind::OdbcPostgres:
        return "PostgresODBC";
    }
    return "unknown";
}

// Host, port and user are required, the rest may stay empty. An unset or non-numeric port reads as
// 0 and so counts as missing.
std::optional<ServerSettings> ServerSettings::fromEnvironment() {
    ServerSettings s;
    s.host = qEnvironmentVariable("TAVORIN_TEST_PG_HOST");
    s.port = qEnvironmentVariableIntValue("TAVORIN_TEST_PG_PORT");
    s.socketDir = qEnvironmentVariable("TAVORIN_TEST_PG_SOCKET");
    s.user = qEnvironmentVariable("TAVORIN_TEST_PG_USER");
    s.password = qEnvironmentVariable("TAVORIN_TEST_PG_PASSWORD");
    s.oddUser = qEnvironmentVariable("TAVORIN_TEST_PG_ODD_USER");
    s.oddPassword = qEnvironmentVariable("TAVORIN_TEST_PG_ODD_PASSWORD");
    s.odbcDriver = qEnvironmentVariable("TAVORIN_TEST_ODBC_DRIVER");
    if (s.host.isEmpty() || s.port == 0 || s.user.isEmpty()) {
        return std::nullopt;
    }
    return s;
}

TestDatabase::TestDatabase(BackendKind kind, bool bare) : m_kind(kind) {
    const int n = ++counter;
    if (kind == BackendKind::Sqlite) {
        m_dir = std::make_unique<QTemporaryDir>();
        m_databaseName = QStringLiteral("PatientData");
        // Made as the reference database makes its files: with the write-ahead log.
        for (const QString& name : bare ? QStringList() : embeddedFiles) {
            // SQLite stores this mode in the file, so it also holds for connections opened later.
            exec(name, QStringLiteral("PRAGMA journal_mode=WAL"));
            exec(name, QStringLiteral("CREATE TABLE _procedures (name TEXT NOT NULL, step "
                                      "INTEGER NOT NULL, sql TEXT NOT NULL, "
                                      "PRIMARY KEY (name, step))"));
        }
        return;
    }
    m_server = ServerSettings::fromEnvironment();
    if (!m_server) {
        m_skipReason = QStringLiteral("no PostgreSQL server configured: run "
                                      "tests/support/postgres.sh start DIR and source DIR/env");
        return;
    }
    if (kind == BackendKind::OdbcPostgres && m_server->odbcDriver.isEmpty()) {
        m_skipReason = QStringLiteral("no PostgreSQL ODBC driver registered with unixODBC");
        return;
    }
    // Process id and counter together keep parallel test runs apart: the first object of process
    // 4711 gets tavorin_data_4711_1.
    m_databaseName =
        QStringLiteral("tavorin_data_%1_%2").arg(QCoreApplication::applicationPid()).arg(n);
    m_adminConnection = QStringLiteral("test-admin-%1").arg(n);
    {
        // Only this handle ends with the block. The named connection stays registered and open for
        // exec, column and the destructor.
        QSqlDatabase admin = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_adminConnection);
        admin.setHostName(m_server->host);
        admin.setPort(m_server->port);
        admin.setUserName(m_server->user);
        admin.setPassword(m_server->password);
        // The new database does not exist yet, so the session starts in the server's standard one.
        admin.setDatabaseName(QStringLiteral("postgres"));
        if (!admin.open()) {
            m_skipReason = QStringLiteral("the PostgreSQL server does not answer: ") +
                           admin.lastError().text();
            return;
        }
        run(admin, QStringLiteral("CREATE DATABASE %1").arg(m_databaseName));
        // The grants here and below let logins other than the administrative one work in the
        // database.
        run(admin, QStringLiteral("GRANT ALL ON DATABASE %1 TO PUBLIC").arg(m_databaseName));
        admin.close();
        // A PostgreSQL session is bound to one database, so moving into the new one takes a close
        // and a second open.
        admin.setDatabaseName(m_databaseName);
        if (!admin.open()) {
            fail(QStringLiteral("test database"), admin.lastError());
        }
        const QStringList schemas =
            bare ? QStringList() : QStringList{"billing", "station", "build_file"};
        for (const QString& schema : schemas) {
            run(admin, QStringLiteral("CREATE SCHEMA %1").arg(schema));
            run(admin, QStringLiteral("GRANT ALL ON SCHEMA %1 TO PUBLIC").arg(schema));
        }
        run(admin, QStringLiteral("GRANT ALL ON SCHEMA public TO PUBLIC"));
    }
}

TestDatabase::~TestDatabase() {
    // An empty name means SQLite or a skip before any connection was made. The temporary folder
    // removes itself.
    if (m_adminConnection.isEmpty()) {
        return;
    }
    {
        QSqlDatabase admin = QSqlDatabase::database(m_adminConnection, false);
        if (admin.isOpen() || admin.isValid()) {
            admin.close();
            // A session cannot drop the database it is connected to, so it goes back to the
            // standard one first.
            admin.setDatabaseName(QStringLiteral("postgres"));
            if (admin.open()) {
                QSqlQuery q(admin);
                // FORCE ends sessions that a test left open, which would otherwise block the drop.
                q.exec(
                    QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_databaseName));
            }
            admin.close();
        }
    }
    // Has to come after the block above, since Qt wants no handle or query left when a connection
    // is removed.
    QSqlDatabase::removeDatabase(m_adminConnection);
}

QSqlDatabase TestDatabase::adminDatabase() const {
    return QSqlDatabase::database(m_adminConnection, false);
}

QString TestDatabase::folder() const {
    return m_dir ? m_dir->path() : QString();
}

QString TestDatabase::serverName() const {
    switch (m_kind) {
    case BackendKind::Sqlite:
        return QStringLiteral("sqlite:") + folder();
    case BackendKind::Postgres:
        return QStringLiteral("postgresql://%1:%2").arg(m_server->host).arg(m_server->port);
    case BackendKind::OdbcPostgres:
        // The bare host only; connectionText adds the port as a separate key.
        return m_server->host;
    }
    return QString();
}

QString TestDatabase::defaultDatabase() const {
    return m_databaseName;
}

QString TestDatabase::connectionText() const {
    if (m_kind == BackendKind::Sqlite) {
        return connectionText(QStringLiteral("sa"), QString());
    }
    // Needs the server settings, so it may be called only when there is no skip reason.
    return connectionText(m_server->user, m_server->password);
}

QString TestDatabase::connectionText(const QString& user, const QString& password) const {
    using data::ConnectionText;
    const QString driver = m_kind == BackendKind::OdbcPostgres && m_server
                               ? m_server->odbcDriver
                               : QStringLiteral("SQL Server");
    QString text =
        QStringLiteral("Driver={%1};Server=%2;").arg(driver, ConnectionText::quote(serverName()));
    if (m_kind == BackendKind::OdbcPostgres) {
        text += QStringLiteral("Port=%1;").arg(m_server->port);
    }
    // Quoting keeps a password with ';' or braces in one piece. All three values go in through one
    // arg call, so a %1 inside a value is not taken for a placeholder.
    text += QStringLiteral("Database=%1;UID=%2;PWD=%3;")
                .arg(ConnectionText::quote(m_databaseName), ConnectionText::quote(user),
                     ConnectionText::quote(password));
    return text;
}

// On the server the database argument is ignored and the SQL has to name its schema. A null comes
// back as an empty text, so the two cannot be told apart here.
QStringList TestDatabase::column(const QString& database, const QString& sql) const {
    QStringList values;
    auto read = [&](QSqlDatabase db) {
        QSqlQuery q(db);
        if (!q.exec(sql)) {
            fail(QStringLiteral("test query failed on \"%1\"").arg(sql), q.lastError());
        }
        while (q.next()) {
            values << q.value(0).toString();
        }
    };
    if (m_kind != BackendKind::Sqlite) {
        read(adminDatabase());
        return values;
    }
    // The block below ends the handle before removeDatabase is called.
    const QString name = QStringLiteral("test-sqlite-%1").arg(++counter);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(QDir(folder()).filePath(database + QStringLiteral(".sqlite")));
        if (!db.open()) {
            fail(QStringLiteral("test file"), db.lastError());
        }
        read(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return values;
}

void TestDatabase::exec(const QString& database, const QString& sql) const {
    if (m_kind == BackendKind::Sqlite) {
        const QString name = QStringLiteral("test-sqlite-%1").arg(++counter);
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(QDir(folder()).filePath(database + QStringLiteral(".sqlite")));
            if (!db.open()) {
                fail(QStringLiteral("test file"), db.lastError());
            }
            run(db, sql);
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        return;
    }
    run(QSqlDatabase::database(m_adminConnection), sql);
}

// Steps are numbered from 1 in list order, and a second definition under the same name breaks the
// primary key and throws. The catalog table is missing in a bare database. On the server the name
// is not used, as the SQL carries its own.
void TestDatabase::defineProcedure(const QString& database, const QString& name,
                                   const QStringList& sqliteSteps,
                                   const QString& postgresSql) const {
    if (m_kind == BackendKind::Sqlite) {
        for (int i = 0; i < sqliteSteps.size(); ++i) {
            exec(database,
                 QStringLiteral("INSERT INTO _procedures (name, step, sql) VALUES (%1, %2, %3)")
                     .arg(quoteLiteral(name))
                     .arg(i + 1)
                     .arg(quoteLiteral(sqliteSteps[i])));
        }
        return;
    }
    exec(database, postgresSql);
}

} // namespace tavorin::datatest

// The PostgreSQL ODBC driver keeps a few hundred bytes of a refused login for the life of
// the process; that is the driver's, not ours, and must not hide a leak of our own.
extern "C" const char* __lsan_default_suppressions() {
    // LeakSanitizer finds this hook by its exact C name and matches each pattern against the
    // frames of a leak.
    return "leak:psqlodbcw.so\nleak:psqlodbca.so\n";
}
