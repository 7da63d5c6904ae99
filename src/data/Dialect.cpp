#include "data/Dialect.h"

#include "values/ComponentError.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QStringList>

namespace tavorin {

QString Dialect::canonicalDatabase(const QString& database) {
    static const QStringList known = {QStringLiteral("Billing"), QStringLiteral("Station"),
                                      QStringLiteral("Build_file")};
    if (database.isEmpty()) {
        return QString();
    }
    for (const QString& name : known) {
        if (name.compare(database, Qt::CaseInsensitive) == 0) {
            return name;
        }
    }
    throw ComponentError(ComponentError::Database,
                         QStringLiteral("Unknown database \"%1\": calls name Billing, Station, "
                                        "Build_file or the default database.")
                             .arg(database));
}

void Dialect::checkIdentifier(const QString& name, const QString& what) {
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!identifier.match(name).hasMatch()) {
        throw ComponentError(ComponentError::Database,
                             QStringLiteral("Invalid %1 name \"%2\".").arg(what, name));
    }
}

QString Dialect::postgresIdentifier(const QString& name) {
    QByteArray bytes = name.toLower().toUtf8();
    if (bytes.size() > 63) {
        bytes.truncate(63);
    }
    return QString::fromUtf8(bytes);
}

namespace {

QString placeholders(const QVariantList& params, Dialect::Flavor flavor) {
    QStringList marks;
    for (const QVariant& p : params) {
        // A PostgreSQL function is chosen by its argument types, and an integer sent as
        // int4 finds no smallint parameter; naming the type keeps the overload exact.
        if (flavor == Dialect::Flavor::PostgreSql) {
            switch (p.typeId()) {
            case QMetaType::Short:
            case QMetaType::UShort:
                marks << QStringLiteral("CAST(? AS smallint)");
                continue;
            case QMetaType::Int:
            case QMetaType::UInt:
                marks << QStringLiteral("CAST(? AS integer)");
                continue;
            default:
                break;
            }
        }
        marks << QStringLiteral("?");
    }
    return marks.join(QStringLiteral(", "));
}

} // namespace

QString Dialect::procedureCall(const Statement& statement, bool action) const {
    const QString database = canonicalDatabase(statement.database);
    checkIdentifier(statement.name, QStringLiteral("procedure"));
    switch (m_flavor) {
    case Flavor::SqlServer: {
        const QString name = database.isEmpty()
                                 ? statement.name
                                 : database + QStringLiteral(".dbo.") + statement.name;
        if (statement.params.isEmpty()) {
            return QStringLiteral("{CALL %1}").arg(name);
        }
        return QStringLiteral("{CALL %1(%2)}").arg(name, placeholders(statement.params, m_flavor));
    }
    case Flavor::PostgreSql: {
        const QString schema = database.isEmpty() ? QStringLiteral("public") : database.toLower();
        const QString name = schema + QLatin1Char('.') + postgresIdentifier(statement.name);
        const QString args = placeholders(statement.params, m_flavor);
        // Action procedures are functions returning void: a prepared statement can be a
        // SELECT but never a CALL.
        return action ? QStringLiteral("SELECT %1(%2)").arg(name, args)
                      : QStringLiteral("SELECT * FROM %1(%2)").arg(name, args);
    }
    case Flavor::Sqlite:
        break;
    }
    throw ComponentError(ComponentError::Database,
                         QStringLiteral("The embedded database runs %1 from its catalog.")
                             .arg(statement.displayName()));
}

QString Dialect::tableRead(Statement::Kind kind) const {
    switch (m_flavor) {
    case Flavor::Sqlite:
        switch (kind) {
        case Statement::Kind::DischargeNotices:
            return QStringLiteral(
                "SELECT NoticeDate FROM Station.tbNurseDischargeNotice WHERE IdNum = ?1");
        case Statement::Kind::ExecutivePackageSum:
            return QStringLiteral("SELECT COALESCE(SUM(amount), 0) AS Amount "
                                  "FROM Build_file.tbExecPackageCode WHERE PackageID = ?1");
        case Statement::Kind::ServerDate:
            return QStringLiteral(
                "SELECT tavorin_now() AS serverDate FROM Billing.tbbillsoareference");
        case Statement::Kind::Procedure:
            break;
        }
        break;
    case Flavor::PostgreSql:
        switch (kind) {
        case Statement::Kind::DischargeNotices:
            return QStringLiteral("SELECT noticedate AS \"NoticeDate\" "
                                  "FROM station.tbnursedischargenotice WHERE idnum = ?");
        case Statement::Kind::ExecutivePackageSum:
            return QStringLiteral("SELECT COALESCE(SUM(amount), 0) AS \"Amount\" "
                                  "FROM build_file.tbexecpackagecode WHERE packageid = ?");
        case Statement::Kind::ServerDate:
            return QStringLiteral("SELECT CAST(LOCALTIMESTAMP(0) AS timestamp) AS \"serverDate\" "
                                  "FROM billing.tbbillsoareference");
        case Statement::Kind::Procedure:
            break;
        }
        break;
    case Flavor::SqlServer:
        switch (kind) {
        case Statement::Kind::DischargeNotices:
            return QStringLiteral(
                "SELECT NoticeDate FROM Station..tbNurseDischargeNotice WHERE IdNum = ?");
        case Statement::Kind::ExecutivePackageSum:
            return QStringLiteral("SELECT ISNULL(SUM(amount), 0) AS Amount "
                                  "FROM Build_file..tbExecPackageCode WHERE PackageID = ?");
        case Statement::Kind::ServerDate:
            return QStringLiteral(
                "SELECT GETDATE() AS serverDate FROM billing..tbbillsoareference");
        case Statement::Kind::Procedure:
            break;
        }
        break;
    }
    throw ComponentError(ComponentError::Database,
                         QStringLiteral("A procedure call is no table read."));
}

