#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace tavorin {

// Where and how a report goes to paper. An empty printer is the CUPS default, which
// libcups finds as every CUPS program does: LPDEST, then PRINTER, then the default of
// lpoptions -d, then the server's default queue.
struct PrintSettings {
    enum class Mode { Pdf, Text };

    QString printer;
    // The mode of every queue; queues named in textPrinters take plain text whatever it is.
    Mode mode = Mode::Pdf;
    QStringList textPrinters;

    // Plain text for printers that take it raw (dot-matrix and line printers on
    // continuous forms): the stored lines, this line end after each, a form feed after
    // each page, and the control strings around the whole job.
    QByteArray lineEnd = "\r\n";
    QByteArray textStart; // e.g. "\x0f" (SI), condensed print so 120 columns fit
    QByteArray textEnd;   // e.g. "\x12" (DC2), back to normal print
    QString encoding = QStringLiteral("UTF-8");

    Mode modeFor(const QString& queue) const {
        return mode == Mode::Text || textPrinters.contains(queue, Qt::CaseInsensitive) ? Mode::Text
                                                                                       : Mode::Pdf;
    }
};

// A job the scheduler accepted.
struct PrintedJob {
    QString queue;
    int id = 0;
    QString name;
    PrintSettings::Mode mode = PrintSettings::Mode::Pdf;
};

} // namespace tavorin
