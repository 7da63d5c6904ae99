#include "data/SqliteBackend.h"

#include "data/RepeatedValues.h"
#include "data/ServerClock.h"
#include "values/ComponentError.h"
#include "values/NameFold.h"
#include "values/Values.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QTime>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <type_traits>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace tavorin {

namespace {

const QStringList& fixedDatabases() {
    static const QStringList names = {u"Billing"_s, u"Station"_s, u"Build_file"_s};
    return names;
}

// The alias of the default database when it is not one of the three fixed ones. It is
// attached first, so unqualified table names in its procedures find its tables.
const QString defaultAlias = u"DefaultDatabase"_s;

void nowFunction(sqlite3_context* context, int, sqlite3_value**) {
    const QByteArray text = ServerClock::now().toString(DateTimeMask).toUtf8();
    sqlite3_result_text(context, text.constData(), int(text.size()), SQLITE_TRANSIENT);
}

// The embedded server's RAISERROR: a procedure step that finds its input unusable ends
// the call with its own message, tavorin_refuse('...'), evaluated only when it refuses.
void refuseFunction(sqlite3_context* context, int argc, sqlite3_value** argv) {
    const unsigned char* text = argc > 0 ? sqlite3_value_text(argv[0]) : nullptr;
    sqlite3_result_error(
        context, text ? reinterpret_cast<const char*>(text) : "refused by the procedure", -1);
}

// The name search's fold (values/NameFold.h), for the procedures' @FOLD.
void foldFunction(sqlite3_context* context, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const QByteArray folded =
        foldName(QString::fromUtf8(text, sqlite3_value_bytes(argv[0]))).toUtf8();
    sqlite3_result_text(context, folded.constData(), int(folded.size()), SQLITE_TRANSIENT);
}

QString columnText(sqlite3_stmt* stmt, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    return QString::fromUtf8(text, sqlite3_column_bytes(stmt, column));
}

} // namespace

SqliteBackend::SqliteBackend() : Backend(u"QSQLITE"_s) {}

SqliteBackend::~SqliteBackend() {
    finalizeAll();
    if (m_lockFile >= 0) {
        ::close(m_lockFile);
    }
}

sqlite3* SqliteBackend::handle() const {
    const QVariant v = database().driver()->handle();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0) {
        return nullptr;
    }
    return *static_cast<sqlite3* const*>(v.data());
}

void SqliteBackend::failSqlite(const QString& what) const {
    sqlite3* db = handle();
    fail(what, db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString());
}

