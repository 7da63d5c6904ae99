/*
 * Builds the low-level pieces of a PDF in memory. PdfFile appends numbered objects to one buffer
 * and notes the byte offset where each begins; finish turns those offsets into the cross-reference
 * table, so it has to come after the last object. Stream data goes through a Deflater, whose zlib
 * state is reused from one stream to the next. For fonts, subsetOf has HarfBuzz cut a face down
 * and keeps a map from old to new glyph numbers, while fontDescriptor and toUnicodeMap write the
 * text that describes the face and its codes.
 */
#include "reportengine/PdfObjects.h"

#include "values/Interruption.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

using namespace Qt::StringLiterals;

namespace tavorin::pdf {

// A read outside the table gives 0, so a missing or short table acts as if filled with zeros;
// fontDescriptor relies on this. The casts to quint8 keep a byte above 127 from being
// sign-extended over the other one.
quint16 be16(const QByteArray& table, int at) {
    if (at < 0 || at + 2 > table.size()) {
        return 0;
    }
    return quint16((quint8(table[at]) << 8) | quint8(table[at + 1]));
}

// The same 16 bits read as two's complement: FF 38 is 65336 in be16 and -200 here.
qint16 sbe16(const QByteArray& table, int at) {
    return static_cast<qint16>(be16(table, at));
}

void put32(QByteArray& out, quint32 v) {
    out.append(char(v >> 24)).append(char(v >> 16)).append(char(v >> 8)).append(char(v));
}

void put16(QByteArray& out, quint16 v) {
    out.append(char(v >> 8)).append(char(v));
}

namespace {

// Room for any finite double in fixed notation at the decimals the writers ask for: a
// conversion that did not fit would leave the buffer unwritten and the zeros trimmed below
// would be looked for in bytes nobody wrote.
constexpr int kNumberRoom = std::numeric_limits<double>::max_exponent10 + 4 + kMostDecimals;

} // namespace

// With 4 decimals, 12.5 is first written as 12.5000 and trimmed to 12.5, and 12 loses its point as
// well. std::to_chars ignores the locale, so the decimal sign is a point everywhere, as PDF
// requires.
void putNumber(QByteArray& out, double value, int decimals) {
    Q_ASSERT(decimals >= 0 && decimals <= kMostDecimals);
    char buffer[kNumberRoom];
    auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    Q_ASSERT(result.ec == std::errc());
    char* end = result.ptr;
    // Without decimals there is no point to stop the trimming, and 100 would shrink to 1.
    if (decimals > 0) {
        while (end[-1] == '0') {
            --end;
        }
        if (end[-1] == '.') {
            --end;
        }
    }
    // A tiny negative value rounds to minus zero: -0.00001 at 4 decimals is -0.0000, trimmed to
    // -0, and is written as plain 0.
    if (end - buffer == 2 && buffer[0] == '-' && buffer[1] == '0') {
        out.append('0');
        return;
    }
    out.append(buffer, end - buffer);
}

void putInt(QByteArray& out, qint64 value) {
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr - buffer);
}

// Pads but never cuts: 0x41 becomes 0041, while a value above FFFF comes out longer than four
// digits.
QByteArray hex4(uint value) {
    return QByteArray::number(value, 16).rightJustified(4, '0').toUpper();
}

QByteArray hex2(uint value) {
    return QByteArray::number(value, 16).rightJustified(2, '0').toUpper();
}

// Goes by UTF-16 units, so a character beyond the Basic Multilingual Plane becomes its two
// surrogates. As hex, the text needs no escaping of parentheses or backslashes; "A" gives
// <FEFF0041>.
QByteArray pdfText(const QString& text) {
    QByteArray out = "<FEFF";
    for (QChar c : text) {
        out += hex4(c.unicode());
    }
    return out + '>';
}

QByteArray pdfDate(const QDateTime& when) {
    QByteArray out = "(D:" + when.toString(u"yyyyMMddHHmmss"_s).toLatin1();
    const int offset = when.offsetFromUtc();
    if (offset == 0) {
        out += 'Z';
    } else {
        // The sign is taken off before dividing, so hours and minutes both stay positive: an
        // offset of -12600 seconds is 210 minutes and gives -03'30'.
        const int minutes = std::abs(offset) / 60;
        out += offset < 0 ? '-' : '+';
        out += QByteArray::number(minutes / 60).rightJustified(2, '0') + '\'' +
               QByteArray::number(minutes % 60).rightJustified(2, '0') + '\'';
    }
    return out + ')';
}

