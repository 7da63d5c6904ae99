#pragma once

#include "reportengine/Document.h"

#include <QString>
#include <functional>

class QPainter;

namespace tavorin::reportengine {

// Paints laid-out pages. The same painting serves the PDF, the printer and the viewer.
class PageRenderer {
public:
    // Paints one page; the painter's user space must be points from the paper's corner.
    static void paint(QPainter& painter, const Document& document, int page);
    static void writePdf(const Document& document, const QString& path);
    // Prints every page once on the default printer, without a dialog. No default
    // printer, or one that cannot start the job, is a ComponentError.
    static void print(const Document& document, const QString& jobName);

    // Unit tests of the windows count print jobs without a printer; nullptr restores
    // the real printer.
    using PrintHook = std::function<void(const Document& document, const QString& jobName)>;
    static void setPrintHook(PrintHook hook);
};

} // namespace tavorin::reportengine
