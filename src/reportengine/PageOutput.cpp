// The report engine's outputs that are made of painted pages, on the core's side: the PDF
// file and its signing, the PDF bytes a print sends, the print itself. The painting is the
// paint part's (PaintPart.h), loaded only when a page is first painted.

#include "reportengine/CupsPrinter.h"
#include "reportengine/PageRenderer.h"
#include "reportengine/PaintPart.h"
#include "reportengine/PdfPart.h"
#include "values/ComponentError.h"
#include "values/OutputFile.h"
#include "values/ProcessHooks.h"

#include <QBuffer>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace tavorin {

namespace {

// The paint part, with an application object that paints: the module's own application
// becomes one; a host's own application without Qt's GUI side gets an error, not a crash.
PaintPart& painting(const QString& what) {
    PaintPart& part = paintPart();
    if (!hasPaintingApplication()) {
        throw ComponentError::reportEngine(u"%1 needs a GUI application (QGuiApplication or "
                                           u"QApplication) in the host"_s.arg(what));
    }
    return part;
}

// The PDF of the document's pages fromPage to toPage (from 1; 0 for the first or the
// last). Writers that need no Qt GUI are tried here first, before the paint part is
// loaded; whatever they cannot set goes to the part (the lines writer, then Qt's engine).
QByteArray pdfOf(const Document& document, const QString& what, const QString& step, int fromPage,
                 int toPage, bool linesWriter = true) {
    if (linesWriter && !document.hasLines && !document.pages.isEmpty()) {
        const auto [first, last] = pdfPageSpan(document, fromPage, toPage);
        if (auto bytes = pdfPart().writeForm(document, first, last, pdfXmpMetadata(document))) {
            return *std::move(bytes);
        }
    }
    PaintPart& part = painting(step);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    part.writePdf(document, buffer, what, fromPage, toPage, linesWriter);
    return buffer.data();
}

QString reportPdf(const Document& document) {
    return u"the PDF of the report \"%1\""_s.arg(document.title);
}

} // namespace

QByteArray pdfXmpMetadata(const Document& document) {
    if (document.subject.isEmpty()) {
        return {};
    }
    const auto escaped = [](const QString& text) { return text.toHtmlEscaped(); };
    return u"<?xpacket begin=\"\uFEFF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
           u"<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
           u"<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
           u"<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
           u"xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">\n"
           u"<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">%1</rdf:li></rdf:Alt>"
           u"</dc:title>\n"
           u"<dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">%2</rdf:li></rdf:Alt>"
           u"</dc:description>\n"
           u"<xmp:CreatorTool>Tavorin</xmp:CreatorTool>\n"
           u"</rdf:Description>\n"
           u"</rdf:RDF>\n"
           u"</x:xmpmeta>\n"
           u"<?xpacket end=\"w\"?>"_s.arg(escaped(document.title), escaped(document.subject))
               .toUtf8();
}

std::pair<int, int> pdfPageSpan(const Document& document, int fromPage, int toPage) {
    const int pages = std::max<int>(1, document.pages.size());
    const int first = fromPage > 0 ? std::min(fromPage, pages) : 1;
    const int last = toPage > 0 ? std::clamp(toPage, first, pages) : pages;
    return {first - 1, last - 1};
}

void PageRenderer::writePdf(const Document& document, const QString& path,
                            const QString& signedAs) {
    // Made and signed in memory first: a file never appears unsigned, nor at all when the
    // signing certificate fails.
    const QByteArray pdf = pdfOf(document, u"the PDF file %1"_s.arg(path),
                                 u"Writing the PDF file %1"_s.arg(path), 0, 0);
    const QByteArray bytes =
        hooks::pdfSigning()(pdf, signedAs.isEmpty() ? document.title : signedAs);
    OutputFile file(path);
    if (!file.open()) {
        throw ComponentError::reportEngine(
            u"Cannot write the PDF file %1: %2"_s.arg(path, file.errorString()));
    }
    file.device()->write(bytes);
    // The PDF's trailer is written last: a file without it was cut short.
    if (!file.finish(QByteArrayLiteral("%%EOF\n"), QByteArrayLiteral("startxref"))) {
        throw ComponentError::reportEngine(
            u"The PDF file %1 was not written whole: %2"_s.arg(path, file.errorString()));
    }
}

QByteArray PageRenderer::pdfBytes(const Document& document, int fromPage, int toPage) {
    const QString what = reportPdf(document);
    return pdfOf(document, what, what, fromPage, toPage);
}

QByteArray PageRenderer::qtPdfBytes(const Document& document, int fromPage, int toPage) {
    const QString what = reportPdf(document);
    return pdfOf(document, what, what, fromPage, toPage, false);
}

PrintedJob PageRenderer::print(const Document& document, const QString& jobName,
                               const PrintSettings& settings) {
    if (hooks::printJob().isInstalled()) {
        hooks::printJob()(document, jobName);
        return PrintedJob{settings.printer, 0, jobName, settings.modeFor(settings.printer)};
    }
    painting(u"Printing the report \"%1\""_s.arg(jobName));
    return CupsPrinter::print(document, jobName, settings);
}

} // namespace tavorin