Dialect::Probe Dialect::procedureProbe(const QString& database, const QString& name) const {
    const QString canonical = canonicalDatabase(database);
    checkIdentifier(name, QStringLiteral("procedure"));
    switch (m_flavor) {
    case Flavor::PostgreSql:
        // The name the server kept (folded, cut to 63 bytes), in the schema a call names.
        return {QStringLiteral("SELECT CAST(count(*) AS integer) FROM pg_catalog.pg_proc p "
                               "JOIN pg_catalog.pg_namespace n ON n.oid = p.pronamespace "
                               "WHERE n.nspname = ? AND p.proname = ?"),
                {canonical.isEmpty() ? QStringLiteral("public") : canonical.toLower(),
                 postgresIdentifier(name)}};
    case Flavor::SqlServer:
        return {QStringLiteral("SELECT CASE WHEN OBJECT_ID(?, 'P') IS NULL THEN 0 ELSE 1 END"),
                {canonical.isEmpty() ? QStringLiteral("dbo.") + name
                                     : canonical + QStringLiteral(".dbo.") + name}};
    case Flavor::Sqlite:
        break;
    }
    throw ComponentError(
        ComponentError::Database,
        QStringLiteral("The embedded database finds %1 in its catalog.")
            .arg(canonical.isEmpty() ? name : canonical + QStringLiteral("..") + name));
}

namespace {

[[noreturn]] void noLockCalls() {
    throw ComponentError(ComponentError::Database,
                         QStringLiteral("The embedded database locks through its lock file."));
}

} // namespace

QString Dialect::tryLockCall() const {
    switch (m_flavor) {
    case Flavor::PostgreSql:
        return QStringLiteral("SELECT CAST(pg_try_advisory_lock(CAST(? AS bigint)) AS integer)");
    case Flavor::SqlServer:
        // Owned by the session, so it outlives transactions and ends with the connection.
        return QStringLiteral(
            "SET NOCOUNT ON; DECLARE @result int; "
            "EXEC @result = sp_getapplock @Resource = ?, @LockMode = 'Exclusive', "
            "@LockOwner = 'Session', @LockTimeout = 0; "
            "SELECT CASE WHEN @result >= 0 THEN 1 ELSE 0 END AS taken");
    case Flavor::Sqlite:
        break;
    }
    noLockCalls();
}

QString Dialect::unlockCall() const {
    switch (m_flavor) {
    case Flavor::PostgreSql:
        return QStringLiteral("SELECT pg_advisory_unlock(CAST(? AS bigint))");
    case Flavor::SqlServer:
        return QStringLiteral("EXEC sp_releaseapplock @Resource = ?, @LockOwner = 'Session'");
    case Flavor::Sqlite:
        break;
    }
    noLockCalls();
}

QVariant Dialect::lockKey(const QString& name) const {
    // SQL Server compares lock names byte for byte, while its tables usually compare texts
    // without case or trailing blanks: two names its tables hold equal share one lock.
    QString keyed = name;
    if (m_flavor == Flavor::SqlServer) {
        keyed = keyed.toUpper();
        while (keyed.endsWith(QLatin1Char(' '))) {
            keyed.chop(1);
        }
    }
    const QByteArray digest = QCryptographicHash::hash(keyed.toUtf8(), QCryptographicHash::Sha256);
    if (m_flavor == Flavor::SqlServer) {
        return QStringLiteral("tavorin.") + QString::fromLatin1(digest.toHex());
    }
    quint64 key = 0;
    for (int i = 0; i < 8; ++i) {
        key = (key << 8) | quint8(digest[i]);
    }
    return QVariant::fromValue(qint64(key));
}

} // namespace tavorin
