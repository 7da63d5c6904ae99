#include "patient/PatientLookups.h"

#include "context/StatementContext.h"
#include "data/Connection.h"
#include "data/Extension.h"
#include "data/Recordset.h"
#include "data/Statement.h"
#include "values/ComponentError.h"
#include "values/Values.h"

namespace tavorin {

namespace {

const QString billing = QStringLiteral("Billing");

// The patient's own columns are assigned as they come: a null is no empty text here but
// a failure, so a half-filled record never reaches a statement unnoticed.
QString requiredText(const Recordset& rs, const QString& column) {
    const QVariant value = rs.field(column);
    if (value.isNull()) {
        throw ComponentError::invalidUseOfNull(column);
    }
    return ValueText(value);
}

// A recordset of the operation's own, read and closed before the operation returns.
void openOwn(Recordset& rs, const Statement& statement) {
    rs.setCursorLocation(CursorLocation::Client);
    rs.open(statement, context().sharedConnection(), CursorType::Dynamic, LockType::ReadOnly);
}

// The lookups that share SharedRecordset: each reads the first row's column, or gives
// nothing when there is no row, and closes the recordset before it returns.
std::optional<QVariant> sharedFirstValue(const Statement& statement, const QString& column) {
    Recordset& rs = context().sharedRecordset();
    rs.open(statement, context().sharedConnection());
    std::optional<QVariant> result;
    if (!rs.eof()) {
        result = rs.field(column);
    }
    rs.close();
    return result;
}

QString officialName(const QString& column) {
    const std::optional<QVariant> value = sharedFirstValue(
        Statement::procedure(billing, QStringLiteral("sp_billing_search_billing_officials")),
        column);
    return value ? NormalizeKey(ValueText(*value)) : QString();
}

} // namespace

void LoadPatientInformation(const QString& hospitalNumber, const QString& admissionNumber) {
    PatientInformation& info = context().patientInformation;

    Recordset master;
    openOwn(master,
            Statement::procedure(billing, QStringLiteral("sp_Billing_Get_Patient_MasterData"),
                                 {hospitalNumber}));
    if (!master.eof()) {
        info.telnum = requiredText(master, QStringLiteral("telnum"));
        info.NearestKin = requiredText(master, QStringLiteral("NearestKin"));
        info.KinAddress = requiredText(master, QStringLiteral("KinAddress"));
        info.KinTelNum = requiredText(master, QStringLiteral("KinTelNum"));
        info.KinRelation = requiredText(master, QStringLiteral("KinRelation"));
    } else {
        // Another patient's relative must never appear on this one's statement.
        info.telnum.clear();
        info.NearestKin.clear();
        info.KinAddress.clear();
        info.KinTelNum.clear();
        info.KinRelation.clear();
    }

    const int admissionKind = IsOutpatientNumber(NormalizeKey(admissionNumber)) ? 2 : 1;
    Recordset patient;
    openOwn(patient,
            Statement::procedure(billing, QStringLiteral("sp_Billing_Get_PatientInformation"),
                                 {admissionNumber, admissionKind}));
    if (patient.eof()) {
        patient.close();
        master.close();
        // A statement under this number would carry the previous patient's name and
        // room, or none at all, as if it were right.
        throw NoSuchAdmission(admissionNumber);
    }
    info.PatientName = requiredText(patient, QStringLiteral("PatientName"));
    info.Company = ValueText(patient.field(QStringLiteral("Company")));
    info.Classification = GetPatientClassification(admissionNumber);
    info.Address = requiredText(patient, QStringLiteral("Address"));
    info.RoomRate =
        RequiredNumber(patient.field(QStringLiteral("RoomRate")), QStringLiteral("RoomRate"));
    info.RoomID = requiredText(patient, QStringLiteral("RoomID"));
    info.AdmDate = requiredText(patient, QStringLiteral("AdmDate"));
    info.AdmTime = requiredText(patient, QStringLiteral("AdmTime"));
    info.DcrDate = requiredText(patient, QStringLiteral("DcrDate"));
    info.DcrTime = requiredText(patient, QStringLiteral("DcrTime"));
    patient.close();
    master.close();
}

ComponentError NoSuchAdmission(const QString& admissionNumber) {
    return ComponentError(
        3021, QStringLiteral("No admission %1 in the billing database: "
                             "Billing..sp_Billing_Get_PatientInformation returned no row for it")
                  .arg(admissionNumber));
}

QString AdmissionOwnerUnchecked(const QString& admissionNumber, const QString& missing) {
    return QStringLiteral("The owner of admission %1 could not be checked: the billing database "
                          "has no %2, so the statement is built unchecked; add %3 with the SQL "
                          "in billingdb/SCHEMA.md, \"Extensions\"")
        .arg(admissionNumber, missing, extensions::admissionOwner().name);
}

void CheckAdmissionOwner(const QString& hospitalNumber, const QString& admissionNumber) {
    const Extension& extension = extensions::admissionOwner();
    const QString missing = missingProcedure(context().sharedConnection(), extension);
    if (!missing.isEmpty()) {
        showWarning(AdmissionOwnerUnchecked(admissionNumber, missing), QStringLiteral("Warning"));
        return;
    }
    Recordset rs;
    openOwn(rs, Statement::procedure(extension.database, extension.procedures.front(),
                                     {admissionNumber.toUpper().remove(QLatin1Char(' '))}));
    QString owner;
    QString nearest; // a number that differs only in case or blanks
    bool exact = false;
    for (; !rs.eof(); rs.moveNext()) {
        const QString number = ValueText(rs.field(QStringLiteral("IdNum")));
        if (number == admissionNumber) {
            exact = true;
            owner = ValueText(rs.field(QStringLiteral("HospNum")));
            break;
        }
        if (nearest.isEmpty()) {
            nearest = number;
        }
    }
    rs.close();
    const auto compact = [](const QString& text) {
        return text.toUpper().remove(QLatin1Char(' '));
    };
    if (!exact) {
        throw ComponentError(
            3021,
            nearest.isEmpty()
                ? QStringLiteral("No admission %1 in the billing database.").arg(admissionNumber)
                : QStringLiteral("No admission \"%1\" in the billing "
                                 "database; did you mean %2?")
                      .arg(admissionNumber, nearest));
    }
    if (owner == hospitalNumber) {
        return;
    }
    if (compact(owner) == compact(hospitalNumber)) {
        throw ComponentError(3021, QStringLiteral("Admission %1 does not belong to hospital number "
                                                  "\"%2\"; did you mean %3?")
                                       .arg(admissionNumber, hospitalNumber, owner));
    }
    // The other patient's number is not shown: the clerk has the wrong patient in hand.
    throw ComponentError(3021, QStringLiteral("Admission %1 does not belong to hospital number %2.")
                                   .arg(admissionNumber, hospitalNumber));
}

QString GetPatientClassification(const QString& admissionNumber) {
    const std::optional<QVariant> type = sharedFirstValue(
        Statement::procedure(billing, QStringLiteral("sp_Billing_Get_Patient_Classification"),
                             {admissionNumber}),
        QStringLiteral("PatientType"));
    if (type && !type->isNull() && ValueText(*type) == QLatin1String("S")) {
        return QStringLiteral("SERVICE");
    }
    return QStringLiteral("PAY");
}

QString GetMedicareType(const QString& admissionNumber) {
    const std::optional<QVariant> type = sharedFirstValue(
        Statement::procedure(billing, QStringLiteral("sp_Billing_Search_Patient_Medicare_Type"),
                             {NormalizeKey(admissionNumber)}),
        QStringLiteral("medicaretype"));
    return type ? ValueText(*type) : QString();
}

QString MembershipText(const QString& code) {
    struct Membership {
        const char* code;
        const char* text;
    };
    static const Membership memberships[] = {
        {"SM", "SSS Member"},     {"SS", "SSS Dependent"}, {"GM", "GSIS Member"},
        {"GD", "GSIS Dependent"}, {"OM", "OWWA Member"},   {"OD", "OWWA Dependent"},
    };
    for (const Membership& m : memberships) {
        if (code == QLatin1String(m.code)) {
            return QString::fromLatin1(m.text);
        }
    }
    return QString();
}

QString FindMatchingOpdNumber(const QString& admissionNumber) {
    const std::optional<QVariant> number = sharedFirstValue(
        Statement::procedure(billing,
                             QStringLiteral("sp_Billing_Search_Matching_OPDNumber_At_TbPatient"),
                             {NormalizeKey(admissionNumber)}),
        QStringLiteral("OPDIdnum"));
    return number ? NormalizeKey(ValueText(*number)) : QString();
}

bool CheckHospitalizationPlan(const QString& admissionNumber) {
    Recordset rs;
    openOwn(rs, Statement::procedure(billing, QStringLiteral("sp_Billing_Get_Hospitalization_Plan"),
                                     {admissionNumber}));
    bool passes = true;
    if (!rs.eof()) {
        const QVariant plan = rs.field(QStringLiteral("hospplan"));
        passes = !plan.isNull() && ValueText(plan) == QLatin1String("S");
    }
    rs.close();
    return passes;
}

QString GetSpecialArrangementRemarks(const QString& admissionNumber) {
    Recordset rs;
    openOwn(rs, Statement::procedure(billing,
                                     QStringLiteral("sp_Billing_Get_MSS_SpecialArrangementRemarks"),
                                     {TrimBlanks(admissionNumber)}));
    QString result;
    if (!rs.eof()) {
        QString arrangement;
        if (flagValue(rs.field(QStringLiteral("isspecial")))) {
            arrangement =
                QStringLiteral("Special Arrangement: NC ") +
                Format(rs.field(QStringLiteral("nc")), QStringLiteral("###,###,###,###.00")) +
                QStringLiteral(" pesos.");
        }
        const QString remarks = ValueText(rs.field(QStringLiteral("remarks")));
        if (!TrimBlanks(remarks).isEmpty()) {
            result = QStringLiteral("Remarks: ") + remarks + QStringLiteral(". ") + arrangement;
        } else {
            result = arrangement;
        }
    }
    rs.close();
    return result;
}

QString GetBillingSupervisor() {
    return officialName(QStringLiteral("Supervisor"));
}

QString GetBillingChief() {
    return officialName(QStringLiteral("Chief"));
}

} // namespace tavorin
