#pragma once

#include "reportengine/Document.h"

#include <QByteArray>
#include <optional>

namespace tavorin {

// The PDF writers that need no Qt GUI side and whose libraries a text run does without:
// the form writer with HarfBuzz, fontconfig and zlib under it. They live in a part of the
// module of their own, loaded the first time a form report's PDF is asked for (or made
// ready for), so that a text statement maps none of them. The paint part links it: its
// lines writer shares the PDF files' objects.
class PdfPart {
public:
    virtual ~PdfPart() = default;
    // The form writer's PDF of pages first to last (from 0); nothing where it does not
    // set the document as Qt's engine would.
    virtual std::optional<QByteArray> writeForm(const Document& document, int first, int last,
                                                const QByteArray& xmpMetadata) = 0;
    // Begins finding faces for a form report written later.
    virtual void prepare() = 0;
};

// The part, loaded on first use from beside the module (or linked in, in a test program).
// A part that cannot be loaded is a ComponentError naming the file and why.
PdfPart& pdfPart();
// Loads the part and makes the form writer ready on a thread of its own, so that a caller
// about to search its database meanwhile waits for neither; pdfPart() waits for it.
void preparePdfPart();

} // namespace tavorin

// The one symbol the part exports: it hands out its writers.
extern "C" tavorin::PdfPart* TavorinPdfPart();
