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

// The PDF of a lines report written directly: each line one string at its baseline, the
// blanks between its words given as moves, in a subset of the lines' face embedded with
// the text it stands for, each page's content deflated. The page size, the positions of
// every character and the document's metadata are those Qt's engine writes for the same
// pages; only the file is smaller and made faster.
class LinesPdf {
public:
    // The pages first to last (from 0) of the document. Nothing when the document holds
    // anything this writer does not set the way Qt's engine would (a form item, a bold or
    // second face, a character the face has no glyph for, more different characters than
    // one byte can name): Qt's engine then writes it.
    // The zlib level page contents and the embedded font are deflated at: chosen by
    // measuring a long statement (bench/pdf), where it is the one that pays.
    static constexpr int kCompression = 6;
    static std::optional<QByteArray> write(const Document& document, int first, int last,
                                           const QByteArray& xmpMetadata,
                                           int compression = kCompression);
};

} // namespace tavorin
