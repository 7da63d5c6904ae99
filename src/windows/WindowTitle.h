#pragma once

#include <QString>

namespace tavorin {

// A viewer window's title: the report's caption, then whose statement it is, so that two
// open windows (and their task bar entries) tell their patients apart. The caption stays
// first and whole; without an admission and a patient the title is the caption alone.
QString viewerTitle(const QString& caption, const QString& admission, const QString& patient);

} // namespace tavorin
