#pragma once

#include "billingdb/BillingDatabase.h"

#include <QString>
#include <QTemporaryDir>
#include <QVariant>
#include <memory>
#include <ostream>
#include <vector>

// What the component sends and reads for each call: the procedure's database, name, sample
// parameters, and the result columns it reads (empty for an action). Written from the
// component's side of the contract, not from the database's own description.
struct ExpectedCall {
    const char* database;
    const char* name;
    QVariantList params;
    QStringList columns;
};

std::vector<ExpectedCall> componentCalls();

inline void PrintTo(const ExpectedCall& call, std::ostream* os) {
    *os << call.name;
}

// A temporary folder holding a reference database.
struct TestDatabase {
    std::unique_ptr<QTemporaryDir> dir = std::make_unique<QTemporaryDir>();
    QString path() const { return dir->path(); }
};
