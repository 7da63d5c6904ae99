#include "reportengine/PageRenderer.h"

#include "reportengine/CupsPrinter.h"
#include "reportengine/LinesPdf.h"
#include "values/ComponentError.h"
#include "values/Interruption.h"
#include "values/OutputFile.h"
#include "values/ProcessHooks.h"

#include <QBuffer>
#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QRawFont>
#include <QVector>
#include <algorithm>
#include <array>

using namespace Qt::StringLiterals;

namespace tavorin {

namespace {

// Fonts and painting need the GUI side of Qt; a host without it gets an error, not a crash.
void requireGui(const QString& what) {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        throw ComponentError::reportEngine(u"%1 needs a GUI application (QGuiApplication or "
                                           u"QApplication) in the host"_s.arg(what));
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
// only its glyphs at fixed steps. Each page's lines go out as one run, and what is the
// same on every page (the face, the glyph of each character, the run's buffers) is made
// once for the whole report.
class LineGlyphs {
public:
    LineGlyphs() = default;
    explicit LineGlyphs(const FontSpec& spec);

    bool usable() const { return m_usable; }
    double advance() const { return m_advance; }
    // Adds the line's glyphs to the page's run; false (nothing added) when the face lacks
    // one of its characters, so that the line takes the full text path with font fallback.
    bool add(const PageItem& item);
    // Draws what was added since the last call, as one run.
    void drawPage(QPainter& painter);

private:
    quint32 glyphOf(QChar c);

    QRawFont m_font;
    double m_advance = 0.0;
    bool m_usable = false;
    // The glyph of each character met so far, 0 when the face has none; Latin-1 by table.
    std::array<quint32, 256> m_latin{};
    std::array<bool, 256> m_latinKnown{};
    QHash<char16_t, quint32> m_other;
    QList<quint32> m_glyphs;
    QList<QPointF> m_positions;
};

LineGlyphs::LineGlyphs(const FontSpec& spec) {
    MonospacedFace face = monospacedFace(spec);
    m_font = face.font;
    m_advance = face.advance;
    m_usable = face.usable();
}

quint32 LineGlyphs::glyphOf(QChar c) {
    const char16_t u = c.unicode();
    if (u < 256) {
        if (!m_latinKnown[u]) {
            const QList<quint32> g = m_font.glyphIndexesForString(QString(c));
            m_latin[u] = g.size() == 1 ? g[0] : 0;
            m_latinKnown[u] = true;
        }
        return m_latin[u];
    }
    auto it = m_other.constFind(u);
    if (it == m_other.constEnd()) {
        // A surrogate half is no character of its own: such a line takes the text path.
        const QList<quint32> g =
            c.isSurrogate() ? QList<quint32>() : m_font.glyphIndexesForString(QString(c));
        it = m_other.insert(u, g.size() == 1 ? g[0] : 0);
    }
    return it.value();
}

bool LineGlyphs::add(const PageItem& item) {
    const QChar* text = item.text.constData();
    const qsizetype size = item.text.size();
    const qsizetype mark = m_glyphs.size();
    for (qsizetype i = 0; i < size; ++i) {
        // Blanks draw nothing; leaving them out of the run halves what a statement
        // writes, and readers of the PDF still see the gaps by position.
        if (text[i] == QLatin1Char(' ')) {
            continue;
        }
        const quint32 glyph = glyphOf(text[i]);
        if (glyph == 0) {
            m_glyphs.resize(mark);
            m_positions.resize(mark);
            return false;
        }
        m_glyphs.push_back(glyph);
        m_positions.push_back(
            QPointF(item.baseline.x() + double(i) * m_advance, item.baseline.y()));
    }
    return true;
}

void LineGlyphs::drawPage(QPainter& painter) {
    if (m_glyphs.isEmpty()) {
        return;
    }
    QGlyphRun run;
    run.setRawFont(m_font);
    run.setGlyphIndexes(m_glyphs);
    run.setPositions(m_positions);
    painter.drawGlyphRun(QPointF(0.0, 0.0), run);
    // Emptied, their room kept for the next page.
    m_glyphs.resize(0);
    m_positions.resize(0);
}

// One LineGlyphs for each font of a lines body: its pages may be set in several sizes.
class DocumentGlyphs {
public:
    DocumentGlyphs() = default;
    explicit DocumentGlyphs(const Document& document) {
        if (document.hasLines) {
            for (const FontSpec& spec : document.fonts) {
                m_fonts.push_back(LineGlyphs(spec));
            }
        }
    }
    // The glyphs of the item's font, when that font prints by glyph runs.
    LineGlyphs* of(const PageItem& item) {
        return item.font >= 0 && item.font < m_fonts.size() && m_fonts[item.font].usable()
                   ? &m_fonts[item.font]
                   : nullptr;
    }
    void drawPage(QPainter& painter) {
        for (LineGlyphs& glyphs : m_fonts) {
            glyphs.drawPage(painter);
        }
    }

private:
    QVector<LineGlyphs> m_fonts;
};

void paintWith(QPainter& painter, const Document& document, int pageIndex,
               const QVector<QFont>& fonts, DocumentGlyphs& glyphs) {
    if (pageIndex < 0 || pageIndex >= document.pages.size()) {
        return;
    }
    const Page& page = document.pages[pageIndex];
    painter.setPen(QPen(Qt::black, 0.5));
    int currentFont = -1;
    auto useFont = [&](int font) {
        if (font != currentFont && font < fonts.size()) {
            painter.setFont(fonts[font]);
            currentFont = font;
        }
    };
    for (const PageItem& item : page.items) {
        switch (item.kind) {
        case PageItem::Kind::Line:
            if (LineGlyphs* runs = glyphs.of(item); !runs || !runs->add(item)) {
                useFont(item.font);
                painter.drawText(item.baseline, item.text);
            }
            break;
        case PageItem::Kind::Text:
            useFont(item.font);
            painter.drawText(item.rect, item.align, item.text);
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
    glyphs.drawPage(painter);
}

} // namespace

struct TextGeometry::Fonts {
    QImage device; // 72 dots per inch: one pixel is one point of the page
    QVector<QFont> fonts;
    DocumentGlyphs glyphs;
};

TextGeometry::TextGeometry(const Document& document) : m_fonts(std::make_unique<Fonts>()) {
    m_fonts->device = QImage(1, 1, QImage::Format_ARGB32);
    m_fonts->device.setDotsPerMeterX(qRound(72.0 / 0.0254));
    m_fonts->device.setDotsPerMeterY(qRound(72.0 / 0.0254));
    m_fonts->fonts = fontsFor(document, m_fonts->device.logicalDpiY());
    m_fonts->glyphs = DocumentGlyphs(document);
}

TextGeometry::~TextGeometry() = default;

QRectF TextGeometry::bounds(const PageItem& item, int start, int length) const {
    if (item.font < 0 || item.font >= m_fonts->fonts.size()) {
        return {};
    }
    const QFontMetricsF metrics(m_fonts->fonts[item.font], &m_fonts->device);
    const auto advance = [&](int from, int count) {
        if (const LineGlyphs* runs =
                item.kind == PageItem::Kind::Line ? m_fonts->glyphs.of(item) : nullptr) {
            return count * runs->advance();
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
    DocumentGlyphs glyphs(document);
    paintWith(painter, document, page, fontsFor(document, painter), glyphs);
}

namespace {

// Qt's engine writes every report; a lines report goes to the lines writer instead, when it
// sets it, unless the caller asks for Qt's engine alone. (A form report's writer needs no
// Qt GUI: the core tries it before the paint part is loaded.)
void writePdfTo(const Document& document, QIODevice& device, const QString& what, int fromPage,
                int toPage, bool linesWriter = true) {
    requireGui(what);
    const auto [first, last] = pdfPageSpan(document, fromPage, toPage);
    if (linesWriter && !document.pages.isEmpty()) {
        if (const auto bytes = LinesPdf::write(document, first, last, pdfXmpMetadata(document))) {
            if (device.write(*bytes) != bytes->size()) {
                throw ComponentError::reportEngine(
                    u"Cannot write %1: %2"_s.arg(what, device.errorString()));
            }
            return;
        }
    }
    QPdfWriter writer(&device);
    // One device unit per point: the layout's coordinates go to the file unchanged.
    writer.setResolution(72);
    writer.setPageLayout(pageLayout(document));
    writer.setTitle(document.title);
    writer.setCreator(u"Tavorin"_s);
    if (const QByteArray xmp = pdfXmpMetadata(document); !xmp.isEmpty()) {
        writer.setDocumentXmpMetadata(xmp);
    }
    QPainter painter;
    if (!painter.begin(&writer)) {
        throw ComponentError::reportEngine(u"Cannot write %1"_s.arg(what));
    }
    const QVector<QFont> fonts = fontsFor(document, painter);
    DocumentGlyphs glyphs(document);
    for (int p = first; p <= last; ++p) {
        if (p > first) {
            stopPoint("writing-pdf");
        }
        throwIfInterrupted();
        if (p > first) {
            writer.newPage();
        }
        paintWith(painter, document, p, fonts, glyphs);
    }
    if (!painter.end()) {
        throw ComponentError::reportEngine(u"Cannot write %1"_s.arg(what));
    }
}

} // namespace

void PageRenderer::paintPdf(const Document& document, QIODevice& device, const QString& what,
                            int fromPage, int toPage, bool linesWriter) {
    writePdfTo(document, device, what, fromPage, toPage, linesWriter);
}

void PageRenderer::paintOn(PrinterPages& printer, const Document& document,
                           const QString& jobName) {
    if (hooks::printJob().isInstalled()) {
        hooks::printJob()(document, jobName);
        return;
    }
    requireGui(u"Printing the report \"%1\""_s.arg(jobName));
    printer.prepare(jobName, pageLayout(document));
    const auto [first, last] = pdfPageSpan(document, printer.fromPage(), printer.toPage());
    QPagedPaintDevice& device = printer.device();
    QPainter painter;
    if (!painter.begin(&device)) {
        throw ComponentError::reportEngine(
            u"The printer \"%1\" did not accept the report \"%2\""_s.arg(printer.printerName(),
                                                                         jobName));
    }
    const double scale = printer.resolution() / 72.0;
    const QVector<QFont> fonts = fontsFor(document, painter);
    DocumentGlyphs glyphs(document);
    for (int p = first; p <= last; ++p) {
        if (interruptionSignal() != 0) {
            // A stopped run sends no half report to the printer.
            printer.abort();
            painter.end();
            throwIfInterrupted();
        }
        if (p > first && !device.newPage()) {
            painter.end();
            throw ComponentError::reportEngine(u"The printer \"%1\" stopped at page %2 of the "
                                               u"report \"%3\""_s.arg(printer.printerName())
                                                   .arg(p + 1)
                                                   .arg(jobName));
        }
        painter.resetTransform();
        painter.scale(scale, scale);
        paintWith(painter, document, p, fonts, glyphs);
    }
    if (!painter.end()) {
        throw ComponentError::reportEngine(
            u"The printer \"%1\" could not finish the report \"%2\""_s.arg(printer.printerName(),
                                                                           jobName));
    }
}

} // namespace tavorin
