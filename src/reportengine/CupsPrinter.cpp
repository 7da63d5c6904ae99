/*
 * Sends a report to a CUPS queue and finds earlier jobs there. print resolves the queue, picks
 * text or PDF for it, builds the whole job in memory and only then creates the job and streams the
 * data, so a report that cannot be rendered leaves nothing in the queue. Calls to libcups go
 * through the function table that cups() loads on first use. After a job is created, a failure in
 * the transfer cancels it before the error is thrown.
 */
#include "reportengine/CupsPrinter.h"

#include "reportengine/PageRenderer.h"
#include "values/ComponentError.h"
#include "values/Interruption.h"
#include "values/SharedLibrary.h"

#include <QStringEncoder>
#include <algorithm>
#include <cups/cups.h>
#include <memory>

using namespace Qt::StringLiterals;

namespace tavorin {

namespace {

// libcups with its own libraries (Kerberos, GnuTLS, Avahi) is loaded the first time a
// report is printed, not by every run that only writes files.
struct CupsLibrary {
    // Each pointer takes its type from the declaration in cups.h, so calls are checked by the
    // compiler although the functions are looked up at run time.
    decltype(&::cupsFreeDests) cupsFreeDests = nullptr;
    decltype(&::cupsLastErrorString) cupsLastErrorString = nullptr;
    decltype(&::cupsServer) cupsServer = nullptr;
    decltype(&::cupsGetNamedDest) cupsGetNamedDest = nullptr;
    decltype(&::cupsAddOption) cupsAddOption = nullptr;
    decltype(&::cupsCreateJob) cupsCreateJob = nullptr;
    decltype(&::cupsFreeOptions) cupsFreeOptions = nullptr;
    decltype(&::cupsCancelJob2) cupsCancelJob2 = nullptr;
    decltype(&::cupsStartDocument) cupsStartDocument = nullptr;
    decltype(&::cupsFinishDocument) cupsFinishDocument = nullptr;
    decltype(&::cupsWriteRequestData) cupsWriteRequestData = nullptr;
    decltype(&::cupsGetJobs2) cupsGetJobs2 = nullptr;
    decltype(&::cupsFreeJobs) cupsFreeJobs = nullptr;
};

const CupsLibrary& cups() {
    // The static is initialised once, even when threads race for it. If the lambda throws, it
    // stays uninitialised and the next call tries to load the library again.
    static const CupsLibrary loaded = [] {
        const auto cannot = [](const QString& why) {
            return ComponentError::reportEngine(
                u"Printing needs the CUPS library libcups.so.2, which cannot be "
                u"loaded: %1"_s.arg(why));
        };
        // Kept for the life of the process, as a linked library would be.
        SharedLibrary handle("libcups.so.2");
        if (!handle.isOpen()) {
            throw cannot(handle.why());
        }
        // The pointer is taken by reference with its own type deduced, so one lambda serves every
        // signature. The first name that cannot be resolved ends the loading, so a half-filled
        // table is never returned.
        const auto symbol = [&](auto*& function, const char* name) {
            if (!handle.resolve(function, name)) {
                throw cannot(handle.why());
            }
        };
        CupsLibrary library;
        symbol(library.cupsFreeDests, "cupsFreeDests");
        symbol(library.cupsLastErrorString, "cupsLastErrorString");
        symbol(library.cupsServer, "cupsServer");
        symbol(library.cupsGetNamedDest, "cupsGetNamedDest");
        symbol(library.cupsAddOption, "cupsAddOption");
        symbol(library.cupsCreateJob, "cupsCreateJob");
        symbol(library.cupsFreeOptions, "cupsFreeOptions");
        symbol(library.cupsCancelJob2, "cupsCancelJob2");
        symbol(library.cupsStartDocument, "cupsStartDocument");
        symbol(library.cupsFinishDocument, "cupsFinishDocument");
        symbol(library.cupsWriteRequestData, "cupsWriteRequestData");
        symbol(library.cupsGetJobs2, "cupsGetJobs2");
        symbol(library.cupsFreeJobs, "cupsFreeJobs");
        return library;
    }();
    return loaded;
}

struct DestinationDeleter {
    // cupsGetNamedDest gives a single destination, which is freed as an array of one.
    void operator()(cups_dest_t* dest) const { cups().cupsFreeDests(1, dest); }
};
using Destination = std::unique_ptr<cups_dest_t, DestinationDeleter>;

QString lastCupsError() {
    return QString::fromUtf8(cups().cupsLastErrorString());
}

QString serverName() {
    // CUPS gives the path of a domain socket for a local server and a host name otherwise, hence
    // the test for a leading slash.
    const QString server = QString::fromLocal8Bit(cups().cupsServer());
    return server.startsWith(QLatin1Char('/')) ? u"the local CUPS server (%1)"_s.arg(server)
                                               : u"the CUPS server %1"_s.arg(server);
}

// An empty printer name asks for the default queue by passing null. The result is never null,
// since both ways of finding nothing throw, each with its own advice.
Destination destinationFor(const QString& printer, const QString& jobName) {
    const QByteArray name = printer.toLocal8Bit();
    Destination dest(cups().cupsGetNamedDest(
        CUPS_HTTP_DEFAULT, printer.isEmpty() ? nullptr : name.constData(), nullptr));
    if (!dest) {
        if (printer.isEmpty()) {
            throw ComponentError::reportEngine(
                u"No default printer is set up, so the report \"%1\" "
                u"cannot be printed: name a printer, or choose a "
                u"default with lpoptions -d QUEUE"_s.arg(jobName));
        }
        throw ComponentError::reportEngine(
            u"The printer \"%1\" is not a queue of %2, so the report "
            u"\"%3\" cannot be printed"_s.arg(printer, serverName(), jobName));
    }
    return dest;
}

// The pages of a lines report as the printer takes them: the stored pages of
// linesPerPage lines, which a text printer breaks with form feeds.
std::pair<int, int> textPageSpan(const Document& document, int fromPage, int toPage) {
    // With 130 lines at 60 per page, (130 + 59) / 60 gives 3 pages. A report without lines still
    // counts as one page, and a page length below 1 is taken as 1 to avoid dividing by zero.
    const int perPage = std::max(1, document.linesPerPage);
    const int pages = std::max<int>(1, (document.lines.size() + perPage - 1) / perPage);
    // Zero or less means no limit on that side, and other values are pulled into range: of 3
    // pages, 2 to 9 becomes 2 to 3, 5 to 9 becomes 3 to 3, and 3 to 1 becomes 3 to 3.
    const int first = fromPage > 0 ? std::min(fromPage, pages) : 1;
    const int last = toPage > 0 ? std::clamp(toPage, first, pages) : pages;
    return {first, last};
}

} // namespace

// An empty text means that no default queue was found.
QString CupsPrinter::defaultQueue() {
    const Destination dest(cups().cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr));
    return dest ? QString::fromLocal8Bit(dest->name) : QString();
}

