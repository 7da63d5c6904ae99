#include "reportengine/LinesPdf.h"

#include "reportengine/PdfObjects.h"

#include <QDateTime>
#include <QFont>
#include <QHash>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QTextItem>
#include <QVector>
#include <QtGlobal>
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <hb-subset.h>
#include <hb.h>
#include <limits>
#include <map>
#include <memory>
#include <tuple>
#include <zlib.h>

using namespace Qt::StringLiterals;

namespace tavorin {

MonospacedFace monospacedFace(const FontSpec& spec) {
    QFont font(spec.family);
    font.setPixelSize(100);
    font.setStyleHint(QFont::Monospace);
    QRawFont raw = QRawFont::fromFont(font);
    if (!raw.isValid()) {
        return {};
    }
    raw.setPixelSize(spec.size);
    const QList<quint32> m = raw.glyphIndexesForString(u"M"_s);
    if (m.isEmpty() || m[0] == 0) {
        return {};
    }
    const QList<QPointF> advances = raw.advancesForGlyphIndexes(m);
    MonospacedFace face;
    face.font = raw;
    face.advance = advances.isEmpty() ? 0.0 : std::max(0.0, advances[0].x());
    return face;
}

namespace {

using namespace pdf;

// Positions are kept in ten-thousandths of a point: what the file says, exactly, so that
// moves from one line to the next add up to where each line stands.
constexpr double kUnit = 10000.0;

qint64 units(double points) {
    return std::llround(points * kUnit);
}

// ---- Where Qt's text layout puts a margin text ----------------------------------------

// A paint device of one point per pixel that paints nothing and keeps where each text
// item would start, so that a margin text lands exactly where Qt's engine draws it.
class PlacementEngine : public QPaintEngine {
public:
    struct Run {
        QPointF start;
        double width = 0.0;
        QString text;
    };
    PlacementEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawTextItem(const QPointF& p, const QTextItem& item) override {
        runs.push_back(Run{p, item.width(), item.text()});
    }
    Type type() const override { return QPaintEngine::User; }
    QVector<Run> runs;
};

class PlacementDevice : public QPaintDevice {
public:
    QPaintEngine* paintEngine() const override { return &m_engine; }
    PlacementEngine& engine() { return m_engine; }

protected:
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
        case PdmWidth:
        case PdmHeight:
            return 20000;
        case PdmWidthMM:
        case PdmHeightMM:
            return 20000 * 254 / 720;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 72;
        case PdmDepth:
            return 32;
        case PdmNumColors:
            return INT_MAX;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return static_cast<int>(devicePixelRatioFScale());
        }
        return 0;
    }

private:
    mutable PlacementEngine m_engine;
};

