#pragma once

#include "ProcedureDefinition.h"
#include "SchemaTable.h"

#include <QString>
#include <QStringList>

namespace tavorin {

// The SQL that differs between the embedded SQLite files and PostgreSQL; everything else
// is written once. Neutral SQL uses ?1..?n for the parameters, database-qualified table
// names (Billing.tbPatient) and a few macros for date arithmetic:
//   @ADDDAYS(date, n)  the ISO date n days later
//   @DAYS(a, b)        whole days from the date part of b to the date part of a
//   @TS(x)             a date-time parameter as 'YYYY-MM-DD HH:MM:SS'
//   @REAL              the double-precision type name
//   @FOLD(text)        the text as the name search compares it (NameFold.h)
//   @ISDATE(text)      true when the text is a real calendar date 'YYYY-MM-DD'
//   @ISTS(x)           true when the date-time parameter x is a real, finite date and time
//   @REFUSE(message)   a whole step of an action procedure: when the message is not null,
//                      the call fails with it and nothing of the call takes effect
class SqlDialect {
public:
    enum class Kind { Sqlite, Postgres };

    explicit SqlDialect(Kind kind) : m_kind(kind) {}
    Kind kind() const { return m_kind; }

    // CREATE TABLE and CREATE INDEX statements; SQLite names are unqualified because each
    // database is its own file.
    QStringList createTable(const SchemaTable& table) const;

    // The neutral SQL of one statement in this dialect.
    QString translate(const QString& neutralSql) const;

    // PostgreSQL: the CREATE FUNCTION statement of a procedure.
    QString createFunction(const ProcedureDefinition& procedure) const;

    // The schema that holds a database's objects in PostgreSQL ("public" for the default).
    static QString postgresSchema(const QString& database);
    static QString postgresParameterType(ParameterType type);

private:
    QString columnType(ColumnType type) const;
    QString expandMacros(const QString& sql) const;

    Kind m_kind;
};

} // namespace tavorin
