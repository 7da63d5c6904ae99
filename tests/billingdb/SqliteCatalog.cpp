/*
 * Opens one SQLite connection on a folder's main file, attaches three more files under their
 * schema names, and runs procedures stored as rows of SQL text in a schema's _procedures table. A
 * call reads its steps through query, rewrites the placeholders of each step, runs them in order
 * inside one transaction and hands back the rows of the last step that selects. The connection
 * lives in Qt's registry under m_name, and the methods fetch it from there instead of keeping a
 * handle. Failures leave as std::runtime_error.
 */
#include "SqliteCatalog.h"

#include "values/NameFold.h"

#include <QDir>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <sqlite3.h>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// Numbers the connection names: catalog-1, catalog-2 and so on. Qt would replace an earlier
// connection added under the same name.
int connectionCounter = 0;

std::runtime_error failure(const QString& what, const QSqlQuery& q) {
    return std::runtime_error(u"%1: %2"_s.arg(what, q.lastError().text()).toStdString());
}

// Qt's SQLite driver binds by order of appearance and mishandles numbered placeholders, so
// each ?N becomes a plain ? with its value repeated in that place.
QString positional(const QString& sql, const QVariantList& params, QVariantList* values) {
    static const QRegularExpression re(u"\\?(\\d+)"_s);
    QString out;
    qsizetype copied = 0;
    for (auto it = re.globalMatch(sql); it.hasNext();) {
        const auto m = it.next();
        const int n = m.captured(1).toInt();
        out += sql.mid(copied, m.capturedStart() - copied) + u'?';
        copied = m.capturedEnd();
        // With the parameters x and y, "a = ?2 OR b = ?1 OR c = ?2" gets three plain marks and the
        // values y, x, y. A number past the end of the list binds a null instead of failing.
        values->append(n <= params.size() ? params.at(n - 1) : QVariant());
    }
    return out + sql.mid(copied);
}

SqliteCatalog::Result run(QSqlQuery& q, const QString& what) {
    SqliteCatalog::Result result = SqliteCatalog::Result::of(q);
    // next() answers false both after the last row and on an error while stepping, so only the
    // query's error tells a whole result from a cut one.
    if (q.lastError().isValid()) {
        throw failure(what, q);
    }
    return result;
}

// The refusal the embedded data layer gives the procedures: the call fails with the text.
void refuse(sqlite3_context* context, int, sqlite3_value** argv) {
    const unsigned char* text = sqlite3_value_text(argv[0]);
    sqlite3_result_error(context, text ? reinterpret_cast<const char*>(text) : "refused", -1);
}

// The name search's fold, as the embedded data layer gives it.
void fold(sqlite3_context* context, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const QByteArray folded =
        tavorin::foldName(
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(argv[0]))))
            .toUtf8();
    // folded dies on return, so SQLite must take its own copy of the bytes.
    sqlite3_result_text(context, folded.constData(), int(folded.size()), SQLITE_TRANSIENT);
}

} // namespace

SqliteCatalog::Result SqliteCatalog::Result::of(QSqlQuery& q) {
    Result result;
    // Taken before the first row is read, so a result without rows still has its column names.
    const QSqlRecord record = q.record();
    for (int i = 0; i < record.count(); ++i) {
        result.columns.append(record.fieldName(i));
    }
    while (q.next()) {
        QVariantList row;
        for (int i = 0; i < record.count(); ++i) {
            row.append(q.value(i));
        }
        result.rows.append(row);
    }
    return result;
}

SqliteCatalog::SqliteCatalog(const QString& dir)
    : m_name(u"catalog-%1"_s.arg(++connectionCounter)) {
    QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, m_name);
    db.setDatabaseName(QDir(dir).filePath(u"PatientData.sqlite"_s));
    if (!db.open()) {
        throw std::runtime_error(db.lastError().text().toStdString());
    }
    const QVariant handle = db.driver()->handle();
    // The cast below is valid only for this pointer type, so the functions are registered only
    // when the driver hands out exactly that.
    if (qstrcmp(handle.typeName(), "sqlite3*") == 0) {
        sqlite3_create_function_v2(*static_cast<sqlite3* const*>(handle.data()), "tavorin_refuse",
                                   1, SQLITE_UTF8, nullptr, refuse, nullptr, nullptr, nullptr);
        sqlite3_create_function_v2(*static_cast<sqlite3* const*>(handle.data()), "tavorin_fold", 1,
                                   SQLITE_UTF8, nullptr, fold, nullptr, nullptr, nullptr);
    }
    for (const char* name : {"Billing", "Station", "Build_file"}) {
        QSqlQuery q(db);
        q.prepare(u"ATTACH DATABASE ? AS %1"_s.arg(QLatin1String(name)));
        q.addBindValue(QDir(dir).filePath(QLatin1String(name) + u".sqlite"_s));
        if (!q.exec()) {
            throw failure(u"ATTACH"_s, q);
        }
    }
}

SqliteCatalog::~SqliteCatalog() {
    { QSqlDatabase::database(m_name, false).close(); }
    // A connection must have no handle left when it is removed, which is why the closing handle
    // above is confined to its own block.
    QSqlDatabase::removeDatabase(m_name);
}

QSqlDatabase SqliteCatalog::db() const {
    // The false keeps Qt from opening a closed connection on its own.
    return QSqlDatabase::database(m_name, false);
}

QStringList SqliteCatalog::procedureNames(const QString& database) {
    const QString schema = database.isEmpty() ? u"main"_s : database;
    QStringList names;
    // A procedure has one row for each step, so DISTINCT is what lists its name once.
    for (const QVariantList& row :
         query(u"SELECT DISTINCT name FROM %1._procedures ORDER BY name"_s.arg(schema)).rows) {
        names.append(row.at(0).toString());
    }
    return names;
}

SqliteCatalog::Result SqliteCatalog::query(const QString& sql, const QVariantList& params) {
    QSqlDatabase d = db();
    QSqlQuery q(d);
    if (!q.prepare(sql)) {
        throw failure(sql, q);
    }
    for (const QVariant& p : params) {
        q.addBindValue(p);
    }
    if (!q.exec()) {
        throw failure(sql, q);
    }
    return run(q, sql);
}

SqliteCatalog::Result SqliteCatalog::call(const QString& database, const QString& name,
                                          const QVariantList& params) {
    const QString schema = database.isEmpty() ? u"main"_s : database;
    const Result steps = query(
        u"SELECT sql FROM %1._procedures WHERE name = ? COLLATE NOCASE ORDER BY step"_s.arg(schema),
        {name});
    if (steps.rows.isEmpty()) {
        throw std::runtime_error(u"no procedure %1 in %2"_s.arg(name, schema).toStdString());
    }
    QSqlDatabase d = db();
    // One transaction spans all the steps, so a step that fails to prepare or execute also undoes
    // the ones before it.
    d.transaction();
    Result last;
    for (const QVariantList& step : steps.rows) {
        QVariantList values;
        const QString sql = positional(step.at(0).toString(), params, &values);
        QSqlQuery q(d);
        // Prepared only after the earlier steps have run, so a step may use a table that one of
        // them created.
        if (!q.prepare(sql)) {
            d.rollback();
            throw failure(name, q);
        }
        for (const QVariant& v : values) {
            q.addBindValue(v);
        }
        if (!q.exec()) {
            d.rollback();
            throw failure(name, q);
        }
        // A later selecting step replaces the rows of an earlier one; a procedure without any
        // returns an empty Result.
        if (q.isSelect()) {
            last = run(q, name);
        }
    }
    d.commit();
    return last;
}
