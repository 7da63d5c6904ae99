#pragma once

#include "reportengine/Document.h"
#include "reportengine/PrintSettings.h"

#include <QByteArray>
#include <QString>

namespace tavorin {

// Direct printing through the CUPS scheduler, without a dialog: the job goes as PDF, or
// as plain text to a queue that takes it raw, and the scheduler's job id comes back.
class CupsPrinter {
public:
    // The queue libcups takes when none is named (LPDEST, PRINTER, lpoptions -d, the
    // server's default); empty when there is none.
    static QString defaultQueue();

    // Sends pages fromPage to toPage (from 1; 0 for the first or the last), copies times.
    // A printer that is not there, or a job the scheduler refuses, is a ComponentError.
    static PrintedJob print(const Document& document, const QString& jobName,
                            const PrintSettings& settings, int copies = 1, int fromPage = 0,
                            int toPage = 0);

    // The id of this user's newest job of that title on the queue, 0 when the scheduler
    // knows none: what a print through Qt's own path was given.
    static int newestJob(const QString& queue, const QString& title);

    // The bytes of a plain-text job: each stored line with the line end, a form feed after
    // every page of linesPerPage lines, the start and end strings around them all.
    static QByteArray textJob(const Document& document, const PrintSettings& settings,
                              int fromPage = 0, int toPage = 0);
};

} // namespace tavorin
