#pragma once

#include "HostError.h"

namespace tavorin {

// A command line the program cannot read: an unknown option, a missing value or a
// missing required option. Its line points the user to the command's help.
class UsageError : public HostError {
public:
    using HostError::HostError;
};

} // namespace tavorin
