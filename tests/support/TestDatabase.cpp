/*
 * Builds a throwaway billing database on the chosen backend, gives tests the texts to connect to
 * it, and runs their set-up and checking SQL outside the data layer. The constructor either fills
 * a temporary folder of embedded files or creates a database on the test server, or else records a
 * skip reason, which a test must look at before using a server backend. Helpers for single
 * statements go through withSession, which hides whether a file is opened for the call or the
 * long-lived administrative session is used. Failed set-up SQL throws, so a broken fixture cannot
 * pass for a result.
 */
#include "support/TestDatabase.h"

#include "data/ConnectionText.h"
#include "values/Values.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <atomic>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace tavorin::testing {

namespace {

// Numbers both the server databases and the short-lived embedded sessions, so the numbers of
// successive databases may have gaps; only uniqueness within the process matters.
std::atomic<int> counter{0};

const QStringList embeddedFiles = {u"Billing"_s, u"Station"_s, u"Build_file"_s, u"PatientData"_s};

[[noreturn]] void fail(const QString& what, const QSqlError& error) {
    throw std::runtime_error(u"%1: %2"_s.arg(what, error.text()).toStdString());
}

// The query comes back before its first row, so callers must call next() before reading a value.
QSqlQuery runOn(QSqlDatabase db, const QString& sql) {
    QSqlQuery q(db);
    if (!q.exec(sql)) {
        fail(u"test setup failed on \"%1\""_s.arg(sql), q.lastError());
    }
    return q;
}

// Doubles the quotes inside the text, so O'Neil becomes 'O''Neil'. Procedure steps are SQL
// themselves and often hold literals.
QString quoteLiteral(const QString& text) {
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), u"''"_s);
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// Build_file gives "SET search_path TO build_file, public". The setting lasts on the session until
// the next one replaces it.
QString searchPathOf(const QString& database) {
    return u"SET search_path TO %1, public"_s.arg(database.toLower());
}

// Cuts at every semicolon, even one inside a literal or a function body, so such SQL has to go
// through exec whole. Blank pieces are dropped: "A; B;" gives two statements.
QStringList statementsOf(const QString& sql) {
    QStringList statements;
    for (const QString& part : sql.split(QLatin1Char(';'))) {
        if (!part.trimmed().isEmpty()) {
            statements.append(part);
        }
    }
    return statements;
}

// Turns a date-time into text by the shared mask, so that one expected value serves both a server
// that returns date-times and SQLite, which has no such type.
QVariant plain(const QVariant& value) {
    if (value.typeId() == QMetaType::QDateTime) {
        return value.toDateTime().toString(DateTimeMask);
    }
    return value;
}

} // namespace

