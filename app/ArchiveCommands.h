#pragma once

#include <QStringList>

namespace tavorin {

// The statement archive's commands: what was issued, reproducing it, checking it.
int runHistory(const QStringList& arguments);
int runReprint(const QStringList& arguments);
int runVerify(const QStringList& arguments);

} // namespace tavorin
