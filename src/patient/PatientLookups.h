#pragma once

#include <QString>

// The current admission's patient information and the one-value lookups that both
// statements use. All run on the shared connection; errors are not caught.
namespace tavorin {

// Fills context().patientInformation from the master-data and patient-information
// procedures (recordsets of its own).
void LoadPatientInformation(const QString& hospitalNumber, const QString& admissionNumber);

QString GetPatientClassification(const QString& admissionNumber); // "SERVICE" or "PAY"
QString GetMedicareType(const QString& admissionNumber);
QString MembershipText(const QString& code);
QString FindMatchingOpdNumber(const QString& admissionNumber);
bool CheckHospitalizationPlan(const QString& admissionNumber);
QString GetSpecialArrangementRemarks(const QString& admissionNumber);
QString GetBillingSupervisor();
QString GetBillingChief();

} // namespace tavorin
