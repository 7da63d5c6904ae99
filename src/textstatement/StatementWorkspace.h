#pragma once

#include "textstatement/WorkTable.h"

#include <QString>

namespace tavorin {

// The page counters of the text statement. They belong to the statement window and outlive
// one request; only ResetPageState sets them back.
struct PageState {
    qint16 PageNo = 0;
    qint16 PageLines = 0;
    // Counted with every line but never read by a decision. It counts a continuation header
    // twice, so it runs ahead of the line store's counter; it is kept wider than the other
    // counters so that a statement the line store can hold never fails on it.
    int TotalLines = 0;
    qint16 DetailCount = 0;
    qint16 PageLength = 72;
};

// The cumulative figures of the detailed listing, as the page ends and the TOTAL line show
// them: amount texts, empty at the start of every build.
struct ListingTotals {
    QString Balance;
    QString TotalCharges;
    QString TotalCredits;
};

// Header values that the headers print but no request value fills. The account becomes
// "PERSONAL" at the first page header and keeps it for the later headers of the window.
struct HeaderSlots {
    QString Account;
    QString AddressLine2;
    QString RateText;
    QString DischargePending;
};

// The running totals of one summary.
struct SummaryTotals {
    double Gross = 0.0;
    double Deposit = 0.0;
    double Payment = 0.0;
    double MedicareRoom = 0.0;
    double MedicareDrugs = 0.0;
    double MedicareXrayLab = 0.0;
    double MedicareOr = 0.0;
    double MedicareDeductions = 0.0;
    double MedicarePayment = 0.0;
    double MedicareRefund = 0.0;
    bool HasMedicare = false;
    bool ChargesPrinted = false;
    bool LessPrinted = false;
    double Total = 0.0;
    double Credits = 0.0;
    double PfCharges = 0.0;
    double PfPayments = 0.0;
};

// What the statement window lends the build: its hidden work tables and its own values.
struct StatementWorkspace {
    WorkTable grid6;
    WorkTable Grid1;
    WorkTable grid2;
    WorkTable Grid3;
    WorkTable Grid4;
    WorkTable grid5;
    PageState pageState;
    ListingTotals listingTotals;
    HeaderSlots headerSlots;
    SummaryTotals summaryTotals;
};

} // namespace tavorin
