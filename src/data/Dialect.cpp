#include "data/Dialect.h"

#include "values/ComponentError.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace tavorin {

QString Dialect::canonicalDatabase(const QString& database) {
    static const QStringList known = {u"Billing"_s, u"Station"_s, u"Build_file"_s};
    if (database.isEmpty()) {
        return QString();
    }
    for (const QString& name : known) {
        if (name.compare(database, Qt::CaseInsensitive) == 0) {
            return name;
        }
    }
    throw ComponentError(ComponentError::Database,
                         u"Unknown database \"%1\": calls name Billing, Station, "
                         u"Build_file or the default database."_s.arg(database));
}

void Dialect::checkIdentifier(const QString& name, const QString& what) {
    static const QRegularExpression identifier(u"^[A-Za-z_][A-Za-z0-9_]*$"_s);
    if (!identifier.match(name).hasMatch()) {
        throw ComponentError(ComponentError::Database,
                             u"Invalid %1 name \"%2\"."_s.arg(what, name));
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
                marks << u"CAST(? AS smallint)"_s;
                continue;
            case QMetaType::Int:
            case QMetaType::UInt:
                marks << u"CAST(? AS integer)"_s;
                continue;
            default:
                break;
            }
        }
        marks << u"?"_s;
    }
    return marks.join(u", "_s);
}

} // namespace

QString Dialect::procedureCall(const Statement& statement, bool action) const {
    const QString database = canonicalDatabase(statement.database);
    checkIdentifier(statement.name, u"procedure"_s);
    switch (m_flavor) {
    case Flavor::SqlServer: {
        const QString name =
            database.isEmpty() ? statement.name : database + u".dbo."_s + statement.name;
        if (statement.params.isEmpty()) {
            return u"{CALL %1}"_s.arg(name);
        }
        return u"{CALL %1(%2)}"_s.arg(name, placeholders(statement.params, m_flavor));
    }
    case Flavor::PostgreSql: {
        const QString schema = database.isEmpty() ? u"public"_s : database.toLower();
        const QString name = schema + QLatin1Char('.') + postgresIdentifier(statement.name);
        const QString args = placeholders(statement.params, m_flavor);
        // Action procedures are functions returning void: a prepared statement can be a
        // SELECT but never a CALL.
        return action ? u"SELECT %1(%2)"_s.arg(name, args)
                      : u"SELECT * FROM %1(%2)"_s.arg(name, args);
    }
    case Flavor::Sqlite:
        break;
    }
    throw ComponentError(
        ComponentError::Database,
        u"The embedded database runs %1 from its catalog."_s.arg(statement.displayName()));
}

QString Dialect::tableRead(Statement::Kind kind) const {
    switch (m_flavor) {
    case Flavor::Sqlite:
        switch (kind) {
        case Statement::Kind::DischargeNotices:
            return u"SELECT NoticeDate FROM Station.tbNurseDischargeNotice WHERE IdNum = ?1"_s;
        case Statement::Kind::ExecutivePackageSum:
            return u"SELECT COALESCE(SUM(amount), 0) AS Amount "
                   u"FROM Build_file.tbExecPackageCode WHERE PackageID = ?1"_s;
        case Statement::Kind::ServerDate:
            return u"SELECT tavorin_now() AS serverDate FROM Billing.tbbillsoareference"_s;
        case Statement::Kind::Procedure:
            break;
        }
        break;
    case Flavor::PostgreSql:
        switch (kind) {
        case Statement::Kind::DischargeNotices:
            return u"SELECT noticedate AS \"NoticeDate\" "
                   u"FROM station.tbnursedischargenotice WHERE idnum = ?"_s;
        case Statement::Kind::ExecutivePackageSum:
            return u"SELECT COALESCE(SUM(amount), 0) AS \"Amount\" "
                   u"FROM build_file.tbexecpackagecode WHERE packageid = ?"_s;
        case Statement::Kind::ServerDate:
            return u"SELECT CAST(LOCALTIMESTAMP(0) AS timestamp) AS \"serverDate\" "
                   u"FROM billing.tbbillsoareference"_s;
        case Statement::Kind::Procedure:
            break;
        }
        break;
    case Flavor::SqlServer:
        switch (kind) {
        case Statement::Kind::DischargeNotices:
            return u"SELECT NoticeDate FROM Station..tbNurseDischargeNotice WHERE IdNum = ?"_s;
        case Statement::Kind::ExecutivePackageSum:
            return u"SELECT ISNULL(SUM(amount), 0) AS Amount "
                   u"FROM Build_file..tbExecPackageCode WHERE PackageID = ?"_s;
        case Statement::Kind::ServerDate:
            return u"SELECT GETDATE() AS serverDate FROM billing..tbbillsoareference"_s;
        case Statement::Kind::Procedure:
            break;
        }
        break;
    }
    throw ComponentError(ComponentError::Database, u"A procedure call is no table read."_s);
}

