#include "patient/FixtureDatabase.h"

#include "billingdb/BillingDatabase.h"
#include "component/StatementContext.h"
#include "data/Connection.h"
#include "data/Recordset.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <stdexcept>

namespace tavorin::testing {

FixtureDatabase::FixtureDatabase() {
    if (!m_dir.isValid()) {
        throw std::runtime_error("cannot create a temporary folder");
    }
    billingdb::createEmptyDatabase(m_dir.path());
    StatementContext& ctx = context();
    ctx.releaseConnection();
    data::Connection& connection = ctx.sharedConnection();
    connection.open(
        QStringLiteral("Driver={SQL Server};Server=sqlite:%1;UID=sa;PWD=;").arg(m_dir.path()));
    connection.setCommandTimeout(120);
    connection.setDefaultDatabase(billingdb::defaultDatabaseName());
    ctx.sharedRecordset().setCursorLocation(data::CursorLocation::Client);
    ctx.LogonServer = QStringLiteral("sqlite:") + m_dir.path();
    ctx.LogonDatabase = billingdb::defaultDatabaseName();
    ctx.LogonPassword = QString();
}

FixtureDatabase::~FixtureDatabase() {
    context().releaseConnection();
}

void FixtureDatabase::run(const QString& database, const QString& sql) {
    billingdb::runSqlScript(m_dir.path(), database, sql);
}

void FixtureDatabase::load(const QString& fixturePath) {
    QFile file(fixturePath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        throw std::runtime_error("cannot read fixture " + fixturePath.toStdString());
    }
    const QString marker = QStringLiteral("-- database:");
    QString database;
    QString statements;
    const auto flush = [&] {
        if (!database.isEmpty() && !statements.trimmed().isEmpty()) {
            run(database, statements);
        }
        statements.clear();
    };
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        if (line.startsWith(marker)) {
            flush();
            database = line.mid(marker.size()).trimmed();
        } else if (!line.trimmed().startsWith(QLatin1String("--"))) {
            statements += line + QLatin1Char('\n');
        }
    }
    flush();
}

void FixtureDatabase::replaceProcedure(const QString& database, const QString& name,
                                       const QString& sql) {
    QString quoted = sql;
    quoted.replace(QLatin1Char('\''), QLatin1String("''"));
    run(database, QStringLiteral("DELETE FROM _procedures WHERE name = '%1'; "
                                 "INSERT INTO _procedures(name, step, sql) VALUES ('%1', 1, '%2')")
                      .arg(name, quoted));
}

QVariant FixtureDatabase::scalar(const QString& database, const QString& sql) const {
    const QString name = QUuid::createUuid().toString();
    QVariant value;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(m_dir.path() + QLatin1Char('/') + database + QStringLiteral(".sqlite"));
        if (!db.open()) {
            throw std::runtime_error(db.lastError().text().toStdString());
        }
        QSqlQuery query(db);
        if (!query.exec(sql)) {
            throw std::runtime_error(query.lastError().text().toStdString());
        }
        if (query.next()) {
            value = query.value(0);
        }
    }
    QSqlDatabase::removeDatabase(name);
    return value;
}

QString sourcePath(const QString& relative) {
    QString root = qEnvironmentVariable("TAVORIN_SOURCE_DIR");
#ifdef TAVORIN_TEST_SOURCE_DIR
    if (root.isEmpty()) {
        root = QStringLiteral(TAVORIN_TEST_SOURCE_DIR);
    }
#endif
    return root + QLatin1Char('/') + relative;
}

} // namespace tavorin::testing
