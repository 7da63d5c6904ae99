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

// The columns of the work tables, one set for each table; Count is the table's column count.
// Every cell is a text.

// grid6: the transactions the detailed listing prints, one row each in the order read, with
// the listing's running balance.
struct ListingColumns {
    enum : int {
        TransDate,       // mm/dd/yyyy
        RefNum,          // reference number
        RoomID,          // the room the transaction was entered for
        UserId,          // who entered the transaction
        RevenueCode,     // RevenueID
        ItemCode,        // ItemID
        ItemDescription, // ItemDesc
        Quantity,        // absolute, empty when none was given
        Amount,          // signed, "#####0.00"
        EntryKind,       // DrCr as read
        Charge,          // the amount of a debit, "0" for a credit
        Credit,          // the negated amount of a credit, "0" for a debit
        Balance,         // the listing balance after this row
        RevenueName,     // the name the summary groups by
        RevenueSide,     // RevenueDrcr: "P" professional fee, "C" credit, "D" debit
        Count
    };
};

// Grid1: every transaction again, for the summary, with the summary's own quantity, debit,
// credit and balance and the section code; the other columns are grid6's.
struct SummarySourceColumns {
    enum : int {
        TransDate = ListingColumns::TransDate,
        RefNum = ListingColumns::RefNum,
        RoomID = ListingColumns::RoomID,
        UserId = ListingColumns::UserId,
        RevenueCode = ListingColumns::RevenueCode,
        ItemCode = ListingColumns::ItemCode,
        ItemDescription = ListingColumns::ItemDescription, // the doctor's name for a fee
        Quantity = ListingColumns::Quantity,               // signed, as read
        Amount = ListingColumns::Amount,
        EntryKind = ListingColumns::EntryKind,
        Debit = ListingColumns::Charge,
        Credit = ListingColumns::Credit,
        Balance = ListingColumns::Balance, // the summary balance after this row
        RevenueName = ListingColumns::RevenueName,
        RevenueSide = ListingColumns::RevenueSide,
        SectionCode, // SectionID
        Count
    };
};

// grid2: the hospital charges, one row per charge row of Grid1, then Grid3's rows. After
// grouping, a group's first row holds the group's net amount in Debit and the group's other
// rows hold the Marked text in Label.
struct ChargeColumns {
    enum : int { Label, RevenueSide, Debit, Credit, SectionCode, Count };
};

// Grid3: the credit rows listed with the charges. They are grouped as grid2 is and then
// appended to it, so its columns are grid2's first four.
struct CreditColumns {
    enum : int {
        RevenueName = ChargeColumns::Label,
        RevenueSide = ChargeColumns::RevenueSide,
        Debit = ChargeColumns::Debit,
        Credit = ChargeColumns::Credit,
        Count
    };
};

// Grid4: the professional fee rows. After grouping by doctor, a group's first row holds the
// group's charges in Debit and its payments, negated, in Credit.
struct FeeColumns {
    enum : int { Doctor, RevenueSide, Debit, Credit, RevenueCode, ItemCode, RefNum, Count };
};

// grid5: the debit rows set aside from the summary; nothing reads them.
struct SetAsideColumns {
    enum : int {
        RefNum,
        RevenueCode,
        Debit,
        Credit,
        Unused, // stays empty
        Count
    };
};

// What the statement window lends the build: its hidden work tables and its own values.
struct StatementWorkspace {
    WorkTable grid6; // ListingColumns
    WorkTable Grid1; // SummarySourceColumns
    WorkTable grid2; // ChargeColumns
    WorkTable Grid3; // CreditColumns
    WorkTable Grid4; // FeeColumns
    WorkTable grid5; // SetAsideColumns
    PageState pageState;
    ListingTotals listingTotals;
    HeaderSlots headerSlots;
    SummaryTotals summaryTotals;
};

} // namespace tavorin
