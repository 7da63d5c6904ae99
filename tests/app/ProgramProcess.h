#pragma once

// The tavorin program started the way a user starts it, for the tests of what a run
// leaves on the disk when the disk fills up or the run is stopped.

#include "support/Backend.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>

namespace tavorin::apptest {

struct ProgramRun {
    int exitCode = -1; // -1 when the program did not exit by itself
    QString out;
    QString err;
};

// A program's argument list as a user types it: args("statement", connection, "--admission",
// number). A list among the parts (a connection's options, say) is spliced in, so that a
// command reads left to right the way its usage text does.
inline void appendArguments(QStringList& list, const char* word) {
    list.append(QString::fromUtf8(word));
}
inline void appendArguments(QStringList& list, const QString& word) {
    list.append(word);
}
inline void appendArguments(QStringList& list, const QStringList& words) {
    list.append(words);
}
template <typename... Parts> QStringList args(const Parts&... parts) {
    QStringList list;
    (appendArguments(list, parts), ...);
    return list;
}

// The lines of standard error that are the program's own (the windowing system may add
// notes of its own when the component loads).
inline QStringList ownLines(const QString& err) {
    QStringList lines;
    for (const QString& line : err.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line.startsWith(QLatin1String("tavorin"))) {
            lines << line;
        }
    }
    return lines;
}

inline void ensureApplication() {
    static int argc = 1;
    static char name[] = "app_tests";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance() == nullptr) {
        new QCoreApplication(argc, argv);
    }
}

// A started program with the settings every test run gets: its own registry, offscreen
// windows, a fixed clock and an embedded database that needs no password. `settings` are
// NAME=VALUE pairs added to that environment.
inline void startProgram(QProcess& process, const QStringList& arguments, const QString& registry,
                         const QStringList& settings = {}) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TAVORIN_REGISTRY"), registry);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("TAVORIN_CLOCK"), QStringLiteral("2026-12-22T10:00:00"));
    env.remove(QStringLiteral("TAVORIN_PASSWORD"));
    for (const QString& setting : settings) {
        env.insert(setting.section(QLatin1Char('='), 0, 0), setting.section(QLatin1Char('='), 1));
    }
    process.setProcessEnvironment(env);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(QStringLiteral(TAVORIN_PROGRAM), arguments);
}

// A file's bytes, empty when it cannot be read.
inline QByteArray readBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A file written whole with the given permissions (a key or password file is the owner's).
inline void writeBytes(const QString& path, const QByteArray& bytes, int mode = 0600) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();
    ::chmod(QFile::encodeName(path).constData(), static_cast<mode_t>(mode));
}

inline ProgramRun finishProgram(QProcess& process) {
    process.waitForFinished(240000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

inline ProgramRun runProgram(const QStringList& arguments, const QString& registry,
                             const QStringList& settings = {}) {
    QProcess process;
    startProgram(process, arguments, registry, settings);
    return finishProgram(process);
}

// The test PostgreSQL server that ./run test starts, when it did.
inline const std::optional<testing::TestServer>& testServer() {
    static const std::optional<testing::TestServer> server = testing::TestServer::fromEnvironment();
    return server;
}

// A test suite's scratch folder, with its own registry and an embedded database made by
// the program's init-db.
class ProgramSuite {
protected:
    static void makeScratch() {
        ensureApplication();
        scratch = new QTemporaryDir;
        ASSERT_TRUE(scratch->isValid());
    }
    static void makeDatabase(const QStringList& generatorOptions) {
        makeScratch();
        const ProgramRun made =
            run(QStringList{QStringLiteral("init-db"), database()} + generatorOptions);
        ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    }
    static void dropScratch() {
        delete scratch;
        scratch = nullptr;
    }
    static ProgramRun run(const QStringList& arguments) {
        return runProgram(arguments, registry(), settings);
    }
    // Loads the suite's hospital into a scratch database of its own on the test server with
    // the program's init-db, and logs every later run of the suite on to it. Nothing
    // happens when the run has no server: serverDatabase stays empty.
    static void makeServerDatabase(const QString& suite, const QStringList& generatorOptions) {
        if (!testServer()) {
            return;
        }
        serverDatabase =
            QStringLiteral("tavorin_%1_%2").arg(suite).arg(QCoreApplication::applicationPid());
        settings = testServer()->programLogin();
        const ProgramRun loaded =
            run(QStringList{QStringLiteral("init-db"), QStringLiteral("--postgresql"),
                            testServer()->urlWithUser(), QStringLiteral("--database"),
                            serverDatabase, QStringLiteral("--create")} +
                generatorOptions);
        ASSERT_EQ(loaded.exitCode, 0) << loaded.err.toStdString();
    }
    static void dropServerDatabase() {
        if (!serverDatabase.isEmpty()) {
            testServer()->dropDatabase(serverDatabase);
            serverDatabase.clear();
        }
        settings.clear();
    }
    // The options that point a run at the suite's database on one backend.
    static QStringList connection(testing::BackendKind backend) {
        if (backend == testing::BackendKind::Postgres) {
            return {QStringLiteral("--server"), testServer()->urlWithUser(),
                    QStringLiteral("--database"), serverDatabase};
        }
        return {QStringLiteral("--server"), QStringLiteral("sqlite:") + database(),
                QStringLiteral("--database"), QStringLiteral("PatientData")};
    }
    static QString registry() { return scratch->filePath(QStringLiteral("registry.ini")); }
    static QString database() { return scratch->filePath(QStringLiteral("db")); }

    inline static QTemporaryDir* scratch = nullptr;
    // What every run of the suite gets in its environment (NAME=VALUE).
    inline static QStringList settings;
    // The suite's database on the test server; empty when there is none.
    inline static QString serverDatabase;
};

// A copy of the embedded database in `from` without the named procedures of one of its
// files, as a hospital's database that never had them: each in turn is an extension that
// a feature must find missing before it changes anything.
inline void copyDatabaseWithout(const QString& from, const QString& to, const QString& database,
                                const QStringList& procedures) {
    for (const QString& name : QDir(from).entryList(QDir::Files)) {
        ASSERT_TRUE(QFile::copy(QDir(from).filePath(name), QDir(to).filePath(name)))
            << name.toStdString();
    }
    const QString connection = QStringLiteral("without-") + procedures.join(QLatin1Char('-'));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(QDir(to).filePath(database + QStringLiteral(".sqlite")));
        ASSERT_TRUE(db.open());
        for (const QString& procedure : procedures) {
            QSqlQuery query(db);
            ASSERT_TRUE(query.prepare(
                QStringLiteral("DELETE FROM _procedures WHERE name = ? COLLATE NOCASE")));
            query.addBindValue(procedure);
            ASSERT_TRUE(query.exec());
            ASSERT_GT(query.numRowsAffected(), 0) << procedure.toStdString();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
}

// The hidden staging folders left in a folder.
inline QStringList stagingFolders(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral(".tavorin-*")},
                                  QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace tavorin::apptest
