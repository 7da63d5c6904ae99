#pragma once

#include <QString>

#include "billingdb/AdmissionSearch.h"

namespace tavorin {

class CommandLine;

// "DATE" or "DATE..DATE" (YYYY-MM-DD, either end may be left out: "..DATE", "DATE..").
// Throws UsageError naming the value that is no date or a range that runs backwards.
void parseDischargeRange(const QString& option, const QString& value, QString& from, QString& to);

// The conditions of --discharged and --open-balance, which the admissions listing and the
// batch's selection read alike.
AdmissionFilter searchConditions(const CommandLine& line);

// The admissions of the reference database's search, on a connection of its own made from
// the command's --server, --database and password (see AdmissionsCommand.cpp).
QVector<AdmissionRow> findAdmissions(const CommandLine& line, const AdmissionFilter& filter);

} // namespace tavorin