Dialect::Probe Dialect::procedureProbe(const QString& database, const QString& name) const {
    const QString canonical = canonicalDatabase(database);
    checkIdentifier(name, u"procedure"_s);
    switch (m_flavor) {
    case Flavor::PostgreSql:
        // The name the server kept (folded, cut to 63 bytes), in the schema a call names.
        return {
            u"SELECT CAST(count(*) AS integer) FROM pg_catalog.pg_proc p "
            u"JOIN pg_catalog.pg_namespace n ON n.oid = p.pronamespace "
            u"WHERE n.nspname = ? AND p.proname = ?"_s,
            {canonical.isEmpty() ? u"public"_s : canonical.toLower(), postgresIdentifier(name)}};
    case Flavor::SqlServer:
        return {u"SELECT CASE WHEN OBJECT_ID(?, 'P') IS NULL THEN 0 ELSE 1 END"_s,
                {canonical.isEmpty() ? u"dbo."_s + name : canonical + u".dbo."_s + name}};
    case Flavor::Sqlite:
        break;
    }
    throw ComponentError(ComponentError::Database,
                         u"The embedded database finds %1 in its catalog."_s.arg(
                             canonical.isEmpty() ? name : canonical + u".."_s + name));
}

namespace {

[[noreturn]] void noLockCalls() {
    throw ComponentError(ComponentError::Database,
                         u"The embedded database locks through its lock file."_s);
}

} // namespace

QString Dialect::tryLockCall() const {
    switch (m_flavor) {
    case Flavor::PostgreSql:
        return u"SELECT CAST(pg_try_advisory_lock(CAST(? AS bigint)) AS integer)"_s;
    case Flavor::SqlServer:
        // Owned by the session, so it outlives transactions and ends with the connection.
        return u"SET NOCOUNT ON; DECLARE @result int; "
               u"EXEC @result = sp_getapplock @Resource = ?, @LockMode = 'Exclusive', "
               u"@LockOwner = 'Session', @LockTimeout = 0; "
               u"SELECT CASE WHEN @result >= 0 THEN 1 ELSE 0 END AS taken"_s;
    case Flavor::Sqlite:
        break;
    }
    noLockCalls();
}

QString Dialect::unlockCall() const {
    switch (m_flavor) {
    case Flavor::PostgreSql:
        return u"SELECT pg_advisory_unlock(CAST(? AS bigint))"_s;
    case Flavor::SqlServer:
        return u"EXEC sp_releaseapplock @Resource = ?, @LockOwner = 'Session'"_s;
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
        return u"tavorin."_s + QString::fromLatin1(digest.toHex());
    }
    quint64 key = 0;
    for (int i = 0; i < 8; ++i) {
        key = (key << 8) | quint8(digest[i]);
    }
    return QVariant::fromValue(qint64(key));
}

} // namespace tavorin
