#pragma once

#include "reportengine/Document.h"

#include <QByteArray>
#include <QRawFont>
#include <optional>

namespace tavorin {

// The face a lines body's monospaced font is drawn in, at the font's size, and the step
// from one character to the next: what the screen, the printer and the PDF all set the
// lines with. Invalid (advance 0) when the family has no usable face.
struct MonospacedFace {
    QRawFont font;
    double advance = 0.0;
    bool usable() const { return advance > 0.0; }
};
MonospacedFace monospacedFace(const FontSpec& spec);

// The PDF of a lines report written directly: each line one string at its baseline, in a
// subset of the lines' face embedded with the text each code stands for, each page's
// content deflated. The page size, where every character stands, the widths a reader
// takes the characters to have and the document's metadata are those Qt's engine writes
// for the same pages, so a reader sees the same pages and extracts the same text; only the
// file is smaller and made faster. The file ends in a classic cross-reference table, so an
// update (a signature) can be appended to it.
class LinesPdf {
public:
    // The zlib level page contents and the embedded font are deflated at. Measured on the
    // statement of 20,000 transactions (bench/pdf): level 1 takes 22 ms for 820 KB, 6 takes
    // 36 ms for 734 KB, 9 takes 110 ms for 716 KB; 7 is the lowest whose file is no larger
    // than a minimal writer's with the same subset, for some 7 ms more than 6.
    static constexpr int kCompression = 7;
    // The pages first to last (from 0) of the document. Nothing when the document holds
    // anything this writer does not set the way Qt's engine would (a form item, a bold or
    // second face, a character the face has no glyph for or sets wider or narrower than
    // the rest, more different characters than one byte can name): Qt's engine then
    // writes it.
    static std::optional<QByteArray> write(const Document& document, int first, int last,
                                           const QByteArray& xmpMetadata,
                                           int compression = kCompression);
};

} // namespace tavorin
