// The paint part of the module: everything that needs Qt's GUI side for a report. The
// core loads it the first time a page is painted (see PaintPart.h).

#include "reportengine/PageRenderer.h"
#include "reportengine/PaintPart.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>

using namespace Qt::StringLiterals;

namespace tavorin {

namespace {

class Painting : public PaintPart {
public:
    void createApplication(int& argc, char** argv) override { new QGuiApplication(argc, argv); }

    void writePdf(const Document& document, QIODevice& device, const QString& what, int fromPage,
                  int toPage, bool linesWriter) override {
        PageRenderer::paintPdf(document, device, what, fromPage, toPage, linesWriter);
    }

    double advanceRatio(const QString& family) override {
        if (!hasPaintingApplication()) {
            return 0.0;
        }
        QFont font(family);
        font.setPixelSize(1000);
        font.setStyleHint(QFont::Monospace);
        const QFontMetricsF metrics(font);
        const double wide = metrics.horizontalAdvance(u"MMMMMMMMMM"_s) / 10000.0;
        return wide > 0.1 ? wide : 0.0;
    }
};

} // namespace

} // namespace tavorin

extern "C" __attribute__((visibility("default"))) tavorin::PaintPart* TavorinPaintPart() {
    // Never destroyed: what it painted went with its callers.
    static auto* painting = new tavorin::Painting();
    return painting;
}