// A missing server, driver or connection sets the skip reason and returns early; a failure after
// the server has answered throws instead.
TestDatabase::TestDatabase(BackendKind backend, Contents contents) : m_backend(backend) {
    const int n = ++counter;
    if (backend == BackendKind::Sqlite) {
        m_dir = std::make_unique<QTemporaryDir>();
        if (!m_dir->isValid()) {
            throw std::runtime_error("cannot create a temporary folder");
        }
        m_databaseName = defaultDatabaseName();
        if (contents == Contents::Reference) {
            loadReference();
        }
        if (contents != Contents::Catalogs) {
            return;
        }
        // Made as the reference database makes its files: with the write-ahead log.
        for (const QString& name : embeddedFiles) {
            // SQLite keeps this mode in the file, so setting it on a session that closes at once
            // still holds for later connections. Opening that session is also what creates the
            // file.
            exec(name, u"PRAGMA journal_mode=WAL"_s);
            // The key refuses a second row for the same name and step, so a procedure has to be
            // removed before it is defined again.
            exec(name, u"CREATE TABLE _procedures (name TEXT NOT NULL, step "
                       u"INTEGER NOT NULL, sql TEXT NOT NULL, "
                       u"PRIMARY KEY (name, step))"_s);
        }
        return;
    }
    m_server = TestServer::fromEnvironment();
    if (!m_server) {
        m_skipReason = TestServer::missingReason();
        return;
    }
    // Only the ODBC backend needs this driver; the administrative session below uses QPSQL for
    // both server backends.
    if (backend == BackendKind::OdbcPostgres && m_server->odbcDriver.isEmpty()) {
        m_skipReason = u"no PostgreSQL ODBC driver registered with unixODBC"_s;
        return;
    }
    // Process 4711 with count 3 gives tavorin_test_4711_3, so test processes running side by side
    // on one server do not collide. It is all lower case because the SQL below uses it unquoted,
    // which PostgreSQL folds to lower case.
    m_databaseName = u"tavorin_test_%1_%2"_s.arg(QCoreApplication::applicationPid()).arg(n);
    // Set before the connection is added: the destructor takes an empty name to mean that there is
    // nothing to drop on a server.
    m_adminConnection = u"test-admin-%1"_s.arg(n);
    QSqlDatabase admin = QSqlDatabase::addDatabase(u"QPSQL"_s, m_adminConnection);
    if (!m_server->open(admin, u"postgres"_s)) {
        m_skipReason = u"the PostgreSQL server does not answer: "_s + admin.lastError().text();
        return;
    }
    runOn(admin, u"CREATE DATABASE %1"_s.arg(m_databaseName));
    runOn(admin, u"GRANT ALL ON DATABASE %1 TO PUBLIC"_s.arg(m_databaseName));
    // A PostgreSQL session belongs to one database for its whole life, so the connection is
    // reopened on the new one, keeping its host and login.
    admin.close();
    admin.setDatabaseName(m_databaseName);
    if (!admin.open()) {
        fail(u"test database"_s, admin.lastError());
    }
    if (contents == Contents::Catalogs) {
        for (const char* schema : {"billing", "station", "build_file"}) {
            runOn(admin, u"CREATE SCHEMA %1"_s.arg(schema));
            runOn(admin, u"GRANT ALL ON SCHEMA %1 TO PUBLIC"_s.arg(schema));
        }
    }
    runOn(admin, u"GRANT ALL ON SCHEMA public TO PUBLIC"_s);
    // Comes last because the loader works through the administrative session, which now points at
    // the new database.
    if (contents == Contents::Reference) {
        loadReference();
    }
}

TestDatabase::~TestDatabase() {
    if (m_adminConnection.isEmpty()) {
        return;
    }
    {
        // The inner block ends the handle and the query before removeDatabase, which needs the
        // connection to be out of use.
        QSqlDatabase admin = QSqlDatabase::database(m_adminConnection, false);
        if (admin.isOpen() || admin.isValid()) {
            admin.close();
            // PostgreSQL refuses to drop the database a session is connected to, so the session
            // moves to another one first.
            admin.setDatabaseName(u"postgres"_s);
            if (admin.open()) {
                QSqlQuery q(admin);
                // FORCE ends sessions a test left open, which would otherwise block the drop. The
                // result is not checked, since a destructor should not throw.
                q.exec(u"DROP DATABASE IF EXISTS %1 WITH (FORCE)"_s.arg(m_databaseName));
            }
            admin.close();
        }
    }
    QSqlDatabase::removeDatabase(m_adminConnection);
}

void TestDatabase::loadReference() {
    if (m_backend == BackendKind::Sqlite) {
        createEmptyDatabase(folder());
        return;
    }
    QSqlDatabase admin = adminDatabase();
    // Null options ask for the reference data alone; loadDemo passes the options of its hospital
    // instead.
    loadPostgres(admin, nullptr);
}

void TestDatabase::loadDemo(const GeneratorOptions& options) {
    if (m_backend == BackendKind::Sqlite) {
        createDemoDatabase(folder(), options);
        return;
    }
    QSqlDatabase admin = adminDatabase();
    loadPostgres(admin, &options);
}

QSqlDatabase TestDatabase::adminDatabase() const {
    return QSqlDatabase::database(m_adminConnection, false);
}

QString TestDatabase::folder() const {
    return m_dir ? m_dir->path() : QString();
}

QString TestDatabase::serverName() const {
    return serverNameThrough(m_backend);
}

