#pragma once

#include "reportengine/Document.h"

#include <QRectF>
#include <QString>
#include <functional>
#include <memory>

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

// Where the characters of a page's texts are drawn, so the viewer can mark found text.
class TextGeometry {
public:
    explicit TextGeometry(const Document& document);
    ~TextGeometry();
    // The box of length characters from start of a Line or Text item, in points of the page.
    QRectF bounds(const PageItem& item, int start, int length) const;

private:
    struct Fonts;
    std::unique_ptr<Fonts> m_fonts;
};

} // namespace tavorin::reportengine