QByteArray documentInformation(const QString& title) {
    return "<< /Title " + pdfText(title) + " /Creator " + pdfText(u"Tavorin"_s) + " /Producer " +
           pdfText(QStringLiteral("Qt " QT_VERSION_STR)) + " /CreationDate " +
           pdfDate(QDateTime::currentDateTime()) + " >>";
}

QByteArray mediaBox(const QSizeF& pageSize) {
    QByteArray box;
    box += "[0 0 ";
    putNumber(box, pageSize.width(), 4);
    box += ' ';
    putNumber(box, pageSize.height(), 4);
    box += ']';
    return box;
}

// The stream state is usable only if deflateInit succeeded; ask ok() before the first deflateTo,
// which does not check it.
Deflater::Deflater(int level) {
    m_stream.zalloc = Z_NULL;
    m_stream.zfree = Z_NULL;
    m_stream.opaque = Z_NULL;
    m_ok = deflateInit(&m_stream, level) == Z_OK;
}

Deflater::~Deflater() {
    if (m_ok) {
        deflateEnd(&m_stream);
    }
}

// Each call makes a complete zlib stream of its own, since the reset drops the previous one's
// state but keeps its memory. What out already holds stays in front.
bool Deflater::deflateTo(const QByteArray& data, QByteArray& out) {
    deflateReset(&m_stream);
    const qsizetype start = out.size();
    // deflateBound gives the worst-case size, so a single deflate call with Z_FINISH has room for
    // everything; the unused tail is cut off afterwards.
    const uLong bound = deflateBound(&m_stream, static_cast<uLong>(data.size()));
    out.resize(start + static_cast<qsizetype>(bound));
    m_stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    m_stream.avail_in = static_cast<uInt>(data.size());
    m_stream.next_out = reinterpret_cast<Bytef*>(out.data() + start);
    m_stream.avail_out = static_cast<uInt>(bound);
    const int result = deflate(&m_stream, Z_FINISH);
    out.resize(start + static_cast<qsizetype>(bound - m_stream.avail_out));
    return result == Z_STREAM_END;
}