void SqliteBackend::open(const ConnectionText& text) {
    QString server = text.valueOr(u"Server"_s);
    if (server.startsWith(u"sqlite:"_s, Qt::CaseInsensitive)) {
        server = server.mid(7);
    }
    const QFileInfo dir(server);
    if (server.isEmpty() || !dir.isDir()) {
        fail(u"The embedded database folder \"%1\" does not exist"_s.arg(server), QString());
    }
    m_folder = dir.absoluteFilePath();
    QSqlDatabase db = database();
    db.setDatabaseName(u":memory:"_s);
    if (!db.open()) {
        fail(u"The embedded database could not be opened"_s, db.lastError());
    }
    sqlite3* h = handle();
    if (!h) {
        fail(u"The embedded database driver gave no handle"_s, QString());
    }
    sqlite3_create_function_v2(h, "tavorin_now", 0, SQLITE_UTF8, nullptr, nowFunction, nullptr,
                               nullptr, nullptr);
    sqlite3_create_function_v2(h, "tavorin_refuse", 1, SQLITE_UTF8, nullptr, refuseFunction,
                               nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(h, "tavorin_fold", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                               foldFunction, nullptr, nullptr, nullptr);
    sqlite3_busy_timeout(h, m_timeoutMs);
    // Set once for the session: setting an authorizer expires every prepared statement.
    sqlite3_set_authorizer(h, &SqliteBackend::contractAuthorizer, this);
    // SQLite sorts a result in memory up to the cache size of the main database and writes
    // the rest out to a temporary file, to merge it back. Our main database is an empty
    // in-memory one, so its cache holds nothing else: at the default 2 MB, the search of an
    // admission of 20,000 transactions (about 2.5 MB to sort) went through a file.
    exec("PRAGMA main.cache_size = -16384", u"Setting up the embedded database"_s);
    const QString database = text.valueOr(u"Database"_s);
    m_defaultName.clear();
    if (!database.isEmpty()) {
        setDefaultDatabase(database);
    } else {
        attachAll();
    }
}

void SqliteBackend::close() {
    if (m_lockFile >= 0) {
        ::close(m_lockFile); // gives back every lock of the session
        m_lockFile = -1;
    }
    finalizeAll();
    m_attached.clear();
    m_files.clear();
    m_unusable.clear();
    Backend::close();
}

void SqliteBackend::finalizeAll() {
    for (auto& [key, proc] : m_procedures) {
        for (sqlite3_stmt* s : proc.steps) {
            sqlite3_finalize(s);
        }
    }
    m_procedures.clear();
    m_lastCall.procedure = nullptr;
    m_lastBound.procedure = nullptr;
    m_lastBound.statement = nullptr;
    for (auto& [key, s] : m_statements) {
        sqlite3_finalize(s);
    }
    m_statements.clear();
}

void SqliteBackend::exec(const char* sql, const QString& what) {
    char* message = nullptr;
    if (sqlite3_exec(handle(), sql, nullptr, nullptr, &message) != SQLITE_OK) {
        const QString text = QString::fromUtf8(message ? message : "");
        sqlite3_free(message);
        fail(what, text);
    }
}

void SqliteBackend::attachAll() {
    QStringList order;
    if (!m_defaultName.isEmpty()) {
        order << m_defaultName;
    }
    for (const QString& name : fixedDatabases()) {
        if (name.compare(m_defaultName, Qt::CaseInsensitive) != 0) {
            order << name;
        }
    }
    // A file that cannot be used is left out with its reason, and the others still come:
    // a call into it then says which file failed and why, not that another is missing.
    for (const QString& name : order) {
        const QString path = QDir(m_folder).filePath(name + u".sqlite"_s);
        if (!QFileInfo::exists(path)) {
            continue; // a call into it names the missing file
        }
        const bool isFixed = fixedDatabases().contains(name, Qt::CaseInsensitive);
        const QString alias = isFixed ? Dialect::canonicalDatabase(name) : defaultAlias;
        if (const QString damage = fileDamage(path); !damage.isEmpty()) {
            m_unusable[alias] = damage;
            continue;
        }
        sqlite3_stmt* attach = nullptr;
        const QByteArray sql = u"ATTACH DATABASE ?1 AS %1"_s.arg(alias).toUtf8();
        if (sqlite3_prepare_v2(handle(), sql.constData(), -1, &attach, nullptr) != SQLITE_OK) {
            failSqlite(u"Attaching %1 failed"_s.arg(path));
        }
        const QByteArray file = path.toUtf8();
        sqlite3_bind_text(attach, 1, file.constData(), int(file.size()), SQLITE_TRANSIENT);
        const int rc = sqlite3_step(attach);
        sqlite3_finalize(attach);
        if (rc != SQLITE_DONE) {
            m_unusable[alias] = u"the database file %1 cannot be opened: %2"_s.arg(
                path, QString::fromUtf8(sqlite3_errmsg(handle())));
            continue;
        }
        m_attached << alias;
        m_files[alias] = path;
        try {
            setSynchronous(alias, path);
        } catch (const ComponentError&) {
            m_unusable[alias] = u"the database file %1 cannot be read: %2"_s.arg(
                path, QString::fromUtf8(sqlite3_errmsg(handle())));
            finalizeAll();
            const QByteArray detach = u"DETACH DATABASE %1"_s.arg(alias).toUtf8();
            sqlite3_exec(handle(), detach.constData(), nullptr, nullptr, nullptr);
            m_attached.removeAll(alias);
        }
    }
}

QString SqliteBackend::fileDamage(const QString& path) {
    const QFileInfo info(path);
    if (!info.isFile()) {
        return u"%1 is a folder, not a database file"_s.arg(path);
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return u"the database file %1 cannot be read: %2"_s.arg(path, file.errorString());
    }
    // An empty file would open as an empty database, without a table or a procedure.
    if (info.size() == 0) {
        return u"the database file %1 is empty"_s.arg(path);
    }
    const QByteArray header = file.read(100);
    if (!header.startsWith(QByteArrayLiteral("SQLite format 3\0"))) {
        return u"%1 is no SQLite database file (it does not begin as one)"_s.arg(path);
    }
    if (header.size() < 100) {
        return u"the database file %1 is cut short (%2 bytes)"_s.arg(path).arg(info.size());
    }
    const auto u16 = [&](int at) {
        return (quint32(quint8(header[at])) << 8) | quint32(quint8(header[at + 1]));
    };
    const auto u32 = [&](int at) { return (u16(at) << 16) | u16(at + 2); };
    const qint64 pageSize = u16(16) == 1 ? 65536 : u16(16);
    // The page count in the header is only valid while its change counter matches.
    if (u32(24) == u32(92) && qint64(u32(28)) * pageSize > info.size()) {
        return u"the database file %1 is cut short (%2 bytes of the %3 its "
               u"header gives)"_s.arg(path)
                   .arg(info.size())
                   .arg(qint64(u32(28)) * pageSize);
    }
    return QString();
}

void SqliteBackend::setSynchronous(const QString& alias, const QString& path) {
    // The journal mode belongs to the file and was chosen when it was made: changing it
    // needs the file to itself, which fails at once, busy time-out or not, while other
    // sessions use it. Only synchronous is ours to set, per connection: NORMAL is safe
    // with a write-ahead log, a rollback journal needs FULL. The mode is known once the
    // file has been read.
    const QString what = u"Setting up %1"_s.arg(path);
    RowSet rows;
    runStep(prepare(u"SELECT count(*) FROM %1.sqlite_master"_s.arg(alias), what), {},
            static_cast<RowSet*>(nullptr), what);
    runStep(prepare(u"PRAGMA %1.journal_mode"_s.arg(alias), what), {}, &rows, what);
    const bool wal = !rows.rows.isEmpty() && rows.rows.front().front().toString().compare(
                                                 QLatin1String("wal"), Qt::CaseInsensitive) == 0;
    const QByteArray pragma =
        u"PRAGMA %1.synchronous=%2"_s.arg(alias, wal ? "NORMAL" : "FULL").toUtf8();
    exec(pragma.constData(), what);
}

void SqliteBackend::detachAll() {
    finalizeAll();
    m_unusable.clear();
    for (const QString& alias : m_attached) {
        const QByteArray sql = u"DETACH DATABASE %1"_s.arg(alias).toUtf8();
        exec(sql.constData(), u"Detaching %1"_s.arg(alias));
    }
    m_attached.clear();
    m_files.clear();
}

void SqliteBackend::setCommandTimeout(int seconds) {
    m_timeoutMs = seconds > 0 ? seconds * 1000 : 0;
    if (isOpen()) {
        sqlite3_busy_timeout(handle(), m_timeoutMs);
    }
}

int SqliteBackend::timeoutInEffect() {
    sqlite3_stmt* stmt = prepare(u"PRAGMA busy_timeout"_s, u"busy"_s);
    RowSet rows;
    runStep(stmt, {}, &rows, u"Reading the busy time-out"_s);
    return rows.rows.isEmpty() ? 0 : rows.rows.front().front().toInt() / 1000;
}

void SqliteBackend::setDefaultDatabase(const QString& name) {
    // The name becomes a file name in the folder; it must not lead out of it.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name.startsWith(QLatin1Char('.'))) {
        fail(u"Invalid embedded database name \"%1\""_s.arg(name), QString());
    }
    QString file = name;
    if (!QFileInfo::exists(QDir(m_folder).filePath(file + u".sqlite"_s))) {
        // Server database names are case-insensitive; let the embedded ones be too.
        const QStringList candidates = QDir(m_folder).entryList({u"*.sqlite"_s}, QDir::Files);
        file.clear();
        for (const QString& candidate : candidates) {
            if (candidate.chopped(7).compare(name, Qt::CaseInsensitive) == 0) {
                file = candidate.chopped(7);
            }
        }
        if (file.isEmpty()) {
            const QString problem = u"Cannot open database \"%1\": there is no file %2"_s.arg(
                name, QDir(m_folder).filePath(name + u".sqlite"_s));
            // The caller may go on without it (a server keeps the login's database): the
            // other databases are there, and a call into the default one says why not.
            if (m_attached.isEmpty()) {
                m_defaultName.clear();
                attachAll();
            }
            if (!m_attached.contains(defaultAlias)) {
                m_unusable[defaultAlias] = problem;
            }
            fail(problem, QString());
        }
    }
    if (file == m_defaultName && !m_attached.isEmpty()) {
        return; // already the default: keep the prepared steps
    }
    detachAll();
    m_defaultName = file;
    attachAll();
}

