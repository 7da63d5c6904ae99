// The PDF part of the module: the writers that need HarfBuzz, fontconfig and zlib but no Qt
// GUI side. The core loads it the first time a form report's PDF is made (see PdfPart.h).

#include "reportengine/FormPdf.h"
#include "reportengine/PdfPart.h"

namespace tavorin {

namespace {

class PdfWriters : public PdfPart {
public:
    std::optional<QByteArray> writeForm(const Document& document, int first, int last,
                                        const QByteArray& xmpMetadata) override {
        return FormPdf::write(document, first, last, xmpMetadata);
    }

    void prepare() override { FormPdf::prepare(); }
};

} // namespace

} // namespace tavorin

extern "C" __attribute__((visibility("default"))) tavorin::PdfPart* TavorinPdfPart() {
    // Never destroyed: what it wrote went with its callers.
    static auto* writers = new tavorin::PdfWriters();
    return writers;
}