// The font PageRenderer draws a document's texts with on a device of 72 dots per inch.
QFont textFont(const FontSpec& spec) {
    QFont font(spec.family);
    font.setStyleStrategy(QFont::StyleStrategy(QFont::PreferMatch | QFont::PreferNoShaping));
    font.setPointSizeF(spec.size);
    font.setBold(spec.bold);
    font.setItalic(spec.italic);
    font.setKerning(false);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// ---- The face and its subset ---------------------------------------------------------

// The face's tables that a PDF's embedded TrueType needs, and those that name it and map
// its characters, as one font file: the exact data Qt draws with, whatever file it came
// from.
QByteArray fontFileOf(const QRawFont& raw) {
    static const char* const tags[] = {"OS/2", "cmap", "cvt ", "fpgm", "glyf", "head", "hhea",
                                       "hmtx", "loca", "maxp", "name", "post", "prep"};
    QVector<std::pair<const char*, QByteArray>> tables;
    for (const char* tag : tags) {
        QByteArray data = raw.fontTable(tag);
        if (!data.isEmpty()) {
            tables.push_back({tag, std::move(data)});
        }
    }
    QByteArray file;
    const auto count = static_cast<quint16>(tables.size());
    quint16 power = 1, log = 0;
    while (power * 2 <= count) {
        power *= 2;
        ++log;
    }
    put32(file, 0x00010000);
    put16(file, count);
    put16(file, quint16(power * 16));
    put16(file, log);
    put16(file, quint16(count * 16 - power * 16));
    quint32 offset = 12 + 16 * count;
    for (const auto& [tag, data] : tables) {
        quint32 sum = 0;
        for (qsizetype i = 0; i < data.size(); i += 4) {
            quint32 word = 0;
            for (int k = 0; k < 4; ++k) {
                word = (word << 8) | (i + k < data.size() ? quint8(data[i + k]) : 0);
            }
            sum += word;
        }
        file.append(tag, 4);
        put32(file, sum);
        put32(file, offset);
        put32(file, quint32(data.size()));
        offset += (quint32(data.size()) + 3) & ~3u;
    }
    for (const auto& table : tables) {
        file += table.second;
        file.append((4 - table.second.size() % 4) % 4, '\0');
    }
    return file;
}

// ---- Writing the file ----------------------------------------------------------------

// A position in ten-thousandths of a point, as points.
void putUnits(QByteArray& out, qint64 value) {
    if (value < 0) {
        out.append('-');
        value = -value;
    }
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value / 10000);
    out.append(buffer, result.ptr - buffer);
    int fraction = static_cast<int>(value % 10000);
    if (fraction != 0) {
        char digits[5] = {'.', char('0' + fraction / 1000), char('0' + fraction / 100 % 10),
                          char('0' + fraction / 10 % 10), char('0' + fraction % 10)};
        int length = 5;
        while (digits[length - 1] == '0') {
            --length;
        }
        out.append(digits, length);
    }
}

// One font resource of the file: the subset face at one step between characters.
struct Resource {
    double width = 0.0; // the step, in thousandths of the size
};

constexpr quint16 kNoCode = 0xFFFF;

// 1 catalog, 2 information, 3 page tree, 4 descriptor, 5 font file, 6 text of the
// codes, 7 codes to characters, 8 characters to glyphs, 9 the pages' resources, then a
// font and its face for each resource, each page and its content, and last the
// metadata when there is some.
enum { Catalog = 1, Info, Tree, Descriptor, FontFile, ToUnicode, Codes, Glyphs, Resources };

class Writer {
public:
    Writer(const Document& document, int first, int last, const QByteArray& xmp, int level)
        : m_document(document), m_first(first), m_last(last), m_xmp(xmp), m_level(level) {}
    std::optional<QByteArray> write();

private:
    bool prepareFaces();
    bool collect();
    bool assignCodes();
    bool placeMarginTexts();
    bool subset();
    bool subsetFace();
    QByteArray subsetTag() const;
    int resourceFor(double advance, double size);
    void writePage(int page, QByteArray& content);
    void putRun(QByteArray& content, QStringView text, bool nextLine);
    // Where the objects numbered by the resources and the pages begin.
    struct Numbers {
        int firstFont = 0;
        int firstPage = 0;
        int metadata = 0;
    };
    Numbers numbersFor(int pages) const;
    void writeCatalog(PdfFile& file, const Numbers& numbers, int pages) const;
    bool writeFont(PdfFile& file, Deflater& deflater, const Numbers& numbers) const;
    QByteArray toUnicodeMap() const;
    bool writePages(PdfFile& file, Deflater& deflater, const Numbers& numbers, int pages);

    const Document& m_document;
    int m_first, m_last;
    QByteArray m_xmp;
    int m_level;

    MonospacedFace m_face;
    QVector<int> m_lineResource;
    QVector<Resource> m_resources;
    QByteArray m_fontFile;
    Face m_hbFace;
    Font m_hbFont;
    Blob m_hbBlob;

    std::array<bool, 65536> m_used{};
    std::array<quint16, 65536> m_code{};
    std::array<char32_t, 256> m_charOf{};
    std::array<quint32, 256> m_glyphOf{}; // by code: the glyph of the whole face
    std::array<quint32, 256> m_subsetGlyphOf{};

