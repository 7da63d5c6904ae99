#include "reportengine/FormPdf.h"

#include "reportengine/FontFile.h"
#include "reportengine/PdfObjects.h"

#include <QChar>
#include <QVector>
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

namespace tavorin {

namespace {

using namespace pdf;

// ---- Qt's arithmetic for an unhinted TrueType face --------------------------------------
//
// Qt sets a face at a whole number of pixels (here points: the PDF's device has 72 dots per
// inch) through FreeType, and takes an unhinted glyph's advance from FreeType's linear
// advance and the line's ascent and descent from the face's scaled metrics, in 26.6 fixed
// point. The same integer arithmetic gives the same positions to the last 64th of a point.

qint64 mulDiv(qint64 a, qint64 b, qint64 c) {
    const int sign = (a < 0) != (b < 0) ? -1 : 1;
    const qint64 value = (std::abs(a) * std::abs(b) + c / 2) / c;
    return sign * value;
}

qint64 divFix(qint64 a, qint64 b) {
    const int sign = (a < 0) != (b < 0) ? -1 : 1;
    const qint64 value = ((std::abs(a) << 16) + std::abs(b) / 2) / std::abs(b);
    return sign * value;
}

qint64 mulFix(qint64 a, qint64 b) {
    const int sign = (a < 0) != (b < 0) ? -1 : 1;
    const qint64 value = (std::abs(a) * std::abs(b) + 0x8000) >> 16;
    return sign * value;
}

// A real number as Qt's 26.6 fixed point takes it: cut towards zero.
qint64 fixed(double value) {
    return static_cast<qint64>(static_cast<int>(value * 64.0));
}

// The largest type size set here, and the largest coordinate: far beyond a page, well
// inside 26.6 fixed point.
constexpr double kLargestSize = 1000.0;
constexpr double kFarthest = 100000.0;

// One face at one size: what a text's glyphs advance and its line's ascent and descent.
struct SizedFace {
    std::shared_ptr<const FontFile> file;
    int face = 0; // index into the writer's faces
    int size = 0; // points
    qint64 scale = 0;
    qint64 ascent = 0, descent = 0; // 26.6
    int resource = 0;
    qint64 advance(hb_codepoint_t glyph) const {
        return mulDiv(file->advance(glyph), scale, 64) >> 10;
    }
};

// An embedded face: the glyphs the pages use and the character each stands for.
struct EmbeddedFace {
    std::shared_ptr<const FontFile> file;
    QString family;
    std::map<hb_codepoint_t, char32_t> charOf;
    SubsetFace subset;
    QByteArray name;
};

// A font resource: one face at one size, each glyph as wide as Qt advances it there.
struct Resource {
    int face = 0;
    int size = 0;
    std::map<hb_codepoint_t, qint64> advances; // by glyph of the whole face, 26.6
};

// A text as the page sets it: its first glyph's origin from the paper's top left corner, in
// 26.6 fixed point, and its glyphs.
struct Placed {
    qint64 x = 0, y = 0;
    int resource = 0;
    std::vector<hb_codepoint_t> glyphs;
};

// A character this writer sets as Qt does: one glyph after another at its own advance, left
// to right, with no shaping, no break and nothing drawn in its place.
bool settable(char32_t c) {
    if (c == u' ' || c == 0xA0) {
        return true;
    }
    const QChar ch(static_cast<char16_t>(c));
    if (c > 0xFFFF || ch.isSurrogate() || c == 0xAD) {
        return false;
    }
    switch (ch.category()) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
    case QChar::Punctuation_Connector:
    case QChar::Punctuation_Dash:
    case QChar::Punctuation_Open:
    case QChar::Punctuation_Close:
    case QChar::Punctuation_InitialQuote:
    case QChar::Punctuation_FinalQuote:
    case QChar::Punctuation_Other:
    case QChar::Symbol_Math:
    case QChar::Symbol_Currency:
    case QChar::Symbol_Modifier:
    case QChar::Symbol_Other:
        break;
    default:
        return false;
    }
    const QChar::Direction direction = ch.direction();
    if (direction == QChar::DirR || direction == QChar::DirAL) {
        return false;
    }
    switch (ch.script()) {
    case QChar::Script_Common:
    case QChar::Script_Latin:
    case QChar::Script_Greek:
    case QChar::Script_Cyrillic:
        return true;
    default:
        return false;
    }
}

// 1 catalog, 2 information, 3 page tree, 4 the pages' resources, then for each face its
// descriptor, file and text of its glyphs, for each resource its font and descendant, for
// each page the page and its content, and last the metadata when there is some.
enum { Catalog = 1, Info, Tree, Resources, FirstFace };

class Writer {
public:
    Writer(const Document& document, int first, int last, const QByteArray& xmp, int level)
        : m_document(document), m_first(first), m_last(last), m_xmp(xmp), m_level(level) {}
    std::optional<QByteArray> write();

private:
    const SizedFace* sizedFace(int font);
    bool place(const PageItem& item);
    bool embed();
    void writePage(int page, QByteArray& content) const;
    bool writeFonts(PdfFile& file, Deflater& deflater) const;

