#pragma once

#include "context/StatementContext.h"
#include "context/StatementRequest.h"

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

// The request a statement method would make of the shared record as the suites set it.
inline StatementRequest requestOf(const StatementContext& c) {
    StatementRequest r;
    r.HospitalAddress1 = c.HospitalAddress1;
    r.HospitalCompany = c.HospitalCompany;
    r.TinNo = c.TinNo;
    r.HospitalPhone = c.HospitalPhone;
    r.VatNo = c.VatNo;
    r.UserId = c.UserId;
    r.UserName = c.UserName;
    r.ConsolidatedUserId = c.ConsolidatedUserId;
    r.DepartmentName = c.DepartmentName;
    r.SortingType = c.SortingType;
    r.AdmissionNumber = c.AdmissionNumber;
    r.HospitalNumber = c.HospitalNumber;
    r.OutputToPrinter = c.OutputToPrinter;
    r.SummaryOnly = c.SummaryOnly;
    r.DetailedOnly = c.DetailedOnly;
    r.IsOutpatient = c.IsOutpatient;
    return r;
}

} // namespace tavorin::testing