sqlite3_stmt* SqliteBackend::prepare(const QString& sql, const QString& what) {
    auto it = m_statements.find(sql);
    if (it != m_statements.end()) {
        return it->second;
    }
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v3(handle(), utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT,
                           &stmt, &tail) != SQLITE_OK) {
        // A table that is not there may be one of a file that could not be attached.
        QString message = u"%1 could not be prepared: %2"_s.arg(
            what, QString::fromUtf8(sqlite3_errmsg(handle())));
        for (const auto& [alias, why] : m_unusable) {
            message += u"; "_s + why;
        }
        fail(message, QString());
    }
    m_statements.emplace(sql, stmt);
    return stmt;
}

namespace {

// Why a procedure of a database that is not attached cannot be found: the database's file
// could not be attached (unusable says why), no default database is chosen, or its file
// is not there.
QString unattachedProblem(const QString& what, const QString& file, const QString* unusable,
                          const QString& folder) {
    if (unusable != nullptr) {
        return u"Could not find stored procedure '%1': %2"_s.arg(what, *unusable);
    }
    if (file.isEmpty()) {
        return u"Could not find stored procedure '%1': no default database is "
               u"chosen"_s.arg(what);
    }
    return u"Could not find stored procedure '%1': the database file %2 is "
           u"missing"_s.arg(what, QDir(folder).filePath(file + u".sqlite"_s));
}

// What is wrong with a procedure catalog is the file's, not the call's: the clerk must hear
// which file it is.
QString catalogFault(sqlite3* db, const QString& file, int code, const QString& what) {
    const QString detail = QString::fromUtf8(sqlite3_errmsg(db));
    const int primary = code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB
               ? u"The database file %1 is damaged (%2); procedure '%3' cannot "
                 u"be read from it"_s.arg(file, detail, what)
               : u"The database file %1 is not a usable billing database: it "
                 u"has no procedure catalog to find '%2' in (%3)"_s.arg(file, what, detail);
}

// Prepares each step the catalog lists, in order, into steps and numbers, and leaves the
// catalog's last step result in rc. Returns why it stopped short, empty when it did not.
QString prepareSteps(sqlite3* db, sqlite3_stmt* catalog, const QString& what,
                     std::vector<sqlite3_stmt*>& steps, std::vector<int>& numbers, int& rc) {
    while ((rc = sqlite3_step(catalog)) == SQLITE_ROW) {
        const int step = sqlite3_column_int(catalog, 0);
        const QByteArray body = columnText(catalog, 1).toUtf8();
        sqlite3_stmt* stmt = nullptr;
        const char* tail = nullptr;
        if (sqlite3_prepare_v3(db, body.constData(), int(body.size()), SQLITE_PREPARE_PERSISTENT,
                               &stmt, &tail) != SQLITE_OK) {
            return u"Step %1 of procedure '%2' could not be prepared: %3"_s.arg(step).arg(
                what, QString::fromUtf8(sqlite3_errmsg(db)));
        }
        if (!stmt || (tail && !QByteArray(tail).trimmed().isEmpty())) {
            sqlite3_finalize(stmt);
            return u"Step %1 of procedure '%2' must hold exactly one statement"_s.arg(step).arg(
                what);
        }
        steps.push_back(stmt);
        numbers.push_back(step);
    }
    return QString();
}

} // namespace