// The second line is a PDF comment with four bytes above 127, the customary sign to other programs
// that the file is binary.
PdfFile::PdfFile() {
    m_out.append("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
}

// The offset must be taken before the object's number is written, because the cross-reference
// table points at that number. The list is indexed by object number and grows with -1 in the gaps:
// starting with object 7 makes eight entries.
void PdfFile::begin(int number) {
    if (m_offsets.size() <= static_cast<size_t>(number)) {
        m_offsets.resize(static_cast<size_t>(number) + 1, -1);
    }
    m_offsets[number] = m_out.size();
    putInt(m_out, number);
    m_out.append(" 0 obj\n");
}

void PdfFile::object(int number, const QByteArray& body) {
    begin(number);
    m_out.append(body);
    end();
}

bool PdfFile::stream(int number, const QByteArray& data, Deflater* deflater,
                     const QByteArray& dictionary) {
    const QByteArray* body = &data;
    // Packing comes before begin, so a failure leaves the file without a half-written object or an
    // offset for it. m_packed is emptied first because deflateTo appends.
    if (deflater) {
        m_packed.resize(0);
        if (!deflater->deflateTo(data, m_packed)) {
            return false;
        }
        body = &m_packed;
    }
    begin(number);
    m_out.append("<<");
    m_out.append(dictionary);
    m_out.append(" /Length ");
    // The length counts the bytes as stored, after packing, and leaves out the line break before
    // endstream.
    putInt(m_out, body->size());
    if (deflater) {
        m_out.append(" /Filter /FlateDecode");
    }
    m_out.append(" >>\nstream\n");
    m_out.append(*body);
    m_out.append("\nendstream");
    end();
    return true;
}

// With firstPage 4, page 0 is object 4 with content 5, and page 1 is object 6 with content 7. The
// page objects carry no paper size or resources, so they inherit these from object 3, which the
// caller writes.
bool PdfFile::pages(int firstPage, int count, Deflater& deflater,
                    const std::function<void(int page, QByteArray& content)>& writePage) {
    QByteArray content;
    content.reserve(1 << 16);
    for (int p = 0; p < count; ++p) {
        if (p > 0) {
            stopPoint("writing-pdf");
        }
        throwIfInterrupted();
        const int number = firstPage + 2 * p;
        object(number, "<< /Type /Page /Parent 3 0 R /Contents " + QByteArray::number(number + 1) +
                           " 0 R >>");
        content.resize(0);
        writePage(p, content);
        if (!stream(number + 1, content, &deflater)) {
            return false;
        }
    }
    return true;
}

// Object numbers run from 0 to the highest one begun, so the size is that number plus one. Entry 0
// is the fixed head of the free list.
void PdfFile::finish(int root, int info) {
    const qsizetype xref = m_out.size();
    const int size = static_cast<int>(m_offsets.size());
    m_out.append("xref\n0 ");
    putInt(m_out, size);
    m_out.append("\n0000000000 65535 f \n");
    char entry[32];
    for (int i = 1; i < size; ++i) {
        // The format demands exactly 20 bytes an entry, line end included. An object at byte 15
        // gives 0000000015 00000 n; a number never begun holds -1 and is written as 0, which keeps
        // the width.
        std::snprintf(entry, sizeof entry, "%010lld 00000 n \n",
                      static_cast<long long>(std::max<qsizetype>(0, m_offsets[i])));
        m_out.append(entry, 20);
    }
    m_out.append("trailer\n<< /Size ");
    putInt(m_out, size);
    m_out.append(" /Root ");
    putInt(m_out, root);
    m_out.append(" 0 R /Info ");
    putInt(m_out, info);
    m_out.append(" 0 R >>\nstartxref\n");
    putInt(m_out, xref);
    m_out.append("\n%%EOF\n");
}

// A binary search, which needs newGlyphs sorted by old number as subsetOf leaves it. A glyph that
// is not in the list gives 0, the face's missing-glyph shape.
hb_codepoint_t SubsetFace::newGlyph(hb_codepoint_t old) const {
    const auto found = std::lower_bound(newGlyphs.begin(), newGlyphs.end(), old,
                                        [](const std::pair<hb_codepoint_t, hb_codepoint_t>& p,
                                           hb_codepoint_t g) { return p.first < g; });
    return found != newGlyphs.end() && found->first == old ? found->second : 0;
}

std::optional<SubsetFace> subsetOf(hb_face_t* face, const std::vector<hb_codepoint_t>& glyphs,
                                   const std::vector<hb_codepoint_t>& characters,
                                   SubsetTables tables) {
    SubsetInput input(hb_subset_input_create_or_fail());
    if (!input) {
        return std::nullopt;
    }
    if (tables == SubsetTables::Drawing) {
        hb_subset_input_set_flags(input.get(), HB_SUBSET_FLAGS_NO_HINTING);
        // Every other table is dropped: closing the glyph set over the layout tables is most
        // of a subset's time, and a PDF reader uses none of them.
        static const hb_tag_t kept[] = {HB_TAG('O', 'S', '/', '2'), HB_TAG('c', 'm', 'a', 'p'),
                                        HB_TAG('g', 'l', 'y', 'f'), HB_TAG('h', 'e', 'a', 'd'),
                                        HB_TAG('h', 'h', 'e', 'a'), HB_TAG('h', 'm', 't', 'x'),
                                        HB_TAG('l', 'o', 'c', 'a'), HB_TAG('m', 'a', 'x', 'p'),
                                        HB_TAG('n', 'a', 'm', 'e'), HB_TAG('p', 'o', 's', 't')};
        hb_set_t* drop = hb_subset_input_set(input.get(), HB_SUBSET_SETS_DROP_TABLE_TAG);
        hb_tag_t tags[64];
        // Tags come in batches of 64: count goes in as the room and comes back as the number
        // filled. For 70 tables the rounds give 64 and 6; for exactly 64 a second, empty round
        // ends the loop.
        for (unsigned start = 0;;) {
            unsigned count = 64;
            hb_face_get_table_tags(face, start, &count, tags);
            for (unsigned i = 0; i < count; ++i) {
                if (std::find(std::begin(kept), std::end(kept), tags[i]) == std::end(kept)) {
                    hb_set_add(drop, tags[i]);
                }
            }
            if (count < 64) {
                break;
            }
            start += count;
        }
    }
    hb_set_t* glyphSet = hb_subset_input_glyph_set(input.get());
    hb_set_t* unicodes = hb_subset_input_unicode_set(input.get());
    for (hb_codepoint_t glyph : glyphs) {
        hb_set_add(glyphSet, glyph);
    }
    for (hb_codepoint_t c : characters) {
        hb_set_add(unicodes, c);
    }
    SubsetPlan plan(hb_subset_plan_create_or_fail(face, input.get()));
    if (!plan) {
        return std::nullopt;
    }
    SubsetFace subset;
    const hb_map_t* newGlyphs = hb_subset_plan_old_to_new_glyph_mapping(plan.get());
    // One glyph without a new number fails the whole subset, so no text is set with a glyph that
    // is not there. Glyphs HarfBuzz adds itself, such as parts of composites, are not listed.
    for (hb_codepoint_t glyph : glyphs) {
        const hb_codepoint_t to = hb_map_get(newGlyphs, glyph);
        if (to == HB_MAP_VALUE_INVALID) {
            return std::nullopt;
        }
        subset.newGlyphs.emplace_back(glyph, to);
    }
    std::sort(subset.newGlyphs.begin(), subset.newGlyphs.end());
    Face subsetFace(hb_subset_plan_execute_or_fail(plan.get()));
    if (!subsetFace) {
        return std::nullopt;
    }
    Blob file(hb_face_reference_blob(subsetFace.get()));
    unsigned length = 0;
    const char* data = hb_blob_get_data(file.get(), &length);
    if (!data || length == 0) {
        return std::nullopt;
    }
    // Copies the bytes, since the blob that owns them is released on return.
    subset.file = QByteArray(data, length);
    return subset;
}

// Base-26 digits, lowest first: 27 gives BBAAAA.
QByteArray subsetTag(quint32 hash) {
    QByteArray tag;
    for (int i = 0; i < 6; ++i) {
        tag += char('A' + hash % 26);
        hash /= 26;
    }
    return tag;
}

// Keeps only ASCII letters, digits and hyphens, because a space or slash would end the name in the
// PDF. The fallback drops hyphens too, and is empty for a family without ASCII letters or digits.
QByteArray postscriptName(hb_face_t* face, const QString& family) {
    char name[128];
    unsigned nameLength = sizeof name;
    nameLength = hb_ot_name_get_utf8(face, HB_OT_NAME_ID_POSTSCRIPT_NAME, HB_LANGUAGE_INVALID,
                                     &nameLength, name) > 0
                     ? nameLength
                     : 0;
    QByteArray postscript;
    for (unsigned i = 0; i < nameLength; ++i) {
        const char c = name[i];
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '-') {
            postscript += c;
        }
    }
    if (postscript.isEmpty()) {
        for (QChar c : family) {
            if (c.isLetterOrNumber() && c.unicode() < 128) {
                postscript += char(c.unicode());
            }
        }
    }
    return postscript;
}