    // The margin texts' runs as Qt places them, by their item on the page.
    struct Placed {
        qint64 x = 0, y = 0;
        int resource = 0;
        QString text;
    };
    QHash<const PageItem*, QVector<Placed>> m_placed;

    QByteArray m_subsetFile;
    QByteArray m_fontName;
    QByteArray m_descriptor;
    double m_designWidth = 0.0;
};

bool Writer::prepareFaces() {
    if (!m_document.hasLines || m_document.fonts.isEmpty()) {
        return false;
    }
    const FontSpec& base = m_document.fonts.first();
    for (const FontSpec& spec : m_document.fonts) {
        if (spec.family != base.family || spec.bold || spec.italic || !(spec.size > 0) ||
            !std::isfinite(spec.size)) {
            return false;
        }
    }
    m_face = monospacedFace(base);
    // A family that is not there is drawn by Qt in whatever face it falls back to.
    if (!m_face.usable() ||
        m_face.font.familyName().compare(base.family, Qt::CaseInsensitive) != 0) {
        return false;
    }
    for (const FontSpec& spec : m_document.fonts) {
        const MonospacedFace face = monospacedFace(spec);
        if (!face.usable()) {
            return false;
        }
        m_lineResource.push_back(resourceFor(face.advance, spec.size));
    }
    m_fontFile = fontFileOf(m_face.font);
    m_hbBlob.reset(hb_blob_create(m_fontFile.constData(), static_cast<unsigned>(m_fontFile.size()),
                                  HB_MEMORY_MODE_READONLY, nullptr, nullptr));
    m_hbFace.reset(hb_face_create(m_hbBlob.get(), 0));
    m_hbFont.reset(hb_font_create(m_hbFace.get()));
    // Only outlines in TrueType form are embedded here.
    return hb_face_get_glyph_count(m_hbFace.get()) > 0 &&
           !m_face.font.fontTable("glyf").isEmpty() && !m_face.font.fontTable("loca").isEmpty();
}

int Writer::resourceFor(double advance, double size) {
    const double width = std::round(advance / size * 1000.0 * 100000.0) / 100000.0;
    for (int i = 0; i < m_resources.size(); ++i) {
        if (m_resources[i].width == width) {
            return i;
        }
    }
    m_resources.push_back(Resource{width});
    return static_cast<int>(m_resources.size() - 1);
}

// Every character the pages print, and whether the writer sets all they hold.
bool Writer::collect() {
    for (int p = m_first; p <= m_last; ++p) {
        for (const PageItem& item : m_document.pages[p].items) {
            if (item.kind == PageItem::Kind::Text) {
                const int horizontal = Qt::AlignLeft | Qt::AlignRight | Qt::AlignHCenter;
                if ((item.align & ~(horizontal | Qt::AlignVCenter)) != 0) {
                    return false;
                }
            } else if (item.kind != PageItem::Kind::Line) {
                return false;
            }
            if (item.font < 0 || item.font >= m_document.fonts.size()) {
                return false;
            }
            for (QChar c : item.text) {
                m_used[c.unicode()] = true;
            }
        }
    }
    return true;
}

