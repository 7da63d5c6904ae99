#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QSizeF>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <hb-subset.h>
#include <hb.h>
#include <memory>
#include <optional>
#include <utility>
#include <vector>
#include <zlib.h>

// What the PDF writers that set a report's pages directly (the lines writer, the form
// writer) share: the file's objects and cross-reference table, deflated streams, numbers as
// the file says them, the document's information and the subset of a face they embed.
namespace tavorin::pdf {

quint16 be16(const QByteArray& table, int at);
qint16 sbe16(const QByteArray& table, int at);
void put32(QByteArray& out, quint32 v);
void put16(QByteArray& out, quint16 v);

template <typename T, void (*Destroy)(T*)> struct HbDeleter {
    void operator()(T* p) const { Destroy(p); }
};
using Blob = std::unique_ptr<hb_blob_t, HbDeleter<hb_blob_t, hb_blob_destroy>>;
using Face = std::unique_ptr<hb_face_t, HbDeleter<hb_face_t, hb_face_destroy>>;
using Font = std::unique_ptr<hb_font_t, HbDeleter<hb_font_t, hb_font_destroy>>;
using SubsetInput =
    std::unique_ptr<hb_subset_input_t, HbDeleter<hb_subset_input_t, hb_subset_input_destroy>>;
using SubsetPlan =
    std::unique_ptr<hb_subset_plan_t, HbDeleter<hb_subset_plan_t, hb_subset_plan_destroy>>;

// The most decimals putNumber writes.
constexpr int kMostDecimals = 6;
// A number in fixed notation at most `decimals` decimals, without trailing zeros.
void putNumber(QByteArray& out, double value, int decimals);
void putInt(QByteArray& out, qint64 value);
QByteArray hex4(uint value);
QByteArray hex2(uint value);
// A text for the document's information: UTF-16 with its byte order mark, as hex.
QByteArray pdfText(const QString& text);
// When the document was made, as Qt's engine writes it.
QByteArray pdfDate(const QDateTime& when);
// The document's information as Qt's engine writes it: the title, who made it and when.
QByteArray documentInformation(const QString& title);
// "[0 0 width height]".
QByteArray mediaBox(const QSizeF& pageSize);

class Deflater {
public:
    explicit Deflater(int level);
    ~Deflater();
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    bool ok() const { return m_ok; }
    // The data deflated, appended to out.
    bool deflateTo(const QByteArray& data, QByteArray& out);

private:
    z_stream m_stream{};
    bool m_ok = false;
};

class PdfFile {
public:
    PdfFile();
    QByteArray& out() { return m_out; }
    // Starts object number (from 1); objects may come in any order.
    void begin(int number);
    void end() { m_out.append("\nendobj\n"); }
    void object(int number, const QByteArray& body);
    // A stream object; deflated when a deflater is given.
    bool stream(int number, const QByteArray& data, Deflater* deflater,
                const QByteArray& dictionary = {});
    // The cross-reference table and the trailer: a classic table, so that an update (a
    // signature) can be appended to the file.
    void finish(int root, int info);
    // The pages, each object firstPage + 2 * page (from 0) with its content stream the next
    // number, their parent object 3; writePage(page, content) writes a page's content into
    // an emptied buffer. The run may be stopped between pages. False when a stream cannot be
    // deflated.
    bool pages(int firstPage, int count, Deflater& deflater,
               const std::function<void(int page, QByteArray& content)>& writePage);

private:
    QByteArray m_out;
    QByteArray m_packed;
    std::vector<qsizetype> m_offsets;
};

// A face cut down to some of its glyphs: the font file and where each glyph went.
struct SubsetFace {
    QByteArray file;
    std::vector<std::pair<hb_codepoint_t, hb_codepoint_t>> newGlyphs; // old, new
    hb_codepoint_t newGlyph(hb_codepoint_t old) const;
};
// What a subset keeps of its face's tables: all the face has, or only what a PDF reader draws
// the glyphs with (outlines, metrics, names, no hinting programs and no layout tables, as Qt's
// engine embeds a face).
enum class SubsetTables { All, Drawing };
// The subset that keeps the glyphs and maps the characters; nothing when HarfBuzz cannot make
// it or drops one of the glyphs.
std::optional<SubsetFace> subsetOf(hb_face_t* face, const std::vector<hb_codepoint_t>& glyphs,
                                   const std::vector<hb_codepoint_t>& characters,
                                   SubsetTables tables);
// The six capitals that mark a subset's name, drawn from a hash of what it holds, so the
// same text gives the same file.
QByteArray subsetTag(quint32 hash);
// The face's PostScript name as a PDF name; the family's letters and digits when it has
// none.
QByteArray postscriptName(hb_face_t* face, const QString& family);
// The descriptor of a TrueType face from its head, hhea and OS/2 tables, open at its end for
// the font file's reference.
QByteArray fontDescriptor(const QByteArray& fontName, int flags, const QByteArray& head,
                          const QByteArray& hhea, const QByteArray& os2);
// What each code stands for, so that the text can be found and copied out of the file: codes
// of codeBytes bytes (1 or 2), each standing for one character of the Basic Multilingual
// Plane.
QByteArray toUnicodeMap(int codeBytes, const std::vector<std::pair<uint, char32_t>>& codes);

} // namespace tavorin::pdf
