#pragma once

#include "values/ComponentError.h"
#include "values/ProcessHooks.h"

#include <QString>
#include <algorithm>
#include <functional>

namespace tavorin::testing {

inline int& databaseCallsCounted() {
    static int calls = 0;
    return calls;
}

// The tests' fault switch on the database-call hook: the Nth database call from now (1 = the
// next one) fails with a database error and never reaches the database; 0 switches the fault
// off. Either way the calls are counted from here on.
inline void failNthDatabaseCall(int n) {
    databaseCallsCounted() = 0;
    hooks::databaseCall().install(
        [countdown = std::max(n, 0)](const std::function<QString()>& call) mutable {
            const int number = ++databaseCallsCounted();
            if (countdown > 0 && --countdown == 0) {
                throw ComponentError(ComponentError::Database,
                                     QStringLiteral("Injected failure of database call %1 (%2).")
                                         .arg(number)
                                         .arg(call()));
            }
        });
}

// The calls are counted from the program's start, as a test that never set the switch
// still compares counts.
inline const bool databaseCallsCountedFromStart = [] {
    failNthDatabaseCall(0);
    return true;
}();

// Database calls made since the last failNthDatabaseCall (the failed one included), so a
// test can fail each call of an operation in turn until the operation gets through.
inline int databaseCallCount() {
    return databaseCallsCounted();
}

} // namespace tavorin::testing
