#include "DemoParts.h"

#include "Schema.h"

#include <algorithm>

namespace tavorin {

namespace {

QStringList columnsOf(const QString& database, const QString& table) {
    for (const SchemaTable& t : billingTables()) {
        if (t.database == database && t.name == table) {
            QStringList names;
            names.reserve(t.columns.size());
            for (const ColumnDefinition& c : t.columns) {
                names.append(c.name);
            }
            return names;
        }
    }
    return {};
}

} // namespace

DemoGenerator::DemoGenerator(const GeneratorOptions& options)
    : m_options(options), m_random(options.seed) {
    m_itemRows = {"Build_file",
                  "tbItem",
                  {"RevenueID", "ItemID", "ItemDesc", "Price", "SectionID", "LocationID"},
                  {}};
    m_doctorRows = {"Build_file", "tbDoctor", {"DoctorID", "DoctorName", "Specialty"}, {}};
    m_roomRows = {"Build_file", "tbRoom", {"RoomID", "RoomClass", "RoomRate", "LocationID"}, {}};
    m_packageRows = {
        "Build_file", "tbExecPackageCode", {"PackageID", "ItemID", "Description", "amount"}, {}};
    // A master row fills every column of the table, in the table's own order.
    m_master = {"Billing", "tbMaster", columnsOf("Billing", "tbMaster"), {}};
    m_patient = {"Billing",
                 "tbPatient",
                 {"IdNum", "HospNum", "AdmissionKind", "PatientName", "Address", "Company",
                  "AdmDate", "AdmTime", "DcrDate", "DcrTime", "RoomID", "RoomRate", "PatientType",
                  "MedicareType", "HospPlan", "OPDIdnum", "ChargeCutoff", "AttendingDoctorID"},
                 {}};
    m_transactions = {"Billing",
                      "tbTransactions",
                      {"IdNum", "TransDate", "TransTime", "RevenueID", "ItemID", "ItemDesc",
                       "Quantity", "Amount", "DrCr", "RefNum", "RoomID", "UserID", "LocationID",
                       "SectionID", "hemorequest", "Lgrp", "DoctorID", "PeriodID"},
                      {}};
    m_periods = {
        "Billing",
        "tbRoomPeriod",
        {"PeriodID", "IdNum", "PeriodKind", "RoomID", "Rate", "FDate", "FTime", "TDate", "TTime"},
        {}};
    m_special = {"Billing", "tbMSSSpecialArrangement", {"IdNum", "isspecial", "nc", "remarks"}, {}};
    m_notices = {
        "Station", "tbNurseDischargeNotice", {"IdNum", "NoticeDate", "NurseName", "StationID"}, {}};
}

QVector<TableRows> DemoGenerator::generate() {
    makeCatalogs();
    for (int i = 1; i <= std::max(0, m_options.patients); ++i) {
        makePatient(i);
    }
    return {m_itemRows, m_doctorRows, m_roomRows, m_packageRows, m_master,
            m_patient,  m_periods,    m_special,  m_notices,     m_transactions};
}

} // namespace tavorin