// The server's host stands alone for ODBC, whose port goes into the connection text as a field of
// its own. The two server cases need m_server to be set.
QString TestDatabase::serverNameThrough(BackendKind driver) const {
    switch (driver) {
    case BackendKind::Sqlite:
        return u"sqlite:"_s + folder();
    case BackendKind::Postgres:
        return m_server->url();
    case BackendKind::OdbcPostgres:
        return m_server->host;
    }
    return QString();
}

QString TestDatabase::defaultDatabase() const {
    return m_databaseName;
}

QString TestDatabase::connectionText() const {
    if (m_backend == BackendKind::Sqlite) {
        return connectionText(u"sa"_s, QString());
    }
    return connectionText(m_server->user, m_server->password);
}

QString TestDatabase::connectionText(const QString& user, const QString& password) const {
    return connectionTextThrough(m_backend, user, password);
}

// Without a server the requested driver is ignored and the backend's own text is returned.
QString TestDatabase::connectionTextThrough(BackendKind driver) const {
    if (!m_server) {
        return connectionText();
    }
    return connectionTextThrough(driver, m_server->user, m_server->password);
}

QString TestDatabase::connectionTextThrough(BackendKind driver, const QString& user,
                                            const QString& password) const {
    using tavorin::ConnectionText;
    const QString driverName =
        driver == BackendKind::OdbcPostgres && m_server ? m_server->odbcDriver : u"SQL Server"_s;
    QString text = u"Driver={%1};Server=%2;"_s.arg(
        driverName, ConnectionText::quote(serverNameThrough(driver)));
    if (driver == BackendKind::OdbcPostgres) {
        text += u"Port=%1;"_s.arg(m_server->port);
    }
    // The three values are put in with one call to arg, in a single pass, so a password containing
    // %1 is not taken for a place marker.
    text += u"Database=%1;UID=%2;PWD=%3;"_s.arg(ConnectionText::quote(m_databaseName),
                                                ConnectionText::quote(user),
                                                ConnectionText::quote(password));
    return text;
}

// On the server the database name is ignored and the shared session stays open; on the embedded
// backend each call opens the named file and closes it again, so no session lingers on it.
template <typename Read> void TestDatabase::withSession(const QString& database, Read read) const {
    if (m_backend != BackendKind::Sqlite) {
        read(adminDatabase());
        return;
    }
    const QString name = u"test-sqlite-%1"_s.arg(++counter);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, name);
        db.setDatabaseName(QDir(folder()).filePath(database + u".sqlite"_s));
        if (!db.open()) {
            fail(u"test file %1"_s.arg(database), db.lastError());
        }
        read(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// Leaves the search path as it is, unlike row, so on the server the SQL should name its schemas. A
// NULL becomes an empty text.
QStringList TestDatabase::column(const QString& database, const QString& sql) const {
    QStringList values;
    withSession(database, [&](QSqlDatabase db) {
        QSqlQuery q = runOn(db, sql);
        while (q.next()) {
            values << q.value(0).toString();
        }
    });
    return values;
}

void TestDatabase::exec(const QString& database, const QString& sql) const {
    withSession(database, [&](QSqlDatabase db) { runOn(db, sql); });
}

// Steps are numbered from 1 in list order, so two steps get the rows 1 and 2. The server text is
// sent whole, which keeps the semicolons of a function body intact.
void TestDatabase::defineProcedure(const QString& database, const QString& name,
                                   const QStringList& sqliteSteps,
                                   const QString& postgresSql) const {
    if (m_backend == BackendKind::Sqlite) {
        for (int i = 0; i < sqliteSteps.size(); ++i) {
            exec(database, u"INSERT INTO _procedures (name, step, sql) VALUES (%1, %2, %3)"_s
                               .arg(quoteLiteral(name))
                               .arg(i + 1)
                               .arg(quoteLiteral(sqliteSteps[i])));
        }
        return;
    }
    exec(database, postgresSql);
}

void TestDatabase::dropProcedure(const QString& database, const QString& name) const {
    if (m_backend == BackendKind::Sqlite) {
        exec(database,
             u"DELETE FROM _procedures WHERE name = %1 COLLATE NOCASE"_s.arg(quoteLiteral(name)));
        return;
    }
    const QString schema = database.isEmpty() ? u"public"_s : database.toLower();
    // Without an argument list, PostgreSQL accepts this only while a single function has the name.
    // A missing function throws here, whereas the embedded delete then simply removes no rows.
    exec(database, u"DROP FUNCTION %1.%2"_s.arg(schema, name.toLower()));
}

void TestDatabase::run(const QString& database, const QString& sql) {
    if (m_backend == BackendKind::Sqlite) {
        runSqlScript(folder(), database, sql);
        return;
    }
    QSqlDatabase admin = adminDatabase();
    // Lets the statements use unqualified table names, as they do in the embedded files. Each
    // statement takes effect by itself, so those before a failing one remain.
    runOn(admin, searchPathOf(database));
    for (const QString& statement : statementsOf(sql)) {
        QSqlQuery query(admin);
        if (!query.exec(statement)) {
            fail(u"fixture statement \"%1\""_s.arg(statement.trimmed()), query.lastError());
        }
    }
}

void TestDatabase::load(const QString& fixturePath) {
    QFile file(fixturePath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        throw std::runtime_error("cannot read fixture " + fixturePath.toStdString());
    }
    const QString marker = u"-- database:"_s;
    QString database;
    QString statements;
    // Runs what has been gathered for the current database. Statements before the first marker
    // have no database and are dropped.
    const auto flush = [&] {
        if (!database.isEmpty() && !statements.trimmed().isEmpty()) {
            run(database, statements);
        }
        statements.clear();
    };
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        if (line.startsWith(marker)) {
            // The gathered statements belong to the previous database, so they must run before the
            // name changes. The marker is tested first because it is itself a comment line.
            flush();
            database = line.mid(marker.size()).trimmed();
        } else if (!line.trimmed().startsWith(QLatin1String("--"))) {
            // Leaving out whole comment lines also keeps a semicolon in a comment from splitting a
            // statement.
            statements += line + QLatin1Char('\n');
        }
    }
    // No marker follows the last section, so it is run here.
    flush();
}