    int firstResourceObject() const { return FirstFace + 3 * static_cast<int>(m_faces.size()); }
    int firstPageObject() const {
        return firstResourceObject() + 2 * static_cast<int>(m_resources.size());
    }

    const Document& m_document;
    int m_first, m_last;
    QByteArray m_xmp;
    int m_level;

    std::map<int, std::optional<SizedFace>> m_sized; // by the document's font
    std::vector<EmbeddedFace> m_faces;
    std::vector<Resource> m_resources;
    std::map<const PageItem*, Placed> m_placed;
};

const SizedFace* Writer::sizedFace(int font) {
    if (const auto known = m_sized.find(font); known != m_sized.end()) {
        return known->second ? &*known->second : nullptr;
    }
    std::optional<SizedFace>& sized = m_sized[font];
    if (font < 0 || font >= m_document.fonts.size()) {
        return nullptr;
    }
    const FontSpec& spec = m_document.fonts[font];
    // A size between whole points Qt sets with the metrics of the nearest whole one.
    if (!(spec.size >= 1.0 && spec.size <= kLargestSize) || std::floor(spec.size) != spec.size) {
        return nullptr;
    }
    std::shared_ptr<const FontFile> file = FontFile::match(spec.family, spec.bold, spec.italic);
    if (!file || !file->trueTypeOutlines()) {
        return nullptr;
    }
    // Qt takes a line's ascent and descent from the horizontal header or from the OS/2
    // table's Windows or typographic metrics: only a face on which they agree is set here.
    const QByteArray hhea = file->table("hhea");
    const QByteArray os2 = file->table("OS/2");
    const qint16 ascender = sbe16(hhea, 4);
    const qint16 descender = sbe16(hhea, 6);
    if (hhea.size() < 36 || ascender <= 0 || descender > 0) {
        return nullptr;
    }
    if (os2.size() >= 78) {
        const bool typographic = (be16(os2, 62) & 0x80) != 0;
        const qint16 typoAscender = sbe16(os2, 68), typoDescender = sbe16(os2, 70);
        const quint16 winAscent = be16(os2, 74), winDescent = be16(os2, 76);
        if (winAscent != ascender || winDescent != -descender ||
            (typographic && (typoAscender != ascender || typoDescender != descender))) {
            return nullptr;
        }
    }
    int face = 0;
    while (face < static_cast<int>(m_faces.size()) && m_faces[face].file != file) {
        ++face;
    }
    if (face == static_cast<int>(m_faces.size())) {
        m_faces.push_back(EmbeddedFace{file, spec.family, {}, {}, {}});
    }
    const int size = static_cast<int>(spec.size);
    int resource = 0;
    while (resource < static_cast<int>(m_resources.size()) &&
           (m_resources[resource].face != face || m_resources[resource].size != size)) {
        ++resource;
    }
    if (resource == static_cast<int>(m_resources.size())) {
        m_resources.push_back(Resource{face, size, {}});
    }
    SizedFace out;
    out.file = file;
    out.face = face;
    out.size = size;
    out.scale = divFix(qint64(size) << 6, file->unitsPerEm());
    out.ascent = mulFix(ascender, out.scale);
    out.descent = mulFix(-descender, out.scale);
    out.resource = resource;
    sized = std::move(out);
    return &*sized;
}

// Where Qt's text layout sets a one-line text in its frame: the line as high as the face's
// ascent and descent, aligned in the frame by its advance, its origin cut to 26.6 fixed point.
bool Writer::place(const PageItem& item) {
    const int horizontal = Qt::AlignLeft | Qt::AlignRight | Qt::AlignHCenter;
    const int vertical = Qt::AlignTop | Qt::AlignBottom | Qt::AlignVCenter;
    if ((item.align & ~(horizontal | vertical | Qt::TextWordWrap)) != 0) {
        return false;
    }
    const QRectF& r = item.rect;
    for (const double v : {r.x(), r.y(), r.width(), r.height()}) {
        if (!(std::abs(v) <= kFarthest)) {
            return false;
        }
    }
    if (item.text.isEmpty()) {
        return true; // Qt draws nothing
    }
    const SizedFace* face = sizedFace(item.font);
    if (!face) {
        return false;
    }
    EmbeddedFace& embedded = m_faces[face->face];
    Resource& resource = m_resources[face->resource];
    Placed placed;
    placed.resource = face->resource;
    qint64 width = 0;
    for (const QChar c : item.text) {
        const char32_t u = c.unicode();
        const hb_codepoint_t glyph = settable(u) ? face->file->glyph(u) : 0;
        if (glyph == 0) {
            return false;
        }
        // One glyph for two characters would give the text of only one of them back.
        const auto [stands, added] = embedded.charOf.emplace(glyph, u);
        if (!added && stands->second != u) {
            return false;
        }
        const qint64 advance = face->advance(glyph);
        resource.advances.emplace(glyph, advance);
        placed.glyphs.push_back(glyph);
        width += advance;
    }
    const double advance = double(width) / 64.0;
    const double height = double(face->ascent + face->descent) / 64.0;
    // A text that does not fit its frame is clipped by Qt, or broken into lines when it
    // wraps; one that wraps is kept a quarter of an em clear of its frame's edge, where the
    // overhang of its last glyph could break it.
    const double room = (item.align & Qt::TextWordWrap) ? face->size / 4.0 : 1.0 / 64.0;
    if (advance > r.width() - room || height > r.height() - 1.0 / 64.0) {
        return false;
    }
    double xoff = 0.0, yoff = 0.0;
    if (item.align & Qt::AlignBottom) {
        yoff = r.height() - height;
    } else if (item.align & Qt::AlignVCenter) {
        yoff = (r.height() - height) / 2;
    }
    if (item.align & Qt::AlignRight) {
        xoff = r.width() - advance;
    } else if (item.align & Qt::AlignHCenter) {
        xoff = (r.width() - advance) / 2;
    }
    placed.x = fixed(r.x() + xoff);
    placed.y = fixed(r.y() + yoff) + face->ascent;
    m_placed.emplace(&item, std::move(placed));
    return true;
}

bool Writer::embed() {
    for (int f = 0; f < static_cast<int>(m_faces.size()); ++f) {
        EmbeddedFace& face = m_faces[f];
        std::vector<hb_codepoint_t> glyphs, characters;
        quint32 hash = 2166136261u;
        for (const auto& [glyph, c] : face.charOf) {
            glyphs.push_back(glyph);
            characters.push_back(c);
            hash = (hash ^ glyph) * 16777619u;
        }
        // What a reader draws with, as Qt embeds a face: the pages are set unhinted.
        std::optional<SubsetFace> subset =
            subsetOf(face.file->face(), glyphs, characters, SubsetTables::Drawing);
        if (!subset) {
            return false;
        }
        face.subset = std::move(*subset);
        face.name = subsetTag(hash) + '+' + postscriptName(face.file->face(), face.family);
    }
    return true;
}

void putFixed(QByteArray& out, qint64 value) {
    putNumber(out, double(value) / 64.0, 6);
}

void Writer::writePage(int pageIndex, QByteArray& content) const {
    const Page& page = m_document.pages[pageIndex];
    // The page's user space turned as Qt's engine turns it, points down from the paper's top
    // left corner, and each text's matrix turned back: a reader rasterizes the glyphs through
    // the same transformations as in Qt's file and draws the same pixels. Qt's pen: square
    // caps, bevelled joins, black.
    content.append("1 0 0 -1 0 ");
    putNumber(content, m_document.pageSize.height(), 6);
    content.append(" cm 2 J 2 j 0 0 0 RG 0 0 0 rg\n");
    double lineWidth = -1.0;
    const auto usePen = [&](double width) {
        if (width != lineWidth) {
            putNumber(content, width, 6);
            content.append(" w\n");
            lineWidth = width;
        }
    };
    const auto point = [&](double x, double y) {
        putNumber(content, x, 6);
        content.append(' ');
        putNumber(content, y, 6);
    };
    for (const PageItem& item : page.items) {
        switch (item.kind) {
        case PageItem::Kind::Text: {
            const auto placed = m_placed.find(&item);
            if (placed == m_placed.end() || placed->second.glyphs.empty()) {
                break;
            }
            const Placed& text = placed->second;
            const Resource& resource = m_resources[text.resource];
            const SubsetFace& subset = m_faces[resource.face].subset;
            content.append("BT /F");
            putInt(content, text.resource + 1);
            content.append(' ');
            putInt(content, resource.size);
            content.append(" Tf 1 0 0 -1 ");
            putFixed(content, text.x);
            content.append(' ');
            putFixed(content, text.y);
            content.append(" Tm <");
            for (const hb_codepoint_t glyph : text.glyphs) {
                content.append(hex4(subset.newGlyph(glyph)));
            }
            content.append("> Tj ET\n");
            break;
        }
        case PageItem::Kind::Rule:
            usePen(item.lineWidth);
            point(item.rule.x1(), item.rule.y1());
            content.append(" m ");
            point(item.rule.x2(), item.rule.y2());
            content.append(" l S\n");
            break;
        case PageItem::Kind::Box:
            usePen(item.lineWidth);
            if (item.fill) {
                content.append("0.9019608 0.9019608 0.9019608 rg ");
            }
            point(item.rect.left(), item.rect.top());
            content.append(' ');
            putNumber(content, item.rect.width(), 6);
            content.append(' ');
            putNumber(content, item.rect.height(), 6);
            content.append(item.fill ? " re B 0 0 0 rg\n" : " re S\n");
            break;
        case PageItem::Kind::Line:
            break;
        }
    }
}

// Each face's descriptor, subset file and the text of its glyphs, then a font for each
// face and size that gives every glyph the advance Qt sets it at, and the pages' resources.
bool Writer::writeFonts(PdfFile& file, Deflater& deflater) const {
    for (int f = 0; f < static_cast<int>(m_faces.size()); ++f) {
        const EmbeddedFace& face = m_faces[f];
        const int descriptor = FirstFace + 3 * f;
        const QByteArray post = face.file->table("post");
        const bool fixedPitch = (be16(post, 12) | be16(post, 14)) != 0;
        file.object(descriptor,
                    fontDescriptor(face.name, fixedPitch ? 5 : 4, face.file->table("head"),
                                   face.file->table("hhea"), face.file->table("OS/2")) +
                        " /FontFile2 " + QByteArray::number(descriptor + 1) + " 0 R >>");
        if (!file.stream(descriptor + 1, face.subset.file, &deflater,
                         " /Length1 " + QByteArray::number(face.subset.file.size()))) {
            return false;
        }
        std::vector<std::pair<uint, char32_t>> codes;
        for (const auto& [glyph, c] : face.charOf) {
            codes.emplace_back(face.subset.newGlyph(glyph), c);
        }
        std::sort(codes.begin(), codes.end());
        if (!file.stream(descriptor + 2, toUnicodeMap(2, codes), &deflater)) {
            return false;
        }
    }
    QByteArray fonts = "<< /Font <<";
    for (int r = 0; r < static_cast<int>(m_resources.size()); ++r) {
        const Resource& resource = m_resources[r];
        const EmbeddedFace& face = m_faces[resource.face];
        const int font = firstResourceObject() + 2 * r;
        const int descriptor = FirstFace + 3 * resource.face;
        file.object(font, "<< /Type /Font /Subtype /Type0 /BaseFont /" + face.name +
                              " /Encoding /Identity-H /ToUnicode " +
                              QByteArray::number(descriptor + 2) + " 0 R /DescendantFonts [" +
                              QByteArray::number(font + 1) + " 0 R] >>");
        std::vector<std::pair<hb_codepoint_t, qint64>> widths;
        for (const auto& [glyph, advance] : resource.advances) {
            widths.emplace_back(face.subset.newGlyph(glyph), advance);
        }
        std::sort(widths.begin(), widths.end());
        // Thousandths of the size: the advance in 26.6 fixed point times 1000 / (64 size).
        QByteArray w = "[";
        for (const auto& [glyph, advance] : widths) {
            putInt(w, glyph);
            w.append(" [");
            putNumber(w, double(advance) * 15.625 / resource.size, 6);
            w.append("] ");
        }
        w.append(']');
        file.object(font + 1, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /" + face.name +
                                  " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) "
                                  "/Supplement 0 >> /FontDescriptor " +
                                  QByteArray::number(descriptor) + " 0 R /DW 0 /W " + w +
                                  " /CIDToGIDMap /Identity >>");
        fonts += " /F" + QByteArray::number(r + 1) + ' ' + QByteArray::number(font) + " 0 R";
    }
    fonts += " >> >>";
    file.object(Resources, fonts);
    return true;
}

std::optional<QByteArray> Writer::write() {
    if (m_document.hasLines || m_first < 0 || m_last >= m_document.pages.size() ||
        m_first > m_last) {
        return std::nullopt;
    }
    for (int p = m_first; p <= m_last; ++p) {
        for (const PageItem& item : m_document.pages[p].items) {
            if (item.kind == PageItem::Kind::Line ||
                (item.kind == PageItem::Kind::Text && !place(item))) {
                return std::nullopt;
            }
            // Qt draws a pen of no width one device pixel wide, and a box of a negative size
            // from its other corner.
            if (item.kind != PageItem::Kind::Text &&
                (!(item.lineWidth > 0.0 && item.lineWidth <= kFarthest) ||
                 (item.kind == PageItem::Kind::Box &&
                  !(item.rect.width() >= 0.0 && item.rect.height() >= 0.0)))) {
                return std::nullopt;
            }
        }
    }
    if (!embed()) {
        return std::nullopt;
    }
    Deflater deflater(m_level);
    if (!deflater.ok()) {
        return std::nullopt;
    }
    const int pages = m_last - m_first + 1;
    const int firstPage = firstPageObject();
    const int metadata = firstPage + 2 * pages;
    PdfFile file;
    file.object(Catalog,
                "<< /Type /Catalog /Pages 3 0 R" +
                    (m_xmp.isEmpty() ? QByteArray()
                                     : " /Metadata " + QByteArray::number(metadata) + " 0 R") +
                    " >>");
    file.object(Info, documentInformation(m_document.title));
    QByteArray tree = "<< /Type /Pages /MediaBox " + mediaBox(m_document.pageSize) +
                      " /Resources 4 0 R /Count " + QByteArray::number(pages) + " /Kids [";
    for (int p = 0; p < pages; ++p) {
        tree += QByteArray::number(firstPage + 2 * p) + " 0 R ";
    }
    tree += "] >>";
    file.object(Tree, tree);
    if (!writeFonts(file, deflater)) {
        return std::nullopt;
    }
    if (!file.pages(firstPage, pages, deflater,
                    [this](int p, QByteArray& content) { writePage(m_first + p, content); })) {
        return std::nullopt;
    }
    if (!m_xmp.isEmpty()) {
        file.stream(metadata, m_xmp, nullptr, " /Type /Metadata /Subtype /XML");
    }
    file.finish(Catalog, Info);
    return std::move(file.out());
}

} // namespace

void FormPdf::prepare() {
    FontFile::prepare();
}

std::optional<QByteArray> FormPdf::write(const Document& document, int first, int last,
                                         const QByteArray& xmpMetadata, int compression) {
    return Writer(document, first, last, xmpMetadata, compression).write();
}

} // namespace tavorin