QByteArray fontDescriptor(const QByteArray& fontName, int flags, const QByteArray& head,
                          const QByteArray& hhea, const QByteArray& os2) {
    // The floor of 16, the smallest em the font format allows, also prevents a division by zero
    // when the head table is missing. Measures become thousandths of the em: 1901 units of 2048
    // give 928.223.
    const double unitsPerEm = std::max<double>(16, be16(head, 18));
    const auto scaled = [&](qint16 value) {
        QByteArray out;
        putNumber(out, value * 1000.0 / unitsPerEm, 3);
        return out;
    };
    const qint16 ascent = sbe16(hhea, 4);
    // The capital height exists only from version 2 of the OS/2 table; an older or missing table
    // falls back to the ascent.
    const qint16 capHeight = be16(os2, 0) >= 2 ? sbe16(os2, 88) : ascent;
    return "<< /Type /FontDescriptor /FontName /" + fontName + " /Flags " +
           QByteArray::number(flags) + " /FontBBox [" + scaled(sbe16(head, 36)) + ' ' +
           scaled(sbe16(head, 38)) + ' ' + scaled(sbe16(head, 40)) + ' ' + scaled(sbe16(head, 42)) +
           "] /ItalicAngle 0 /Ascent " + scaled(ascent) + " /Descent " + scaled(sbe16(hhea, 6)) +
           " /CapHeight " + scaled(capHeight) + " /StemV 80";
}

QByteArray toUnicodeMap(int codeBytes, const std::vector<std::pair<uint, char32_t>>& codes) {
    // Codes must be written as wide as the declared code space: 65 is 41 with one byte and 0041
    // with two.
    const auto code = [&](uint value) { return codeBytes == 1 ? hex2(value) : hex4(value); };
    QByteArray toUnicode = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                           "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 "
                           ">> def\n/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                           "1 begincodespacerange\n<" +
                           code(0) + "> <" + code(codeBytes == 1 ? 0xFF : 0xFFFF) +
                           ">\nendcodespacerange\n";
    const int size = static_cast<int>(codes.size());
    // A CMap block may hold at most 100 entries, so 250 codes become blocks of 100, 100 and 50; an
    // empty list writes none.
    for (int at = 0; at < size; at += 100) {
        const int count = std::min<int>(100, size - at);
        toUnicode += QByteArray::number(count) + " beginbfchar\n";
        for (int k = at; k < at + count; ++k) {
            toUnicode += '<' + code(codes[k].first) + "> <" + hex4(codes[k].second) + ">\n";
        }
        toUnicode += "endbfchar\n";
    }
    toUnicode += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    return toUnicode;
}

} // namespace tavorin::pdf
