#pragma once

#include "reportengine/PrintSettings.h"

#include <QString>

namespace tavorin {

// Where the component's direct prints and the viewers' Print go, from the run settings
// Printer and PrintMode, else the settings of the same names, and the text printer
// settings (TextPrinters, TextLineEnd, TextCondensed, TextCondensedOff, TextEncoding).
// A setting that is no value is an error that names it.
PrintSettings printSettings();

// A control string as the settings write it: \xHH, \e (escape), \r, \n, \t, \f, \\.
QByteArray controlString(const QString& key, const QString& text);

// Keeps a job the scheduler accepted, for the host to report (the run setting
// PrintedJobs: one "QUEUE<TAB>JOB ID<TAB>NAME" line per job).
void recordPrintedJob(const PrintedJob& job);
QString printedJobsText();

} // namespace tavorin
