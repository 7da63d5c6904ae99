#pragma once

#include <QString>

namespace tavorin {

// Shows CurrentReport in a new frmReportViewer, modally, and returns when it is closed;
// or, with directPrint, prints it once on the default printer and releases it. A failed
// print leaves the report open.
void OutputReport(bool showGroupTree, const QString& caption, bool directPrint);

} // namespace tavorin