SqliteBackend::Procedure& SqliteBackend::procedure(const QString& schema, const QString& name,
                                                   const QString& what) {
    const QString key = schema + QLatin1Char('\x1f') + name.toLower();
    auto it = m_procedures.find(key);
    if (it != m_procedures.end()) {
        return it->second;
    }
    if (!m_attached.contains(schema)) {
        const QString file =
            schema == defaultAlias ? (m_defaultName.isEmpty() ? QString() : m_defaultName) : schema;
        const auto unusable = m_unusable.find(schema);
        fail(unattachedProblem(
                 what, file, unusable != m_unusable.end() ? &unusable->second : nullptr, m_folder),
             QString());
    }
    sqlite3_stmt* catalog = nullptr;
    const QByteArray sql = u"SELECT step, sql FROM %1._procedures WHERE name = ?1 "
                           u"COLLATE NOCASE ORDER BY step"_s.arg(schema)
                               .toUtf8();
    const QString file = m_files.count(schema) ? m_files.at(schema) : schema;
    if (const int rc = sqlite3_prepare_v2(handle(), sql.constData(), -1, &catalog, nullptr);
        rc != SQLITE_OK) {
        fail(catalogFault(handle(), file, rc, what), QString());
    }
    const QByteArray nameUtf8 = name.toUtf8();
    sqlite3_bind_text(catalog, 1, nameUtf8.constData(), int(nameUtf8.size()), SQLITE_TRANSIENT);
    Procedure proc;
    int rc = SQLITE_DONE;
    QString error = prepareSteps(handle(), catalog, what, proc.steps, proc.stepNumbers, rc);
    if (error.isEmpty() && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        error = catalogFault(handle(), file, rc, what);
    }
    sqlite3_finalize(catalog);
    if (error.isEmpty() && proc.steps.empty()) {
        error = u"Could not find stored procedure '%1'"_s.arg(what);
    }
    if (!error.isEmpty()) {
        for (sqlite3_stmt* s : proc.steps) {
            sqlite3_finalize(s);
        }
        fail(error, QString());
    }
    return m_procedures.emplace(key, std::move(proc)).first->second;
}

