/*
 * Copies a report to the run's PDF and text paths, numbering the names from a counter in the
 * shared run settings.
 */
#include "windows/RunCopies.h"

#include "context/StatementContext.h"
#include "reportengine/Report.h"
#include "values/OutputFile.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace tavorin {

QString numberedPath(const QString& path, int n) {
    if (n <= 1) {
        return path;
    }
    const QFileInfo info(path);
    const QString suffix = info.suffix();
    // The extra 1 drops the dot; only the last extension is split off, so "a.b.pdf" becomes
    // "a.b-2.pdf".
    const QString stem = suffix.isEmpty() ? path : path.left(path.size() - suffix.size() - 1);
    // A name like ".pdf" is all suffix: the number goes last, giving ".pdf-2" instead of "-2.pdf".
    if (info.fileName().startsWith(QLatin1Char('.')) && info.completeBaseName().isEmpty()) {
        return path + u"-%1"_s.arg(n);
    }
    return suffix.isEmpty() ? u"%1-%2"_s.arg(stem).arg(n)
                            : u"%1-%2.%3"_s.arg(stem).arg(n).arg(suffix);
}

void writeRunCopies(Report& report) {
    RunSettings& run = context().run;
    if (run.pdfPath.isEmpty() && run.textPath.isEmpty()) {
        return;
    }
    // Counted once per report, so both copies share a number; a report without a text copy leaves
    // a gap in the text files' numbering.
    const int n = ++run.reportsWritten;
    // A device or a FIFO takes every report itself: "/dev/null-2" would be a new file
    // beside it.
    const auto copyPath = [n](const QString& path) {
        return OutputFile::isWrittenInPlace(path) ? path : numberedPath(path, n);
    };
    if (!run.pdfPath.isEmpty()) {
        report.exportPdf(copyPath(run.pdfPath));
    }
    if (!run.textPath.isEmpty() &&
        report.definition().bodyKind == ReportDefinition::BodyKind::Lines) {
        report.exportText(copyPath(run.textPath));
    }
}

} // namespace tavorin
