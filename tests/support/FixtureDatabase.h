#pragma once

#include "support/TestDatabase.h"

namespace tavorin::testing {

// A reference billing database with the component's shared connection open on it, as a
// front-end would have it after EstablishedConnection.
class FixtureDatabase : public TestDatabase {
public:
    explicit FixtureDatabase(BackendKind backend = BackendKind::Sqlite);
    ~FixtureDatabase();

    QString dir() const { return folder(); }
    BackendKind backend() const { return kind(); }
};

} // namespace tavorin::testing
