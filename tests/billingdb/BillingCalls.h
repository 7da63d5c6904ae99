#pragma once

#include "support/ComponentCalls.h"

#include <vector>

// The component's calls about the first admission of the demo hospital, the one whose
// every lookup has a row.
inline std::vector<tavorin::testing::ComponentCall> billingCalls() {
    return tavorin::testing::componentCalls({QStringLiteral("A000001"), QStringLiteral("H000001"),
                                             QStringLiteral("000001B"),
                                             QStringLiteral("LABORATORY")});
}
