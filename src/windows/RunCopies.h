#pragma once

#include <QString>

namespace tavorin {

class Report;

// Writes a report that was shown or printed to the run's PDF and text files, when the
// host set them. The second report of one request goes to NAME-2.EXT, the third to
// NAME-3.EXT, and so on.
void writeRunCopies(Report& report);

// path with "-n" before its extension; path itself for n 1.
QString numberedPath(const QString& path, int n);

} // namespace tavorin
