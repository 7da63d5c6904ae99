#pragma once

#include "SchemaTable.h"

#include <QStringList>

namespace tavorin {

// The databases of the reference hospital; the default database (the one the front-end
// names when it connects) holds only procedures.
QStringList namedDatabases(); // Billing, Station, Build_file

// Every table of the reference database, in creation order.
const QVector<SchemaTable>& billingTables();

} // namespace tavorin
