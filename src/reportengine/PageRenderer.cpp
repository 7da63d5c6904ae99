#include "reportengine/PageRenderer.h"

#include "values/ComponentError.h"
#include "values/Interruption.h"
#include "values/OutputFile.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRawFont>
#include <QVector>

namespace tavorin::reportengine {

namespace {

ComponentError engineError(const QString& text) {
    return ComponentError(ComponentError::ReportEngine, text,
                          QStringLiteral("Tavorin report engine"));
}

// Fonts and painting need the GUI side of Qt; a host without it gets an error, not a crash.
void requireGui(const QString& what) {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        throw engineError(QStringLiteral("%1 needs a GUI application (QGuiApplication or "
                                         "QApplication) in the host")
                              .arg(what));
    }
}

QPageLayout pageLayout(const Document& document) {
    const QSizeF paper = document.landscape ? document.pageSize.transposed() : document.pageSize;
    return QPageLayout(QPageSize(paper, QPageSize::Point, QString(), QPageSize::FuzzyMatch),
                       document.landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(0, 0, 0, 0));
}

// Fonts are given in points of the page. The painter scales points to device pixels, so
// each font is sized for the device's own resolution to come out at its size on paper.
QVector<QFont> fontsFor(const Document& document, double dpi) {
    QVector<QFont> fonts;
    fonts.reserve(document.fonts.size());
    for (const FontSpec& spec : document.fonts) {
        QFont font(spec.family);
        // No shaping: ligatures would turn "fi" into one glyph and break the text that a
        // reader copies or searches out of the PDF.
        font.setStyleStrategy(QFont::StyleStrategy(QFont::PreferMatch | QFont::PreferNoShaping));
        font.setPointSizeF(spec.size * 72.0 / dpi);
        font.setBold(spec.bold);
        font.setItalic(spec.italic);
        font.setKerning(false);
        font.setHintingPreference(QFont::PreferNoHinting);
        fonts.push_back(font);
    }
    return fonts;
}

QVector<QFont> fontsFor(const Document& document, const QPainter& painter) {
    return fontsFor(document, painter.device() ? painter.device()->logicalDpiY() : 72.0);
}

// The lines of a lines body are drawn as glyph runs: a monospaced line needs no shaping,
// only its glyphs at fixed steps, which keeps a long statement quick to write.
struct LineGlyphs {
    QRawFont font;
    double advance = 0.0;
    bool usable = false;
};

LineGlyphs lineGlyphsFor(const Document& document) {
    LineGlyphs glyphs;
    if (!document.hasLines || document.fonts.isEmpty()) {
        return glyphs;
    }
    const FontSpec& spec = document.fonts[0];
    QFont font(spec.family);
    font.setPixelSize(100);
    font.setStyleHint(QFont::Monospace);
    QRawFont raw = QRawFont::fromFont(font);
    if (!raw.isValid()) {
        return glyphs;
    }
    raw.setPixelSize(spec.size);
    const QList<quint32> m = raw.glyphIndexesForString(QStringLiteral("M"));
    if (m.isEmpty() || m[0] == 0) {
        return glyphs;
    }
    const QList<QPointF> advances = raw.advancesForGlyphIndexes(m);
    glyphs.advance = advances.isEmpty() ? 0.0 : advances[0].x();
    glyphs.font = raw;
    glyphs.usable = glyphs.advance > 0;
    return glyphs;
}

void drawLine(QPainter& painter, const LineGlyphs& glyphs, const PageItem& item) {
    if (glyphs.usable) {
        const QList<quint32> indexes = glyphs.font.glyphIndexesForString(item.text);
        // A character the face lacks goes through the full text path, with font fallback.
        if (indexes.size() == item.text.size() && !indexes.contains(0u)) {
            // Blanks draw nothing; leaving them out of the run halves what a statement
            // writes, and readers of the PDF still see the gaps by position.
            QList<quint32> drawn;
            QList<QPointF> positions;
            drawn.reserve(indexes.size());
            positions.reserve(indexes.size());
            const QChar* text = item.text.constData();
            for (int i = 0; i < indexes.size(); ++i) {
                if (text[i] != QLatin1Char(' ')) {
                    drawn.push_back(indexes[i]);
                    positions.push_back(QPointF(i * glyphs.advance, 0.0));
                }
            }
            if (drawn.isEmpty()) {
                return;
            }
            QGlyphRun run;
            run.setRawFont(glyphs.font);
            run.setGlyphIndexes(drawn);
            run.setPositions(positions);
            painter.drawGlyphRun(item.baseline, run);
            return;
        }
    }
    painter.drawText(item.baseline, item.text);
}

void paintWith(QPainter& painter, const Document& document, int pageIndex,
               const QVector<QFont>& fonts, const LineGlyphs& glyphs) {
    if (pageIndex < 0 || pageIndex >= document.pages.size()) {
        return;
    }
    const Page& page = document.pages[pageIndex];
    painter.setPen(QPen(Qt::black, 0.5));
    int currentFont = -1;
    for (const PageItem& item : page.items) {
        switch (item.kind) {
        case PageItem::Kind::Line:
        case PageItem::Kind::Text:
            if (item.font != currentFont && item.font < fonts.size()) {
                painter.setFont(fonts[item.font]);
                currentFont = item.font;
            }
            if (item.kind == PageItem::Kind::Line) {
                drawLine(painter, glyphs, item);
            } else {
                painter.drawText(item.rect, item.align, item.text);
            }
            break;
        case PageItem::Kind::Rule:
            painter.setPen(QPen(Qt::black, item.lineWidth));
            painter.drawLine(item.rule);
            break;
        case PageItem::Kind::Box:
            painter.setPen(QPen(Qt::black, item.lineWidth));
            painter.setBrush(item.fill ? QBrush(QColor(230, 230, 230)) : QBrush(Qt::NoBrush));
            painter.drawRect(item.rect);
            painter.setBrush(Qt::NoBrush);
            break;
        }
    }
}

} // namespace