// Each character a one-byte code: Latin-1 its own, any other one of the codes that
// Latin-1 leaves to control characters.
bool Writer::assignCodes() {
    m_code.fill(kNoCode);
    std::array<bool, 256> taken{};
    QVector<char16_t> others;
    for (int u = 0; u < 65536; ++u) {
        if (!m_used[u]) {
            continue;
        }
        const QChar c(static_cast<char16_t>(u));
        // Controls and surrogate halves are left to Qt's text path.
        if (c.isSurrogate() || u < 0x20 || (u >= 0x7F && u < 0xA0)) {
            return false;
        }
        if (u < 256) {
            m_code[u] = static_cast<quint16>(u);
            taken[u] = true;
        } else {
            others.push_back(static_cast<char16_t>(u));
        }
    }
    int free = 1;
    for (char16_t u : others) {
        while (free < 256 && (taken[free] || (free >= 0x20 && free < 0x7F) || free >= 0xA0)) {
            ++free;
        }
        if (free >= 0xA0) {
            return false;
        }
        m_code[u] = static_cast<quint16>(free);
        taken[free] = true;
    }
    hb_codepoint_t advanceGlyph = 0;
    hb_font_get_nominal_glyph(m_hbFont.get(), 'M', &advanceGlyph);
    const hb_position_t step = hb_font_get_glyph_h_advance(m_hbFont.get(), advanceGlyph);
    m_designWidth = std::round(step * 1000.0 / hb_face_get_upem(m_hbFace.get()));
    for (int u = 0; u < 65536; ++u) {
        if (m_code[u] == kNoCode) {
            continue;
        }
        hb_codepoint_t glyph = 0;
        // A character the face lacks is drawn by Qt from another face; one wider or
        // narrower than the rest would not stand where a fixed step puts it.
        if (!hb_font_get_nominal_glyph(m_hbFont.get(), static_cast<hb_codepoint_t>(u), &glyph) ||
            glyph == 0 || hb_font_get_glyph_h_advance(m_hbFont.get(), glyph) != step) {
            return false;
        }
        m_charOf[m_code[u]] = static_cast<char32_t>(u);
        m_glyphOf[m_code[u]] = glyph;
    }
    return true;
}

// Where Qt's layout starts each margin text: a text's place depends on its frame, its
// alignment, its font and (the step being fixed) its length alone.
bool Writer::placeMarginTexts() {
    PlacementDevice device;
    QPainter painter;
    if (!painter.begin(&device)) {
        return false;
    }
    QVector<QFont> fonts;
    for (const FontSpec& spec : m_document.fonts) {
        fonts.push_back(textFont(spec));
    }
    struct Key {
        int font;
        int align;
        qsizetype length;
        QRectF rect;
        bool operator<(const Key& o) const {
            return std::make_tuple(font, align, length, rect.x(), rect.y(), rect.width(),
                                   rect.height()) <
                   std::make_tuple(o.font, o.align, o.length, o.rect.x(), o.rect.y(),
                                   o.rect.width(), o.rect.height());
        }
    };
    struct Start {
        QPointF at;
        double step = 0.0;
    };
    std::map<Key, Start> known;
    bool ok = true;
    for (int p = m_first; p <= m_last && ok; ++p) {
        for (const PageItem& item : m_document.pages[p].items) {
            if (item.kind != PageItem::Kind::Text || item.text.trimmed().isEmpty()) {
                continue;
            }
            const Key key{item.font, item.align, item.text.size(), item.rect};
            const double size = m_document.fonts[item.font].size;
            auto found = known.find(key);
            if (found == known.end()) {
                device.engine().runs.clear();
                painter.setFont(fonts[item.font]);
                painter.drawText(item.rect, item.align, item.text);
                const auto& runs = device.engine().runs;
                if (runs.isEmpty()) {
                    ok = false;
                    break;
                }
                // A text Qt sets in runs of its scripts is placed run by run; one run
                // stands where any text of its length would.
                if (runs.size() > 1 || runs[0].text != item.text) {
                    for (const auto& run : runs) {
                        if (run.text.isEmpty()) {
                            ok = false;
                            break;
                        }
                        m_placed[&item].push_back(Placed{
                            units(run.start.x()), units(run.start.y()),
                            resourceFor(run.width / double(run.text.size()), size), run.text});
                    }
                    continue;
                }
                found = known
                            .emplace(key, Start{runs[0].start,
                                                runs[0].width / double(runs[0].text.size())})
                            .first;
            }
            const Start& start = found->second;
            m_placed[&item].push_back(Placed{units(start.at.x()), units(start.at.y()),
                                             resourceFor(start.step, size), item.text});
        }
    }
    painter.end();
    return ok;
}

