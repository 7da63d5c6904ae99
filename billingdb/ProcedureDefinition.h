#pragma once

#include "SchemaTable.h"

#include <QString>
#include <QStringList>
#include <QVector>

namespace tavorin {

enum class ParameterType { Text, SmallInt, Integer, Timestamp };

struct ProcedureParameter {
    QString name; // documentation only: parameters go by position
    ParameterType type = ParameterType::Text;
};

struct ResultColumn {
    QString name; // returned with this exact case
    ColumnType type = ColumnType::Text;
};

// One stored procedure, written once in a neutral SQL that SqlDialect turns into SQLite
// catalog steps or a PostgreSQL function body. A procedure with result columns returns
// the rows of its last step; one without is an action.
struct ProcedureDefinition {
    QString database; // "Billing", "Station", "Build_file", or empty for the default database
    QString name;
    QVector<ProcedureParameter> parameters;
    QVector<ResultColumn> result;
    QStringList steps;
    QString meaning;
};

} // namespace tavorin
