#include "reportengine/PdfPart.h"

#include "reportengine/ModuleParts.h"

#include <exception>
#include <future>
#include <mutex>
#include <system_error>

using namespace Qt::StringLiterals;

// Defined when the part is linked into this program (the tests); otherwise the part is a
// file of its own beside the module.
extern "C" tavorin::PdfPart* TavorinPdfPart() __attribute__((weak));

namespace tavorin {

namespace {

PdfPart* loadPart() {
    if (&TavorinPdfPart != nullptr) {
        return TavorinPdfPart();
    }
    using Factory = PdfPart* (*)();
    return reinterpret_cast<Factory>(modulePartFactory("prjTavorinPdf.so", "TavorinPdfPart",
                                                       u"The component's PDF writers"_s))();
}

// The part, loaded by whichever thread asks first; the others wait for it. A part that
// could not be loaded is asked for again next time, and says why again.
std::mutex loading;
PdfPart* loaded = nullptr;

// The preparation begun by preparePdfPart(), kept to the end of the process, whose exit
// waits for one still going.
std::once_flag preparing;
std::shared_future<void> prepared;

} // namespace

PdfPart& pdfPart() {
    const std::lock_guard lock(loading);
    if (loaded == nullptr) {
        loaded = loadPart();
    }
    return *loaded;
}

void preparePdfPart() {
    std::call_once(preparing, [] {
        try {
            prepared = std::async(std::launch::async, [] {
                           try {
                               pdfPart().prepare();
                           } catch (...) {
                               // Said when the part is asked for to write.
                           }
                       }).share();
        } catch (const std::system_error&) {
            // No thread to spare: the part is loaded when it first writes.
        }
    });
}

} // namespace tavorin