struct TextGeometry::Fonts {
    QImage device; // 72 dots per inch: one pixel is one point of the page
    QVector<QFont> fonts;
    LineGlyphs glyphs;
};

TextGeometry::TextGeometry(const Document& document) : m_fonts(std::make_unique<Fonts>()) {
    m_fonts->device = QImage(1, 1, QImage::Format_ARGB32);
    m_fonts->device.setDotsPerMeterX(qRound(72.0 / 0.0254));
    m_fonts->device.setDotsPerMeterY(qRound(72.0 / 0.0254));
    m_fonts->fonts = fontsFor(document, m_fonts->device.logicalDpiY());
    m_fonts->glyphs = lineGlyphsFor(document);
}

TextGeometry::~TextGeometry() = default;

QRectF TextGeometry::bounds(const PageItem& item, int start, int length) const {
    if (item.font < 0 || item.font >= m_fonts->fonts.size()) {
        return {};
    }
    const QFontMetricsF metrics(m_fonts->fonts[item.font], &m_fonts->device);
    const auto advance = [&](int from, int count) {
        if (item.kind == PageItem::Kind::Line && m_fonts->glyphs.usable) {
            return count * m_fonts->glyphs.advance;
        }
        return metrics.horizontalAdvance(item.text.mid(from, count));
    };
    const double height = metrics.ascent() + metrics.descent();
    if (item.kind == PageItem::Kind::Line) {
        return QRectF(item.baseline.x() + advance(0, start), item.baseline.y() - metrics.ascent(),
                      advance(start, length), height);
    }
    if (item.align & Qt::TextWordWrap) {
        // Where a wrapped text breaks is the painter's: the whole frame is marked.
        return item.rect;
    }
    const double whole = advance(0, static_cast<int>(item.text.size()));
    double left = item.rect.left();
    if (item.align & Qt::AlignRight) {
        left = item.rect.right() - whole;
    } else if (item.align & Qt::AlignHCenter) {
        left = item.rect.center().x() - whole / 2.0;
    }
    return QRectF(left + advance(0, start), item.rect.center().y() - height / 2.0,
                  advance(start, length), height);
}

