#pragma once

#include "reportengine/Document.h"

#include <QByteArray>
#include <optional>

namespace tavorin {

// The PDF of a form report written directly: each text one string where Qt's engine sets
// it in its frame (the same glyphs, the same advances, the same alignment from the face's
// metrics), the rules and boxes as Qt strokes and fills them, each face embedded as a
// subset with the text each glyph stands for. The page size, the document's title and
// metadata are those Qt's engine writes, so a reader sees the same page and extracts the
// same text. It needs no GUI: the faces are found with fontconfig and read with HarfBuzz.
class FormPdf {
public:
    // The zlib level the page and the embedded faces are deflated at: the lines writer's,
    // whose measure holds here too (a form's file is mostly its two faces).
    static constexpr int kCompression = 7;
    // The pages first to last (from 0) of the document. Nothing when the document holds
    // anything this writer does not set the way Qt's engine would: a lines body, a text
    // that wraps, breaks or runs out of its frame, a character outside the simple
    // left-to-right scripts or one its face has no glyph for, a family or style that is not
    // installed as such, a type size of no whole number of points, a face whose outlines
    // are not TrueType's. Qt's engine then writes it.
    // Begins finding faces before a form report is written (see FontFile::prepare): a caller
    // that will write one calls it first, so that the work overlaps its own.
    static void prepare();
    static std::optional<QByteArray> write(const Document& document, int first, int last,
                                           const QByteArray& xmpMetadata,
                                           int compression = kCompression);
};

} // namespace tavorin