bool Writer::subset() {
    if (!subsetFace()) {
        return false;
    }
    // The face's PostScript name, with the tag that marks a subset: six capitals drawn from
    // the glyphs it holds, so the same text gives the same file.
    m_fontName =
        subsetTag() + '+' + postscriptName(m_hbFace.get(), m_document.fonts.first().family);
    m_descriptor = fontDescriptor(m_fontName, 5, m_face.font.fontTable("head"),
                                  m_face.font.fontTable("hhea"), m_face.font.fontTable("OS/2"));
    return true;
}

// The face cut down to the glyphs the codes use, and each code's glyph in it.
bool Writer::subsetFace() {
    std::vector<hb_codepoint_t> glyphs, characters;
    for (int code = 0; code < 256; ++code) {
        if (m_glyphOf[code] != 0) {
            glyphs.push_back(m_glyphOf[code]);
            characters.push_back(m_charOf[code]);
        }
    }
    std::optional<SubsetFace> subset =
        subsetOf(m_hbFace.get(), glyphs, characters, SubsetTables::All);
    if (!subset) {
        return false;
    }
    for (int code = 0; code < 256; ++code) {
        if (m_glyphOf[code] != 0) {
            m_subsetGlyphOf[code] = subset->newGlyph(m_glyphOf[code]);
        }
    }
    m_subsetFile = std::move(subset->file);
    return true;
}

QByteArray Writer::subsetTag() const {
    quint32 hash = 2166136261u;
    for (int code = 0; code < 256; ++code) {
        hash = (hash ^ m_glyphOf[code]) * 16777619u;
    }
    return pdf::subsetTag(hash);
}

// A run of characters set one step apart from where the line's matrix stands, as one
// string of codes; blanks at its end print nothing and are left out.
void Writer::putRun(QByteArray& content, QStringView text, bool nextLine) {
    qsizetype end = text.size();
    while (end > 0 && text[end - 1] == u' ') {
        --end;
    }
    const qsizetype start = content.size();
    // At most two bytes a character.
    content.resize(start + 2 * end + 8);
    char* out = content.data() + start;
    *out++ = '(';
    const QChar* chars = text.constData();
    for (qsizetype i = 0; i < end; ++i) {
        const char code = static_cast<char>(m_code[chars[i].unicode()]);
        switch (code) {
        case '(':
        case ')':
        case '\\':
            *out++ = '\\';
            *out++ = code;
            break;
        case '\r':
            *out++ = '\\';
            *out++ = 'r';
            break;
        case '\n':
            *out++ = '\\';
            *out++ = 'n';
            break;
        default:
            *out++ = code;
        }
    }
    *out++ = ')';
    if (nextLine) {
        *out++ = '\'';
    } else {
        *out++ = 'T';
        *out++ = 'j';
    }
    *out++ = '\n';
    content.resize(out - content.constData());
}

