/*
 * Lets the page painting run on a QPrinter by wrapping it as PrinterPages and handing it to the
 * general paintOn().
 */
#include "reportengine/PageRenderer.h"

#include <QPageLayout>
#include <QPrinter>

namespace tavorin {

namespace {

// The print dialog's printer as the painting reaches it.
class DialogPrinter : public PrinterPages {
public:
    // The range choice is read once, here; later changes to the printer's print range are not
    // seen.
    explicit DialogPrinter(QPrinter& printer)
        : m_printer(printer), m_range(printer.printRange() == QPrinter::PageRange) {}

    QPagedPaintDevice& device() override { return m_printer; }
    QString printerName() const override { return m_printer.printerName(); }
    // 0 stands for no page limit, also when the printer holds page numbers but another range is
    // chosen.
    int fromPage() const override { return m_range ? m_printer.fromPage() : 0; }
    int toPage() const override { return m_range ? m_printer.toPage() : 0; }
    int resolution() const override { return m_printer.resolution(); }
    void prepare(const QString& jobName, const QPageLayout& layout) override {
        m_printer.setDocName(jobName);
        m_printer.setFullPage(true);
        m_printer.setPageLayout(layout);
    }
    void abort() override { m_printer.abort(); }

private:
    // Not owned; the printer must outlive this adapter.
    QPrinter& m_printer;
    bool m_range;
};

} // namespace

void PageRenderer::paintOn(QPrinter& printer, const Document& document, const QString& jobName) {
    DialogPrinter pages(printer);
    paintOn(pages, document, jobName);
}

} // namespace tavorin