void TestDatabase::replaceProcedure(const QString& database, const QString& name,
                                    const QString& sql) {
    if (m_backend != BackendKind::Sqlite) {
        throw std::logic_error("replaceProcedure works on the embedded catalog only");
    }
    // The delete goes first to free the key of step 1. It matches the name exactly, while
    // dropProcedure ignores case.
    run(database, u"DELETE FROM _procedures WHERE name = %1; "
                  u"INSERT INTO _procedures(name, step, sql) VALUES (%1, 1, %2)"_s.arg(
                      quoteLiteral(name), quoteLiteral(sql)));
}

// No row gives an empty list, which scalar turns into an invalid QVariant; a NULL column still
// takes its place in the list.
QVariantList TestDatabase::row(const QString& database, const QString& sql) const {
    QVariantList values;
    withSession(database, [&](QSqlDatabase db) {
        if (m_backend != BackendKind::Sqlite) {
            runOn(db, searchPathOf(database));
        }
        QSqlQuery query = runOn(db, sql);
        if (query.next()) {
            for (int i = 0; i < query.record().count(); ++i) {
                values.append(plain(query.value(i)));
            }
        }
    });
    return values;
}

QVariant TestDatabase::scalar(const QString& database, const QString& sql) const {
    const QVariantList values = row(database, sql);
    return values.isEmpty() ? QVariant() : values.first();
}

// The environment variable wins over the path compiled in, so a built test can run against a
// source tree that lies elsewhere.
QString sourcePath(const QString& relative) {
    QString root = qEnvironmentVariable("TAVORIN_SOURCE_DIR");
    if (root.isEmpty()) {
        root = QStringLiteral(TAVORIN_TEST_SOURCE_DIR);
    }
    return root + QLatin1Char('/') + relative;
}

} // namespace tavorin::testing

// The PostgreSQL ODBC driver keeps a few hundred bytes of a refused login for the life of
// the process; that is the driver's, not ours, and must not hide a leak of our own.
// LeakSanitizer looks the function up by this reserved name.
extern "C" const char* __lsan_default_suppressions() { // NOLINT(bugprone-reserved-identifier)
    return "leak:psqlodbcw.so\nleak:psqlodbca.so\n";
}