void Writer::writePage(int pageIndex, QByteArray& content) {
    const Page& page = m_document.pages[pageIndex];
    const double height = m_document.pageSize.height();
    content.append("BT\n");
    qint64 atX = 0, atY = 0; // where the line matrix stands
    qint64 leading = 0;      // the move that T* repeats
    bool hasLeading = false;
    int resource = -1;
    double size = -1.0;
    // Whether the line starts where T* (or ') takes the matrix; else it moves there.
    const auto moveTo = [&](qint64 x, qint64 y) {
        const qint64 dx = x - atX, dy = y - atY;
        // A line one or a few leadings down (the lines between left empty) is reached by
        // T* steps, as long as the steps stay within a unit of where the line stands: a
        // pitch that is no whole number of units is not rounded away line by line.
        if (hasLeading && dx == 0 && leading > 0 && dy < 0) {
            const qint64 steps = (-dy + leading / 2) / leading;
            if (steps >= 1 && steps <= 8 && std::abs(dy + steps * leading) <= 1) {
                for (qint64 k = steps; k > 1; --k) {
                    content.append("T*\n");
                }
                atY -= steps * leading;
                return true;
            }
        }
        putUnits(content, dx);
        content.append(' ');
        putUnits(content, dy);
        content.append(" TD\n");
        atX = x;
        atY = y;
        leading = -dy;
        hasLeading = true;
        return false;
    };
    // The fonts give each character the face's own width, as Qt's engine does, since that
    // is the box text extraction sees; the character spacing makes up the step Qt sets.
    const auto useFont = [&](int r, double s) {
        if (r != resource || s != size) {
            content.append("/F");
            putInt(content, r + 1);
            content.append(' ');
            putNumber(content, s, 4);
            content.append(" Tf ");
            putNumber(content, (m_resources[r].width - m_designWidth) / 1000.0 * s, 6);
            content.append(" Tc\n");
            resource = r;
            size = s;
        }
    };
    for (const PageItem& item : page.items) {
        if (item.kind == PageItem::Kind::Line) {
            const QString& text = item.text;
            if (text.isEmpty() || text.count(u' ') == text.size()) {
                continue;
            }
            useFont(m_lineResource[item.font], m_document.fonts[item.font].size);
            putRun(content, text,
                   moveTo(units(item.baseline.x()), units(height - item.baseline.y())));
        } else {
            const auto placed = m_placed.constFind(&item);
            if (placed == m_placed.constEnd()) {
                continue;
            }
            for (const Placed& run : *placed) {
                useFont(run.resource, m_document.fonts[item.font].size);
                putRun(content, run.text, moveTo(run.x, units(height) - run.y));
            }
        }
    }
    content.append("ET\n");
}

std::optional<QByteArray> Writer::write() {
    if (m_first < 0 || m_last >= m_document.pages.size() || m_first > m_last) {
        return std::nullopt;
    }
    if (!prepareFaces() || !collect() || !assignCodes() || !placeMarginTexts() || !subset()) {
        return std::nullopt;
    }
    Deflater deflater(m_level);
    if (!deflater.ok()) {
        return std::nullopt;
    }
    const int pages = m_last - m_first + 1;
    const Numbers numbers = numbersFor(pages);
    PdfFile file;
    QByteArray& out = file.out();
    out.reserve(1 << 20);
    writeCatalog(file, numbers, pages);
    if (!writeFont(file, deflater, numbers) || !writePages(file, deflater, numbers, pages)) {
        return std::nullopt;
    }
    if (!m_xmp.isEmpty()) {
        file.stream(numbers.metadata, m_xmp, nullptr, " /Type /Metadata /Subtype /XML");
    }
    file.finish(Catalog, Info);
    return std::move(out);
}

Writer::Numbers Writer::numbersFor(int pages) const {
    Numbers numbers;
    numbers.firstFont = Resources + 1;
    numbers.firstPage = numbers.firstFont + 2 * static_cast<int>(m_resources.size());
    numbers.metadata = numbers.firstPage + 2 * pages;
    return numbers;
}

// The catalog, the document's information and the page tree.
void Writer::writeCatalog(PdfFile& file, const Numbers& numbers, int pages) const {
    const int firstPage = numbers.firstPage;
    const int metadata = numbers.metadata;
    file.object(Catalog,
                "<< /Type /Catalog /Pages 3 0 R" +
                    (m_xmp.isEmpty() ? QByteArray()
                                     : " /Metadata " + QByteArray::number(metadata) + " 0 R") +
                    " >>");
    file.object(Info, documentInformation(m_document.title));
    const QByteArray box = mediaBox(m_document.pageSize);
    // Every page has the same size and resources: the page tree gives them to all.
    QByteArray tree = "<< /Type /Pages /MediaBox " + box + " /Resources 9 0 R /Count " +
                      QByteArray::number(pages) + " /Kids [";
    for (int p = 0; p < pages; ++p) {
        tree += QByteArray::number(firstPage + 2 * p) + " 0 R ";
    }
    tree += "] >>";
    file.object(Tree, tree);
}

