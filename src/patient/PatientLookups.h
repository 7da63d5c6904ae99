#pragma once

#include "values/ComponentError.h"

#include <QString>

// The current admission's patient information and the one-value lookups that both
// statements use. All run on the shared connection; errors are not caught.
namespace tavorin {

// Fills context().patientInformation from the master-data and patient-information
// procedures (recordsets of its own). An admission the database has no row for is an
// error (noSuchAdmission); a hospital number without a master row leaves the telephone
// and the nearest relative empty.
void LoadPatientInformation(const QString& hospitalNumber, const QString& admissionNumber);

// The error of a request for an admission the billing database does not know.
ComponentError noSuchAdmission(const QString& admissionNumber);

// For a front-end that wants it before a build: the admission exists exactly as given and
// belongs to the hospital number. Otherwise an error (3021) in one sentence, suggesting the
// known number where the given one differs from it only in case or blanks. The check asks
// an extension procedure of ours (no procedure of the call contract tells an admission's
// owner); a database without it gets the one-line warning of admissionOwnerUnchecked as
// a notice, and the statement goes on unchecked: a missing extension fails no statement.
void checkAdmissionOwner(const QString& hospitalNumber, const QString& admissionNumber);
// That warning: which admission went unchecked, what the database lacks, what to add.
QString admissionOwnerUnchecked(const QString& admissionNumber, const QString& missing);

QString GetPatientClassification(const QString& admissionNumber); // "SERVICE" or "PAY"
QString GetMedicareType(const QString& admissionNumber);
QString MembershipText(const QString& code);
QString FindMatchingOpdNumber(const QString& admissionNumber);
bool CheckHospitalizationPlan(const QString& admissionNumber);
QString GetSpecialArrangementRemarks(const QString& admissionNumber);
QString GetBillingSupervisor();
QString GetBillingChief();

} // namespace tavorin
