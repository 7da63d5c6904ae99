/*
 * Builds a table of calls with the sample's values already in the parameters, and turns a row of
 * it into a test name. Nothing here touches a database: a row only says what to send and which
 * columns to expect back. The table is built anew at each call and holds its own copies of the
 * values, so it can outlive the sample. The naming depends on how the rows are written, since it
 * looks at the type of the first parameter.
 */
#include "support/ComponentCalls.h"

#include <QDateTime>

using namespace Qt::StringLiterals;

namespace tavorin::testing {

// Every call in one table, one row a call: it is read beside the component's calls, so it
// stays one piece however long it grows.
// NOLINTNEXTLINE(readability-function-size)
std::vector<ComponentCall> componentCalls(const CallSample& sample) {
    // These references only shorten the rows; the values are copied into the parameter list of
    // each row that uses them.
    const QString& adm = sample.admission;
    const QString& hosp = sample.hospitalNumber;
    // Three rows share this list, the one of a single department among them, so an edit here
    // changes what all three expect.
    const QStringList transactionColumns{
        "Quantity", "DrCr",   "RevenueID", "Amount",      "TransDate",   "RefNum",   "RoomID",
        "UserId",   "ItemID", "ItemDesc",  "RevenueName", "RevenueDrcr", "SectionID"};
    // Both corvane rows expect these columns, whether or not the second parameter names an
    // outpatient visit.
    const QStringList corvaneColumns{"RevenueID",   "ItemID", "Amount", "LocationID",
                                     "hemorequest", "DrCr",   "Lgrp"};
    // Kinds 1 and 2 of the room periods share these columns; their rows differ in the first
    // parameter and in whether the sample has data.
    const QStringList roomPeriodColumns{"FDate", "TDate", "FTime",  "TTime",
                                        "Room",  "Rate",  "Amount", "days"};
    // The braces fill the fields of ComponentCall by position, and the first three are all plain
    // strings, so swapping two of them still compiles. Types count as well as order: a 1 is sent
    // as an integer, u"1"_s as text, and the discharge time as a QDateTime. A false at the end
    // does not by itself mark an action. The special arrangement row has false yet names three
    // columns, so it is a reading call without sample data; only an empty column list makes
    // isAction true.
    return {
        {"add a statement line",
         "Billing",
         "sp_billing_soa_add_line",
         {u"LINE"_s, 2, sample.lineUser},
         {},
         false},
        {"delete a user's lines",
         "Billing",
         "sp_billing_soa_delete_lines",
         {sample.lineUser},
         {},
         false},
        {"bill footer",
         "Billing",
         "sp_billing_search_inpatient_bill_footer",
         {adm},
         {"Footer1", "Footer2", "Footer3", "Footer4"},
         true},
        {"master data",
         "Billing",
         "sp_Billing_Get_Patient_MasterData",
         {hosp},
         {"telnum", "NearestKin", "KinAddress", "KinTelNum", "KinRelation"},
         true},
        {"patient information",
         "Billing",
         "sp_Billing_Get_PatientInformation",
         {adm, 1},
         {"PatientName", "Company", "Address", "AdmDate", "AdmTime", "DcrDate", "DcrTime", "RoomID",
          "RoomRate"},
         true},
        {"classification",
         "Billing",
         "sp_Billing_Get_Patient_Classification",
         {adm},
         {"PatientType"},
         true},
        {"medicare type",
         "Billing",
         "sp_Billing_Search_Patient_Medicare_Type",
         {adm},
         {"medicaretype"},
         true},
        {"matching outpatient number",
         "Billing",
         "sp_Billing_Search_Matching_OPDNumber_At_TbPatient",
         {adm},
         {"OPDIdnum"},
         true},
        {"hospitalization plan",
         "Billing",
         "sp_Billing_Get_Hospitalization_Plan",
         {adm},
         {"hospplan"},
         true},
        {"special arrangement",
         "Billing",
         "sp_Billing_Get_MSS_SpecialArrangementRemarks",
         {adm},
         {"isspecial", "nc", "remarks"},
         false},
        {"officials",
         "Billing",
         "sp_billing_search_billing_officials",
         {},
         {"Supervisor", "Chief"},
         true},
        {"room charging at discharge",
         "Billing",
         "sp_Billing_Automatic_RoomCharging_PatientForDischarge",
         {QDateTime(QDate(2026, 12, 22), QTime(14, 0)), sample.dischargedAdmission},
         {},
         false},
        {"regular room charges",
         "Billing",
         "sp_Billing_RoomCharges_Regular",
         {sample.dischargedAdmission},
         {},
         false},
        {"maintained room charges",
         "Billing",
         "sp_Billing_RoomCharges_Maintained",
         {sample.dischargedAdmission},
         {},
         false},
        {"corvane transactions",
         "Billing",
         "sp_billing_search_for_patient_transactions_Corvane",
         {adm, QString("")},
         corvaneColumns,
         true},
        {"corvane transactions with the visit",
         "Billing",
         "sp_billing_search_for_patient_transactions_Corvane_Consolidated",
         {adm, sample.outpatientVisit},
         corvaneColumns,
         true},
        {"days confined",
         "Billing",
         "sp_Billing_Get_TotalNumber_of_DaysConfined",
         {adm},
         {"daysconfined"},
         true},
        {"room periods of kind 1",
         "Billing",
         "sp_billing_search_room_charges",
         {1, adm},
         roomPeriodColumns,
         true},
        {"room periods of kind 2",
         "Billing",
         "sp_billing_search_room_charges",
         {2, adm},
         roomPeriodColumns,
         false},
        {"master record",
         "Billing",
         "sp_Pars_SearchTbMaster",
         {hosp, QString(""), 1},
         {"HospNum",         "LastName",       "FirstName",       "MiddleName",
          "Housestreet",     "Barangay",       "Province",        "Sex",
          "telnum",          "SeniorCitizen",  "Nationality",     "Religion",
          "Spouse",          "Employer",       "EmployerAddress", "EmployerTelNum",
          "ContactName",     "ContactAddress", "ContactTelNum",   "ContactRelation",
          "BarangayCaptain", "SpouseAddress",  "SpouseTelNum",    "Father",
          "FatherAddress",   "FatherTelNum",   "Mother",          "MotherAddress",
          "MotherTelNum",    "SSSGSISNum",     "CivilStatus",     "PatientStatus",
          "BirthDate",       "Occupation"},
         true},
        {"transactions, room and doctor last",
         "",
         "sp_Search_For_Patient_Transactions_In_Billing_Tables_With_Room_And_Doctor_As_Least_"
         "Priority",
         {adm, u"1"_s},
         transactionColumns,
         true},
        {"transactions with the matching outpatient visit",
         "",
         "sp_Search_For_Patient_Transactions_In_Billing_Tables_Detailed_Consolidated",
         {adm, sample.outpatientVisit},
         transactionColumns,
         true},
        {"transactions of one department",
         "",
         "sp_Search_For_Patient_Transactions_Specific_Department",
         {adm, sample.department, u"1"_s},
         transactionColumns,
         false},
    };
}

// The cut comes before the kind is added, so the kind is never lost, and a cut name with a kind
// would be longer than 60 characters.
std::string callCaseName(const ComponentCall& call) {
    std::string name = call.name;
    // The tail is kept because the long names start alike and differ at the end. The 74 characters
    // of the Detailed_Consolidated procedure lose their first 14, "sp_Search_For_", and begin with
    // "Patient_Transactions".
    if (name.size() > 60) {
        name = name.substr(name.size() - 60);
    }
    // sp_billing_search_room_charges is in the table twice, and GoogleTest needs distinct names
    // within a suite: its rows become ..._charges_1 and ..._charges_2. An integer further back,
    // like the 1 of the patient information call, adds nothing.
    if (!call.params.isEmpty() && call.params.first().typeId() == QMetaType::Int) {
        // Appended in two steps: g++ 12 warns falsely about "_" + std::string&& (-Wrestrict).
        name += '_';
        name += call.params.first().toString().toStdString();
    }
    return name;
}

} // namespace tavorin::testing