void PageRenderer::paint(QPainter& painter, const Document& document, int page) {
    paintWith(painter, document, page, fontsFor(document, painter), lineGlyphsFor(document));
}

void PageRenderer::writePdf(const Document& document, const QString& path) {
    requireGui(QStringLiteral("Writing the PDF file %1").arg(path));
    OutputFile file(path);
    if (!file.open()) {
        throw engineError(
            QStringLiteral("Cannot write the PDF file %1: %2").arg(path, file.errorString()));
    }
    QPdfWriter writer(file.device());
    // One device unit per point: the layout's coordinates go to the file unchanged.
    writer.setResolution(72);
    writer.setPageLayout(pageLayout(document));
    writer.setTitle(document.title);
    writer.setCreator(QStringLiteral("Tavorin"));
    QPainter painter;
    if (!painter.begin(&writer)) {
        throw engineError(QStringLiteral("Cannot write the PDF file %1").arg(path));
    }
    const QVector<QFont> fonts = fontsFor(document, painter);
    const LineGlyphs glyphs = lineGlyphsFor(document);
    for (int p = 0; p < document.pages.size(); ++p) {
        throwIfInterrupted();
        if (p > 0) {
            writer.newPage();
        }
        paintWith(painter, document, p, fonts, glyphs);
    }
    if (!painter.end()) {
        throw engineError(QStringLiteral("Cannot write the PDF file %1").arg(path));
    }
    // The PDF's trailer is written last: a file without it was cut short.
    if (!file.finish(QByteArrayLiteral("%%EOF\n"), QByteArrayLiteral("startxref"))) {
        throw engineError(QStringLiteral("The PDF file %1 was not written whole: %2")
                              .arg(path, file.errorString()));
    }
}

namespace {
PageRenderer::PrintHook& printHook() {
    static PageRenderer::PrintHook hook;
    return hook;
}
} // namespace

void PageRenderer::setPrintHook(PrintHook hook) {
    printHook() = std::move(hook);
}

void PageRenderer::print(const Document& document, const QString& jobName) {
    if (printHook()) {
        printHook()(document, jobName);
        return;
    }
    requireGui(QStringLiteral("Printing the report \"%1\"").arg(jobName));
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull()) {
        throw engineError(QStringLiteral("No default printer is set up, so the report \"%1\" "
                                         "cannot be printed")
                              .arg(jobName));
    }
    QPrinter printer(info, QPrinter::HighResolution);
    printer.setDocName(jobName);
    printer.setFullPage(true);
    printer.setCopyCount(1);
    printer.setPageLayout(pageLayout(document));
    QPainter painter;
    if (!painter.begin(&printer)) {
        throw engineError(QStringLiteral("The printer \"%1\" did not accept the report \"%2\"")
                              .arg(info.printerName(), jobName));
    }
    const double scale = printer.resolution() / 72.0;
    const QVector<QFont> fonts = fontsFor(document, painter);
    const LineGlyphs glyphs = lineGlyphsFor(document);
    for (int p = 0; p < document.pages.size(); ++p) {
        if (interruptionSignal() != 0) {
            // A stopped run sends no half report to the printer.
            printer.abort();
            painter.end();
            throwIfInterrupted();
        }
        if (p > 0 && !printer.newPage()) {
            painter.end();
            throw engineError(QStringLiteral("The printer \"%1\" stopped at page %2 of the "
                                             "report \"%3\"")
                                  .arg(info.printerName())
                                  .arg(p + 1)
                                  .arg(jobName));
        }
        painter.resetTransform();
        painter.scale(scale, scale);
        paintWith(painter, document, p, fonts, glyphs);
    }
    if (!painter.end()) {
        throw engineError(QStringLiteral("The printer \"%1\" could not finish the report \"%2\"")
                              .arg(info.printerName(), jobName));
    }
}

} // namespace tavorin::reportengine
