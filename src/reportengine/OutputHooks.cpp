// The report engine's hooks for the outputs of painted pages, apart from those outputs: a
// program that only installs one (the signing) links no PDF writer for it.

#include "reportengine/PageRenderer.h"
#include "values/ProcessHooks.h"

namespace tavorin::hooks {

Hook<QByteArray(const QByteArray& pdf, const QString& reason)>& pdfSigning() {
    static auto* hook = new Hook<QByteArray(const QByteArray& pdf, const QString& reason)>(
        [](const QByteArray& pdf, const QString&) { return pdf; });
    return *hook;
}

Hook<void(const Document& document, const QString& jobName)>& printJob() {
    static auto* hook = new Hook<void(const Document& document, const QString& jobName)>();
    return *hook;
}

} // namespace tavorin::hooks