// Lays the job out as the printer's start bytes, the lines of the chosen pages each with its line
// end, a form feed after every page including the last, and the end bytes.
QByteArray CupsPrinter::textJob(const Document& document, const PrintSettings& settings,
                                int fromPage, int toPage) {
    QStringEncoder encoder(settings.encoding.toUtf8().constData());
    if (!encoder.isValid()) {
        throw ComponentError::reportEngine(u"The text encoding \"%1\" is not one this system can "
                                           u"write"_s.arg(settings.encoding));
    }
    // Must be the same page length as textPageSpan uses, or the page numbers it returns would
    // point at other lines.
    const int perPage = std::max(1, document.linesPerPage);
    const auto [first, last] = textPageSpan(document, fromPage, toPage);
    QByteArray bytes = settings.textStart;
    for (int page = first; page <= last; ++page) {
        // Page 3 at 60 lines per page starts at index 120 and, in a report of 130 lines, ends
        // before 130 instead of 180.
        const int begin = (page - 1) * perPage;
        const int end = std::min<int>(document.lines.size(), begin + perPage);
        for (int i = begin; i < end; ++i) {
            bytes += encoder.encode(document.lines[i]);
            bytes += settings.lineEnd;
        }
        bytes += '\f';
    }
    bytes += settings.textEnd;
    return bytes;
}