namespace {

// A date, a time or any other value that SQLite keeps as text, in the forms the reference
// database stores.
QString boundText(const QVariant& v) {
    if (v.typeId() == QMetaType::QDateTime) {
        return v.toDateTime().toString(DateTimeMask);
    }
    if (v.typeId() == QMetaType::QDate) {
        return v.toDate().toString(u"yyyy-MM-dd"_s);
    }
    if (v.typeId() == QMetaType::QTime) {
        return v.toTime().toString(u"HH:mm:ss"_s);
    }
    return v.toString();
}

int bindValue(sqlite3_stmt* stmt, int i, const QVariant& v) {
    // An invalid date-time is no value, as on the server backends.
    if (v.isNull() || (v.typeId() == QMetaType::QDateTime && !v.toDateTime().isValid())) {
        return sqlite3_bind_null(stmt, i);
    }
    switch (v.typeId()) {
    case QMetaType::Bool:
        return sqlite3_bind_int(stmt, i, v.toBool() ? 1 : 0);
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return sqlite3_bind_int64(stmt, i, v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return sqlite3_bind_double(stmt, i, v.toDouble());
    case QMetaType::QByteArray: {
        const QByteArray bytes = v.toByteArray();
        return sqlite3_bind_blob(stmt, i, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
    }
    default:
        break;
    }
    const QByteArray utf8 = boundText(v).toUtf8();
    return sqlite3_bind_text(stmt, i, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

// One cell of a result, as the index of its value among its column's values: a number by
// its value, a text by its UTF-8, a blob by its bytes, a null as index 0. A value the
// column met before is found again by its bytes; a new one is made by add, which keeps it
// and gives its index. The cell is read through its value object: one call into the
// library a cell, where each of the column calls would take the connection's lock again.
template <typename Add> quint32 cellIndex(sqlite3_value* cell, RepeatedValues& repeated, Add add) {
    using Kind = RepeatedValues::Kind;
    switch (sqlite3_value_type(cell)) {
    case SQLITE_INTEGER: {
        const qint64 v = sqlite3_value_int64(cell);
        return repeated.indexOf(Kind::Integer, reinterpret_cast<const char*>(&v), int(sizeof v),
                                [&] { return add(QVariant(qlonglong(v))); });
    }
    case SQLITE_FLOAT: {
        // By its bits: 0.0 and -0.0 are two values, as their texts are.
        const double v = sqlite3_value_double(cell);
        return repeated.indexOf(Kind::Real, reinterpret_cast<const char*>(&v), int(sizeof v),
                                [&] { return add(QVariant(v)); });
    }
    case SQLITE_TEXT: {
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_value_text(cell));
        const int size = sqlite3_value_bytes(cell);
        return repeated.indexOf(Kind::Text, bytes, size,
                                [&] { return add(QVariant(QString::fromUtf8(bytes, size))); });
    }
    case SQLITE_BLOB:
        return add(QVariant(QByteArray(static_cast<const char*>(sqlite3_value_blob(cell)),
                                       sqlite3_value_bytes(cell))));
    default:
        return 0;
    }
}

} // namespace

template <typename Rows>
void SqliteBackend::runStep(sqlite3_stmt* stmt, const QVariantList& params, Rows* rows,
                            const CallName& what, qsizetype rowLimit) {
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    bindParameters(stmt, params, what);
    // Only a step that reads may stop early: a change stopped halfway would be half made.
    readResult(stmt, rows, what, sqlite3_stmt_readonly(stmt) ? rowLimit : -1);
    sqlite3_reset(stmt);
}

void SqliteBackend::bindParameters(sqlite3_stmt* stmt, const QVariantList& params,
                                   const CallName& what) {
    const int wanted = sqlite3_bind_parameter_count(stmt);
    if (wanted > params.size()) {
        fail(u"'%1' expects parameter ?%2, which was not supplied"_s.arg(what.text()).arg(wanted),
             QString());
    }
    for (int i = 1; i <= wanted; ++i) {
        if (bindValue(stmt, i, params[i - 1]) != SQLITE_OK) {
            failSqlite(u"Binding parameter %1 of '%2' failed"_s.arg(i).arg(what.text()));
        }
    }
}

template <typename Row>
void SqliteBackend::stepRows(sqlite3_stmt* stmt, const CallName& what, Row row) {
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        if (!row()) {
            rc = SQLITE_DONE;
            break;
        }
    }
    if (rc != SQLITE_DONE) {
        const QString message = QString::fromUtf8(sqlite3_errmsg(handle()));
        m_writeRefused = (rc & 0xff) == SQLITE_READONLY;
        sqlite3_reset(stmt);
        fail(u"%1 failed"_s.arg(what.text()), message);
    }
}

void SqliteBackend::readResult(sqlite3_stmt* stmt, RowSet* rows, const CallName& what,
                               qsizetype rowLimit) {
    const int columns = sqlite3_column_count(stmt);
    if (rows && columns > 0) {
        rows->columns.clear();
        rows->rows.clear();
        for (int c = 0; c < columns; ++c) {
            rows->columns << QString::fromUtf8(sqlite3_column_name(stmt, c));
        }
    }
    // Each column's values as met, so that a repeated one is shared, not made again.
    std::vector<RepeatedValues> repeated(rows ? std::size_t(columns) : 0);
    std::vector<QVector<QVariant>> seen(rows ? std::size_t(columns) : 0, QVector<QVariant>(1));
    stepRows(stmt, what, [&] {
        if (!rows || columns == 0) {
            return true;
        }
        if (rowLimit >= 0 && rows->rows.size() >= rowLimit) {
            return false;
        }
        QVariantList row;
        row.reserve(columns);
        for (int c = 0; c < columns; ++c) {
            QVector<QVariant>& values = seen[std::size_t(c)];
            const quint32 at = cellIndex(sqlite3_column_value(stmt, c), repeated[std::size_t(c)],
                                         [&values](QVariant v) {
                                             values.push_back(std::move(v));
                                             return quint32(values.size() - 1);
                                         });
            row << values[at];
        }
        rows->rows << row;
        return true;
    });
}

void SqliteBackend::readResult(sqlite3_stmt* stmt, ColumnRows* rows, const CallName& what,
                               qsizetype rowLimit) {
    const int columns = sqlite3_column_count(stmt);
    if (rows && columns > 0) {
        *rows = ColumnRows();
        for (int c = 0; c < columns; ++c) {
            rows->columns << QString::fromUtf8(sqlite3_column_name(stmt, c));
        }
        rows->values.assign(std::size_t(columns), QVector<QVariant>(1));
    }
    std::vector<RepeatedValues> repeated(rows ? std::size_t(columns) : 0);
    qsizetype read = 0;
    stepRows(stmt, what, [&] {
        if (!rows || columns == 0) {
            return true;
        }
        if (rowLimit >= 0 && read >= rowLimit) {
            return false;
        }
        // The cells grow a row at a time: room for a thousand rows at first, then twice as
        // many each time, so a long result is moved only a few times.
        std::vector<quint32>& cells = rows->cells;
        const std::size_t at = cells.size();
        if (cells.capacity() < at + std::size_t(columns)) {
            cells.reserve(std::max(2 * cells.capacity(), std::size_t(1024) * std::size_t(columns)));
        }
        cells.resize(at + std::size_t(columns));
        quint32* out = cells.data() + at;
        for (int c = 0; c < columns; ++c) {
            QVector<QVariant>& values = rows->values[std::size_t(c)];
            out[c] = cellIndex(sqlite3_column_value(stmt, c), repeated[std::size_t(c)],
                               [&values](QVariant v) {
                                   values.push_back(std::move(v));
                                   return quint32(values.size() - 1);
                               });
        }
        ++read;
        return true;
    });
}

namespace {

// The only tables the component reads itself; everything else of a hospital's database is
// reached through its procedures.
struct ContractTable {
    const char* database;
    const char* table;
};
constexpr ContractTable contractTables[] = {{"Station", "tbNurseDischargeNotice"},
                                            {"Build_file", "tbExecPackageCode"},
                                            {"Billing", "tbbillsoareference"}};

bool isContractTable(const char* database, const char* table) {
    for (const ContractTable& t : contractTables) {
        if ((!database || sqlite3_stricmp(database, t.database) == 0) &&
            sqlite3_stricmp(table, t.table) == 0) {
            return true;
        }
    }
    return false;
}

} // namespace

// The call contract, enforced on the embedded database: while the data layer prepares or
// runs a direct table read (and only then: SQLite asks again when a schema change makes it
// prepare a statement afresh while stepping), the statement may read columns of the three
// contract tables, call functions, and nothing else: another table, the procedure catalog,
// sqlite_master, a write or a pragma is refused. A hospital that answers a contract table
// with a view over tables of its own is answering the contract, so what the view itself
// reads is let through. Outside direct reads nothing is restricted: the procedure steps run
// as the hospital wrote them (our extension procedures among them), and the data layer's
// own reads of the catalog and of sqlite_master, to find procedures and set up the files,
// are not reads of the hospital's tables.
int SqliteBackend::contractAuthorizer(void* self, int action, const char* first, const char*,
                                      const char* database, const char* view) {
    auto* backend = static_cast<SqliteBackend*>(self);
    if (!backend->m_directRead) {
        return SQLITE_OK;
    }
    switch (action) {
    case SQLITE_SELECT:
    case SQLITE_FUNCTION:
        return SQLITE_OK;
    case SQLITE_READ:
        if ((first && isContractTable(database, first)) ||
            (view && isContractTable(nullptr, view))) {
            return SQLITE_OK;
        }
        if (backend->m_refused.isEmpty()) {
            backend->m_refused = u"%1..%2 is not part of the call contract"_s.arg(
                QString::fromUtf8(database ? database : "main"),
                QString::fromUtf8(first ? first : ""));
        }
        return SQLITE_DENY;
    default:
        if (backend->m_refused.isEmpty()) {
            backend->m_refused = u"a direct read does nothing but read"_s;
        }
        return SQLITE_DENY;
    }
}

RowSet SqliteBackend::readTables(const QString& sql, const QVariantList& params, bool readRows,
                                 const QString& what) {
    struct DirectRead {
        explicit DirectRead(SqliteBackend& b) : backend(b) {
            backend.m_directRead = true;
            backend.m_refused.clear();
        }
        ~DirectRead() { backend.m_directRead = false; }
        SqliteBackend& backend;
    } guard(*this);
    RowSet result;
    try {
        sqlite3_stmt* stmt = prepare(sql, what);
        runStep(stmt, params, readRows ? &result : nullptr, what);
    } catch (const ComponentError&) {
        if (m_refused.isEmpty()) {
            throw;
        }
        fail(u"The direct read %1 was refused: %2 (the component reads no table "
             u"but Station..tbNurseDischargeNotice, Build_file..tbExecPackageCode "
             u"and Billing..tbbillsoareference)"_s.arg(what, m_refused),
             QString());
    }
    return result;
}

QString SqliteBackend::schemaOf(const QString& database) const {
    const QString schema = Dialect::canonicalDatabase(database);
    if (!schema.isEmpty()) {
        return schema;
    }
    return fixedDatabases().contains(m_defaultName, Qt::CaseInsensitive)
               ? Dialect::canonicalDatabase(m_defaultName)
               : defaultAlias;
}

bool SqliteBackend::hasProcedure(const QString& database, const QString& name) {
    Dialect::checkIdentifier(name, u"procedure"_s);
    const QString schema = schemaOf(database);
    const QString what = Statement::procedure(database, name).displayName();
    if (m_procedures.count(schema + QLatin1Char('\x1f') + name.toLower()) > 0) {
        return true;
    }
    if (!m_attached.contains(schema)) {
        procedure(schema, name, what); // raises why the database is not there
    }
    // The catalog answers exactly; a procedure whose steps cannot be prepared is there, and
    // its call says what is wrong with it.
    sqlite3_stmt* stmt =
        prepare(u"SELECT count(*) FROM %1._procedures WHERE name = ?1 COLLATE NOCASE"_s.arg(schema),
                u"Looking for %1"_s.arg(what));
    RowSet rows;
    runStep(stmt, {name}, &rows, u"Looking for %1"_s.arg(what));
    return !rows.rows.isEmpty() && rows.rows.front().front().toLongLong() > 0;
}

RowSet SqliteBackend::run(const Statement& statement, bool readRows) {
    return runInto<RowSet>(statement, readRows);
}

ColumnRows SqliteBackend::readColumns(const Statement& statement, bool readOnly) {
    return readOnly ? runReadOnlyInto<ColumnRows>(statement) : runInto<ColumnRows>(statement, true);
}

template <typename Rows> Rows SqliteBackend::runInto(const Statement& statement, bool readRows) {
    Rows result;
    if (statement.kind == Statement::Kind::Procedure && m_lastCall.procedure &&
        m_lastCall.procedure->steps.size() == 1 && statement.name == m_lastCall.name &&
        statement.database == m_lastCall.database) {
        runStep(m_lastCall.procedure->steps.front(), statement.params, readRows ? &result : nullptr,
                statement, statement.rowLimit);
        return result;
    }
    const QString what = statement.displayName();
    if (statement.kind != Statement::Kind::Procedure) {
        RowSet rows =
            readTables(dialect().tableRead(statement.kind), statement.params, readRows, what);
        if constexpr (std::is_same_v<Rows, RowSet>) {
            return rows;
        } else {
            return columnRowsOf(std::move(rows));
        }
    }
    Procedure& proc = procedureOf(statement);
    m_lastCall.database = statement.database;
    m_lastCall.name = statement.name;
    m_lastCall.procedure = &proc;
    if (proc.steps.size() == 1) {
        runStep(proc.steps.front(), statement.params, readRows ? &result : nullptr, what,
                statement.rowLimit);
        return result;
    }
    // Several steps are one unit: either all of them take effect or none does.
    exec("SAVEPOINT tavorin_procedure", what);
    try {
        for (std::size_t i = 0; i < proc.steps.size(); ++i) {
            Rows stepRows;
            runStep(proc.steps[i], statement.params, readRows ? &stepRows : nullptr,
                    u"%1 step %2"_s.arg(what).arg(proc.stepNumbers[i]), statement.rowLimit);
            if (readRows && sqlite3_column_count(proc.steps[i]) > 0) {
                result = std::move(stepRows);
            }
        }
    } catch (...) {
        sqlite3_exec(handle(), "ROLLBACK TO tavorin_procedure; RELEASE tavorin_procedure", nullptr,
                     nullptr, nullptr);
        throw;
    }
    exec("RELEASE tavorin_procedure", what);
    return result;
}

SqliteBackend::Procedure& SqliteBackend::procedureOf(const Statement& statement) {
    return procedure(schemaOf(statement.database), statement.name, statement.displayName());
}

RowSet SqliteBackend::runReadOnly(const Statement& statement) {
    return runReadOnlyInto<RowSet>(statement);
}

template <typename Rows> Rows SqliteBackend::runReadOnlyInto(const Statement& statement) {
    // A procedure here is its steps as prepared: one that would change data is known
    // before any of it runs.
    if (statement.kind == Statement::Kind::Procedure) {
        const Procedure& proc = procedureOf(statement);
        for (std::size_t i = 0; i < proc.steps.size(); ++i) {
            if (!sqlite3_stmt_readonly(proc.steps[i])) {
                refuseWrite(statement, u"its step %1 changes data"_s.arg(proc.stepNumbers[i]));
            }
        }
    }
    // And the connection refuses every change while the read runs, whatever the steps
    // reach (every attached file, a trigger, a step that is not what it seems).
    exec("PRAGMA query_only = 1", u"Making the read read-only"_s);
    m_writeRefused = false;
    Rows rows;
    try {
        rows = runInto<Rows>(statement, true);
    } catch (const ComponentError& error) {
        sqlite3_exec(handle(), "PRAGMA query_only = 0", nullptr, nullptr, nullptr);
        if (m_writeRefused) {
            refuseWrite(statement, error.description());
        }
        throw;
    } catch (...) {
        sqlite3_exec(handle(), "PRAGMA query_only = 0", nullptr, nullptr, nullptr);
        throw;
    }
    exec("PRAGMA query_only = 0", u"Ending a read-only read"_s);
    return rows;
}

RowSet SqliteBackend::inImmediateTransaction(const std::function<RowSet()>& body) {
    // The write lock is taken at the start, waiting the busy time-out. A deferred start
    // would first read (the procedure catalog, the rows a deletion finds) and then have to
    // turn that read into a write, which SQLite refuses at once, without waiting, while
    // another session writes. The transaction is kept short, so holding every file it may
    // write for its length costs the other sessions little.
    exec("BEGIN IMMEDIATE", u"Starting a transaction"_s);
    try {
        RowSet last = body();
        exec("COMMIT", u"Committing a transaction"_s);
        return last;
    } catch (...) {
        if (!sqlite3_get_autocommit(handle())) {
            sqlite3_exec(handle(), "ROLLBACK", nullptr, nullptr, nullptr);
        }
        throw;
    }
}

RowSet SqliteBackend::runAsOneTransaction(qsizetype count, const StatementSource& statementAt,
                                          bool readLast, const FollowUp& then) {
    return inImmediateTransaction([&] { return runEach(count, statementAt, readLast, then); });
}

RowSet SqliteBackend::runCallsAsOneTransaction(qsizetype count, CallSource& calls, bool readLast,
                                               const FollowUp& then) {
    return inImmediateTransaction([&] {
        RowSet last;
        CallValue values[CallSource::kMostValues];
        for (qsizetype i = 0; i < count; ++i) {
            const bool readThis = (readLast || then) && i + 1 == count;
            const int n = readThis ? -1 : calls.values(i, values);
            if (n < 0) {
                last = run(calls.statementAt(i), readThis);
                continue;
            }
            runBound(calls.procedureAt(i), values, n, calls, i);
        }
        if (then) {
            last = run(then(last), readLast);
        }
        return last;
    });
}

void SqliteBackend::runBound(const Statement& procedure, const CallValue* values, int count,
                             CallSource& calls, qsizetype i) {
    // The source keeps one object per procedure; its name is checked too, so an object that
    // names another procedure now is looked up afresh.
    if (!m_lastBound.procedure || m_lastBound.statement != &procedure ||
        m_lastBound.name != procedure.name || m_lastBound.database != procedure.database) {
        m_lastBound.procedure = &procedureOf(procedure);
        m_lastBound.statement = &procedure;
        m_lastBound.name = procedure.name;
        m_lastBound.database = procedure.database;
    }
    Procedure& proc = *m_lastBound.procedure;
    if (proc.steps.size() != 1) {
        run(calls.statementAt(i), false);
        return;
    }
    sqlite3_stmt* stmt = proc.steps.front();
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    const int wanted = sqlite3_bind_parameter_count(stmt);
    if (wanted > count) {
        fail(u"'%1' expects parameter ?%2, which was not supplied"_s.arg(procedure.displayName())
                 .arg(wanted),
             QString());
    }
    for (int k = 1; k <= wanted; ++k) {
        const CallValue& v = values[k - 1];
        // The text stays where the source put it until the step is done.
        // An empty text is bound from a place of its own: no place at all binds a null.
        const char* text = v.text.data() ? v.text.data() : "";
        const int rc = v.isText
                           ? sqlite3_bind_text(stmt, k, text, int(v.text.size()), SQLITE_STATIC)
                           : sqlite3_bind_int64(stmt, k, v.number);
        if (rc != SQLITE_OK) {
            failSqlite(
                u"Binding parameter %1 of '%2' failed"_s.arg(k).arg(procedure.displayName()));
        }
    }
    readResult(stmt, static_cast<RowSet*>(nullptr), procedure, -1);
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
}

// The session locks of the embedded backend are byte-range locks on one lock file beside the
// database files, one byte per name at an offset from the name's hash, so that different
// names do not meet. The locks belong to this session's open file, not to the process
// (two connections of one process exclude each other, as two server sessions do), and the
// system gives them back when the process ends, however it ends. A network file system
// that carries SQLite's own locks carries these too.
int SqliteBackend::lockFile() {
    if (m_lockFile >= 0) {
        return m_lockFile;
    }
    const QByteArray path = QDir(m_folder).filePath(u"tavorin.lock"_s).toUtf8();
    int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
        // Whoever may write the line table must be able to lock: the file gets the
        // permissions of the billing file, as SQLite gives its journal.
        struct stat billing {};
        const QByteArray billingPath = QDir(m_folder).filePath(u"Billing.sqlite"_s).toUtf8();
        if (::stat(billingPath.constData(), &billing) == 0) {
            ::fchmod(fd, billing.st_mode & 0666);
        }
    } else if (errno == EEXIST) {
        fd = ::open(path.constData(), O_RDWR | O_CLOEXEC);
    }
    if (fd < 0) {
        fail(u"The lock file %1 cannot be opened for writing"_s.arg(QString::fromUtf8(path)),
             QString::fromLocal8Bit(std::strerror(errno)));
    }
    m_lockFile = fd;
    return fd;
}

bool SqliteBackend::lockRange(const QString& name, short type) {
    const int fd = lockFile();
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = off_t(quint64(dialect().lockKey(name).toLongLong()) >> 2);
    range.l_len = 1;
    int rc;
    do {
        rc = ::fcntl(fd, F_OFD_SETLK, &range);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) {
        return true;
    }
    if (type != F_UNLCK && (errno == EAGAIN || errno == EACCES)) {
        return false;
    }
    fail(u"The lock \"%1\" in %2 failed"_s.arg(name, QDir(m_folder).filePath(u"tavorin.lock"_s)),
         QString::fromLocal8Bit(std::strerror(errno)));
}

bool SqliteBackend::tryLock(const QString& name) {
    return lockRange(name, F_WRLCK);
}

void SqliteBackend::unlock(const QString& name) {
    lockRange(name, F_UNLCK);
}

} // namespace tavorin
