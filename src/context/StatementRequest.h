#pragma once

#include <QString>

namespace tavorin {

// One statement's request: what the front-end set for it, made once by the statement method
// and handed to every step of the build. The steps read it, never the shared record, so the
// admission and the clerk of a statement are the ones it was asked for.
struct StatementRequest {
    QString HospitalAddress1;
    QString HospitalCompany;
    QString TinNo;
    QString HospitalPhone;
    QString VatNo;
    QString UserId;
    QString UserName;
    // The consolidated statement's clerk: its own request carries no user id, and its
    // archive entry and trail name the clerk of the ShowSOA that asked for it.
    QString ConsolidatedUserId;
    QString DepartmentName;
    QString SortingType; // decimal text
    QString AdmissionNumber;
    QString HospitalNumber;
    bool OutputToPrinter = false;
    bool SummaryOnly = false;
    bool DetailedOnly = false;
    bool IsOutpatient = false;
};

} // namespace tavorin