PrintedJob CupsPrinter::print(const Document& document, const QString& jobName,
                              const PrintSettings& settings, int copies, int fromPage, int toPage) {
    const Destination dest = destinationFor(settings.printer, jobName);
    PrintedJob job;
    // From here on the queue is the one CUPS resolved, so an empty printer setting has become the
    // default queue's name before the mode is chosen by it.
    job.queue = QString::fromLocal8Bit(dest->name);
    job.name = jobName;
    job.mode = settings.modeFor(job.queue);

    QByteArray data;
    const char* format = CUPS_FORMAT_PDF;
    if (job.mode == PrintSettings::Mode::Text) {
        if (!document.hasLines) {
            throw ComponentError::reportEngine(
                u"The printer \"%1\" takes plain text, and the report "
                u"\"%2\" is a form that only prints as PDF; choose "
                u"another printer"_s.arg(job.queue, jobName));
        }
        data = textJob(document, settings, fromPage, toPage);
        // Raw tells CUPS to pass the bytes on without filtering, which keeps the printer's own
        // start and end sequences intact.
        format = CUPS_FORMAT_RAW;
    } else {
        data = PageRenderer::pdfBytes(document, fromPage, toPage);
    }

    // The queue's own options (lpoptions) go with the job, as lp would send them.
    cups_option_t* options = nullptr;
    int optionCount = 0;
    for (int i = 0; i < dest->num_options; ++i) {
        optionCount = cups().cupsAddOption(dest->options[i].name, dest->options[i].value,
                                           optionCount, &options);
    }
    // Added after the queue's options, because cupsAddOption replaces an option of the same name.
    // For one copy nothing is added, so a copies value set on the queue stays in force.
    if (copies > 1) {
        optionCount = cups().cupsAddOption("copies", QByteArray::number(copies).constData(),
                                           optionCount, &options);
    }
    const QByteArray title = jobName.toUtf8();
    job.id = cups().cupsCreateJob(CUPS_HTTP_DEFAULT, dest->name, title.constData(), optionCount,
                                  options);
    // Freed before the result is looked at, so the failure below does not leak the options; the
    // job has already been requested with them.
    cups().cupsFreeOptions(optionCount, options);
    if (job.id <= 0) {
        throw ComponentError::reportEngine(
            u"The printer \"%1\" did not accept the report \"%2\": %3"_s.arg(job.queue, jobName,
                                                                             lastCupsError()));
    }
    // Cancels the job and returns the error for the caller to throw. The reason is passed in as
    // text, so it is fetched before the cancel request can replace the last CUPS error. It is also
    // inserted last, so a percent sign in it is not taken for a placeholder.
    const auto abandon = [&](const QString& why) {
        cups().cupsCancelJob2(CUPS_HTTP_DEFAULT, dest->name, job.id, 0);
        return ComponentError::reportEngine(u"The printer \"%1\" could not take the report \"%2\" "
                                            u"(job %3): %4"_s.arg(job.queue, jobName)
                                                .arg(job.id)
                                                .arg(why));
    };
    // The final 1 marks this as the job's last document, so CUPS need not wait for more. For
    // starting and for writing, success is the status Continue, since the request is still open.
    if (cups().cupsStartDocument(CUPS_HTTP_DEFAULT, dest->name, job.id, title.constData(), format,
                                 1) != HTTP_STATUS_CONTINUE) {
        throw abandon(lastCupsError());
    }
    // The data goes out in pieces so that a stop signal is noticed between them: 150,000 bytes are
    // sent as 65,536, 65,536 and 18,928.
    constexpr qsizetype chunk = 64 * 1024;
    for (qsizetype at = 0; at < data.size(); at += chunk) {
        if (interruptionSignal() != 0) {
            // A stopped run leaves no half job in the queue.
            cups().cupsFinishDocument(CUPS_HTTP_DEFAULT, dest->name);
            cups().cupsCancelJob2(CUPS_HTTP_DEFAULT, dest->name, job.id, 0);
            throwIfInterrupted();
        }
        const size_t length = static_cast<size_t>(std::min(chunk, data.size() - at));
        if (cups().cupsWriteRequestData(CUPS_HTTP_DEFAULT, data.constData() + at, length) !=
            HTTP_STATUS_CONTINUE) {
            cups().cupsFinishDocument(CUPS_HTTP_DEFAULT, dest->name);
            throw abandon(lastCupsError());
        }
    }
    // IPP success codes run up to OK_CONFLICTING, so a job accepted with ignored or conflicting
    // options still counts as printed.
    if (cups().cupsFinishDocument(CUPS_HTTP_DEFAULT, dest->name) > IPP_STATUS_OK_CONFLICTING) {
        throw abandon(lastCupsError());
    }
    return job;
}

// Finds the highest job number with exactly this title among the current user's jobs on the queue,
// finished ones included. It gives 0 when there is none or the queue name is empty.
int CupsPrinter::newestJob(const QString& queue, const QString& title) {
    if (queue.isEmpty()) {
        return 0;
    }
    cups_job_t* jobs = nullptr;
    const QByteArray name = queue.toLocal8Bit();
    const int count =
        cups().cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, name.constData(), 1, CUPS_WHICHJOBS_ALL);
    int newest = 0;
    // A failed request gives a count of -1, so the loop does not run and the result stays 0.
    for (int i = 0; i < count; ++i) {
        if (jobs[i].title && QString::fromUtf8(jobs[i].title) == title) {
            newest = std::max(newest, jobs[i].id);
        }
    }
    cups().cupsFreeJobs(count, jobs);
    return newest;
}

} // namespace tavorin
