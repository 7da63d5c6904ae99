#pragma once

#include <QString>

#if __has_include("billingdb/AdmissionSearch.h")
#include "billingdb/AdmissionSearch.h"
#define TAVORIN_HAS_ADMISSION_SEARCH 1
#endif

namespace tavorin::app {

class CommandLine;

// "DATE" or "DATE..DATE" (YYYY-MM-DD, either end may be left out: "..DATE", "DATE..").
// Throws UsageError naming the value that is no date or a range that runs backwards.
void parseDischargeRange(const QString& option, const QString& value, QString& from, QString& to);

#ifdef TAVORIN_HAS_ADMISSION_SEARCH
// The admissions of the reference database's search, on a connection of its own made from
// the command's --server, --database and password (see AdmissionsCommand.cpp).
QVector<billingdb::AdmissionRow> findAdmissions(const CommandLine& line,
                                                const billingdb::AdmissionFilter& filter);
#endif

} // namespace tavorin::app
