#pragma once

// A billing database that holds the call contract and nothing else: every procedure the
// component calls, answering from tables of this hospital's own whose names and columns
// the component cannot know, and the three tables the component reads directly. It is
// filled with the rows of a reference database, so that every flow can be compared with
// the same flow on the reference database.

#include "support/TestDatabase.h"

#include <QString>
#include <QStringList>

namespace tavorin::testing {

class ContractDatabase : public TestDatabase {
public:
    // An empty database on the backend; fill() gives it its hospital.
    explicit ContractDatabase(BackendKind backend);

    // Copies the rows of the reference database's own tables into the private tables.
    // The reference is a database of the same backend that holds the reference schema.
    void fill(const TestDatabase& reference);

    // Names of what the database holds, as its catalog lists them (lower-cased): its
    // tables, and its procedures (the embedded catalog's names, the server's functions).
    QStringList tableNames() const;
    QStringList procedureNames() const;

    // The procedures the contract names, and the one the line templates print from.
    static QStringList contractProcedures();
    // The tables the component may read directly (lower-cased, unqualified).
    static QStringList directReadTables();
};

} // namespace tavorin::testing
