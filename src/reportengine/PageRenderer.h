#pragma once

#include "reportengine/Document.h"
#include "reportengine/PrintSettings.h"

#include <QByteArray>
#include <QRectF>
#include <QString>
#include <memory>
#include <utility>

class QIODevice;
class QPageLayout;
class QPagedPaintDevice;
class QPainter;
class QPrinter;

namespace tavorin {

// A printer that a print dialog set up, as the painting needs it. Qt's print support
// (and the widgets under it) is loaded with the windows only, so the painting reaches the
// printer through this, never through QPrinter itself.
class PrinterPages {
public:
    virtual ~PrinterPages() = default;
    virtual QPagedPaintDevice& device() = 0;
    virtual QString printerName() const = 0;
    // The dialog's page range, from 1; 0 for the first or the last page.
    virtual int fromPage() const = 0;
    virtual int toPage() const = 0;
    virtual int resolution() const = 0;
    // Names the job and sets the paper before the first page is painted.
    virtual void prepare(const QString& jobName, const QPageLayout& layout) = 0;
    // Drops what was sent so far.
    virtual void abort() = 0;
};

// Paints laid-out pages. The same painting serves the PDF, the printer and the viewer.
class PageRenderer {
public:
    // Paints one page; the painter's user space must be points from the paper's corner.
    static void paint(QPainter& painter, const Document& document, int page);
    // Writes the PDF, signed through hooks::pdfSigning(); `signedAs` says what it is in the
    // signature (the document's title when empty).
    static void writePdf(const Document& document, const QString& path,
                         const QString& signedAs = {});
    // The PDF of pages fromPage to toPage (from 1; 0 for the first or the last).
    static QByteArray pdfBytes(const Document& document, int fromPage = 0, int toPage = 0);
    // The same through Qt's own engine alone, which draws each character of a lines report
    // on its own: the pages the lines writer's are held against.
    static QByteArray qtPdfBytes(const Document& document, int fromPage = 0, int toPage = 0);
    // Prints every page once on the printer of the settings (the CUPS default when they
    // name none), without a dialog; to hooks::printJob() instead when one is installed. A printer
    // that is not there, or one that refuses the job, is a ComponentError.
    static PrintedJob print(const Document& document, const QString& jobName,
                            const PrintSettings& settings = {});
    // Paints the pages a print dialog chose (its page range; the printer makes the
    // copies) on a printer set up by that dialog; to hooks::printJob() instead when one is
    // installed.
    static void paintOn(PrinterPages& printer, const Document& document, const QString& jobName);
    // The same on a QPrinter; defined with the viewer, beside Qt's print support.
    static void paintOn(QPrinter& printer, const Document& document, const QString& jobName);
    // The PDF of pages fromPage to toPage painted to the device: by the lines writer where
    // it sets the document (unless linesWriter is false), else by Qt's engine. The paint
    // part's own; the core reaches it through PaintPart. `what` names it in errors.
    static void paintPdf(const Document& document, QIODevice& device, const QString& what,
                         int fromPage, int toPage, bool linesWriter);
};

// The XMP metadata a PDF of the document carries (its title and subject), none when it has
// no subject: Qt's PDF writer sets the title alone, and readers look for the subject there.
QByteArray pdfXmpMetadata(const Document& document);
// Pages fromPage to toPage (from 1; 0 for the first or the last) as the first and last page
// index (from 0) of the document, within its pages.
std::pair<int, int> pdfPageSpan(const Document& document, int fromPage, int toPage);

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

} // namespace tavorin