// The subset face and what reads it: its descriptor and file, the maps from codes to
// characters and glyphs, a font for each step between characters and the pages' resources.
bool Writer::writeFont(PdfFile& file, Deflater& deflater, const Numbers& numbers) const {
    const int firstFont = numbers.firstFont;
    file.object(Descriptor, m_descriptor + " /FontFile2 5 0 R >>");
    if (!file.stream(FontFile, m_subsetFile, &deflater,
                     " /Length1 " + QByteArray::number(m_subsetFile.size()))) {
        return false;
    }
    const QByteArray toUnicode = toUnicodeMap();
    if (!file.stream(ToUnicode, toUnicode, &deflater)) {
        return false;
    }
    const QByteArray oneByte =
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> def\n"
        "/CMapName /Tavorin-OneByte def\n/CMapType 1 def\n1 begincodespacerange\n<00> "
        "<FF>\nendcodespacerange\n1 begincidrange\n<00> <FF> 0\nendcidrange\nendcmap\n"
        "CMapName currentdict /CMap defineresource pop\nend\nend\n";
    if (!file.stream(Codes, oneByte, &deflater,
                     " /Type /CMap /CMapName /Tavorin-OneByte /CIDSystemInfo << /Registry "
                     "(Adobe) /Ordering (Identity) /Supplement 0 >>")) {
        return false;
    }
    QByteArray glyphMap;
    for (int code = 0; code < 256; ++code) {
        put16(glyphMap, static_cast<quint16>(m_subsetGlyphOf[code]));
    }
    if (!file.stream(Glyphs, glyphMap, &deflater)) {
        return false;
    }
    for (int r = 0; r < m_resources.size(); ++r) {
        const int font = firstFont + 2 * r;
        // The exact step goes in /W: some readers take /DW as a whole number only.
        QByteArray width;
        putNumber(width, m_resources[r].width, 5);
        file.object(font, "<< /Type /Font /Subtype /Type0 /BaseFont /" + m_fontName +
                              " /Encoding 7 0 R /ToUnicode 6 0 R /DescendantFonts [" +
                              QByteArray::number(font + 1) + " 0 R] >>");
        file.object(font + 1, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /" + m_fontName +
                                  " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) "
                                  "/Supplement 0 >> /FontDescriptor 4 0 R /DW " +
                                  QByteArray::number(m_designWidth) + " /CIDToGIDMap 8 0 R >>");
    }
    QByteArray fonts = "/Font <<";
    for (int r = 0; r < m_resources.size(); ++r) {
        fonts += " /F" + QByteArray::number(r + 1) + ' ' + QByteArray::number(firstFont + 2 * r) +
                 " 0 R";
    }
    fonts += " >>";
    file.object(Resources, "<< " + fonts + " >>");
    return true;
}

// What each code stands for, so that the text can be found and copied out of the file.
QByteArray Writer::toUnicodeMap() const {
    std::vector<std::pair<uint, char32_t>> codes;
    for (int code = 0; code < 256; ++code) {
        if (m_glyphOf[code] != 0) {
            codes.emplace_back(code, m_charOf[code]);
        }
    }
    return pdf::toUnicodeMap(1, codes);
}

bool Writer::writePages(PdfFile& file, Deflater& deflater, const Numbers& numbers, int pages) {
    return file.pages(numbers.firstPage, pages, deflater,
                      [this](int p, QByteArray& content) { writePage(m_first + p, content); });
}

} // namespace

std::optional<QByteArray> LinesPdf::write(const Document& document, int first, int last,
                                          const QByteArray& xmpMetadata, int compression) {
    // Its tables of characters are too large for a small thread's stack.
    return std::make_unique<Writer>(document, first, last, xmpMetadata, compression)->write();
}

} // namespace tavorin
