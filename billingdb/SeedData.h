#pragma once

#include "TableRows.h"

namespace tavorin {

// The rows every hospital has before its first patient: revenue codes, laboratory sections,
// locations, the billing officials, the bill footers and the statement office's reference row.
QVector<TableRows> hospitalSeedRows();

} // namespace tavorin
