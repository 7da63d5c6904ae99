#pragma once

#include "context/StatementContext.h"

namespace tavorin::testing {

// The hospital and the clerk of a text statement request as the suites make it: sorted by
// date, shown on screen, both parts, no department.
inline void setClerkRequest(StatementContext& c) {
    c.HospitalCompany = QStringLiteral("St. Raphael Medical Center");
    c.HospitalAddress1 = QStringLiteral("123 Aurora Blvd., Quezon City");
    c.TinNo = QStringLiteral("TIN 000-123-456-000");
    c.UserId = QStringLiteral("CLERK1");
    c.UserName = QStringLiteral("Clerk One");
    c.DepartmentName = QString();
    c.SortingType = QStringLiteral("1");
    c.OutputToPrinter = c.SummaryOnly = c.DetailedOnly = false;
}

} // namespace tavorin::testing
