#pragma once

#include "billingdb/BillingDatabase.h"

#include <QString>

namespace tavorin {

// Makes the embedded demo database in DIR so that it appears whole or not at all. Its
// files are made in a staging folder (StagingOwner names it) and moved into place once
// every one is complete: a new DIR is the staging folder renamed, an existing DIR gets
// the files moved in, none replacing a file already there. A run that is stopped or
// killed leaves DIR as it was; what a killed run left staged, the next run into the same
// place removes, and nothing opens it as a database meanwhile.
//
// Throws HostError when DIR is not a folder, already holds a database file, or cannot
// be written; the generator's own errors as they come.
void createDatabaseWhole(const QString& dir, const GeneratorOptions& options);

} // namespace tavorin
