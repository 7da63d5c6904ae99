/*
 * Answers questions about the current admission by calling billing procedures, either on
 * recordsets local to the operation or, for one-value lookups, on the recordset of the statement
 * context. LoadPatientInformation is the larger operation: it fills the context's patient
 * information from two procedures and takes the classification from a one-value lookup in between.
 * checkAdmissionOwner stands apart, since it writes nothing and reports a mismatch by throwing.
 * The one-value lookups turn a missing row into a default result instead of an error, and what
 * that default is differs between them.
 */
#include "patient/PatientLookups.h"

#include "context/StatementContext.h"
#include "data/Connection.h"
#include "data/Extension.h"
#include "data/Recordset.h"
#include "data/Statement.h"
#include "values/ComponentError.h"
#include "values/Values.h"

using namespace Qt::StringLiterals;

namespace tavorin {

namespace {

// The database of the procedures called here, apart from the owner check, whose extension names
// its own.
const QString billing = u"Billing"_s;

// The patient's own columns are assigned as they come: a null is no empty text here but
// a failure, so a half-filled record never reaches a statement unnoticed.
QString requiredText(const Recordset& rs, const QString& column) {
    // Only a null raises the error, which names the column; an empty text passes.
    const QVariant value = rs.field(column);
    if (value.isNull()) {
        throw ComponentError::invalidUseOfNull(column);
    }
    return textOfValue(value);
}

// A recordset of the operation's own, read and closed before the operation returns.
void openOwn(Recordset& rs, const Statement& statement) {
    // The recordset is a local object of the caller, so the shared one stays free for a lookup
    // made while this one is still open.
    rs.setCursorLocation(CursorLocation::Client);
    rs.open(statement, context().sharedConnection(), CursorType::Dynamic, LockType::ReadOnly);
}

// The lookups that share SharedRecordset: each reads the first row's column, or gives
// nothing when there is no row, and closes the recordset before it returns.
std::optional<QVariant> sharedFirstValue(const Statement& statement, const QString& column) {
    Recordset& rs = context().sharedRecordset();
    rs.open(statement, context().sharedConnection());
    // Two kinds of nothing stay apart: no row leaves the optional empty, while a row with a null
    // column gives an optional that holds a null QVariant.
    std::optional<QVariant> result;
    if (!rs.eof()) {
        result = rs.field(column);
    }
    rs.close();
    return result;
}

// The procedure takes no parameters and the column picks the official, so asking for the
// supervisor and then the chief runs it twice. No row gives an empty name.
QString officialName(const QString& column) {
    const std::optional<QVariant> value = sharedFirstValue(
        Statement::procedure(billing, u"sp_billing_search_billing_officials"_s), column);
    return value ? NormalizeKey(textOfValue(*value)) : QString();
}

} // namespace

// Works in two steps: the master row, found by hospital number, gives the telephone and the
// nearest relative, then the admission's row gives the rest. The fields are written straight into
// the context as they are read, so a null in a required column ends the load with the fields
// before it already replaced.
void LoadPatientInformation(const QString& hospitalNumber, const QString& admissionNumber) {
    PatientInformation& info = context().patientInformation;

    Recordset master;
    openOwn(master, Statement::procedure(billing, u"sp_Billing_Get_Patient_MasterData"_s,
                                         {hospitalNumber}));
    if (!master.eof()) {
        info.telnum = requiredText(master, u"telnum"_s);
        info.NearestKin = requiredText(master, u"NearestKin"_s);
        info.KinAddress = requiredText(master, u"KinAddress"_s);
        info.KinTelNum = requiredText(master, u"KinTelNum"_s);
        info.KinRelation = requiredText(master, u"KinRelation"_s);
    } else {
        // Another patient's relative must never appear on this one's statement.
        info.telnum.clear();
        info.NearestKin.clear();
        info.KinAddress.clear();
        info.KinTelNum.clear();
        info.KinRelation.clear();
    }

    // The procedure is told the kind of admission: 2 for an outpatient number, 1 for any other.
    // The number is normalised only for this test; the call itself passes it as given.
    const int admissionKind = IsOutpatientNumber(NormalizeKey(admissionNumber)) ? 2 : 1;
    Recordset patient;
    openOwn(patient, Statement::procedure(billing, u"sp_Billing_Get_PatientInformation"_s,
                                          {admissionNumber, admissionKind}));
    if (patient.eof()) {
        patient.close();
        master.close();
        // A statement under this number would carry the previous patient's name and
        // room, or none at all, as if it were right.
        throw noSuchAdmission(admissionNumber);
    }
    info.PatientName = requiredText(patient, u"PatientName"_s);
    // The company alone may be null: it is read without the check that its neighbours get, so a
    // patient without one does not fail the load.
    info.Company = textOfValue(patient.field(u"Company"_s));
    // This lookup opens the shared recordset while the patient row is still being read, which
    // works because patient is a recordset of its own.
    info.Classification = GetPatientClassification(admissionNumber);
    info.Address = requiredText(patient, u"Address"_s);
    info.RoomRate = requiredNumber(patient.field(u"RoomRate"_s), u"RoomRate"_s);
    info.RoomID = requiredText(patient, u"RoomID"_s);
    info.AdmDate = requiredText(patient, u"AdmDate"_s);
    info.AdmTime = requiredText(patient, u"AdmTime"_s);
    info.DcrDate = requiredText(patient, u"DcrDate"_s);
    info.DcrTime = requiredText(patient, u"DcrTime"_s);
    patient.close();
    master.close();
}

// Only builds the error; the caller throws it. Its number, 3021, is also that of the failures in
// checkAdmissionOwner, so the text has to tell them apart.
ComponentError noSuchAdmission(const QString& admissionNumber) {
    return ComponentError(
        3021, u"No admission %1 in the billing database: "
              u"Billing..sp_Billing_Get_PatientInformation returned no row for it"_s.arg(
                  admissionNumber));
}

// The three values go in with a single arg call, so a percent sign inside one of them is not taken
// for a later placeholder.
QString admissionOwnerUnchecked(const QString& admissionNumber, const QString& missing) {
    return u"The owner of admission %1 could not be checked: the billing database "
           u"has no %2, so the statement is built unchecked; add %3 with the SQL "
           u"in billingdb/SCHEMA.md, \"Extensions\""_s.arg(admissionNumber, missing,
                                                           extensions::admissionOwner().name);
}

// Decides in this order: without the extension it warns and returns, without an exact admission it
// throws, and only then does it compare the owner. The recordset is closed before the errors are
// raised.
void checkAdmissionOwner(const QString& hospitalNumber, const QString& admissionNumber) {
    const Extension& extension = extensions::admissionOwner();
    const QString missing = missingProcedure(context().sharedConnection(), extension);
    if (!missing.isEmpty()) {
        showWarning(admissionOwnerUnchecked(admissionNumber, missing), u"Warning"_s);
        return;
    }
    Recordset rs;
    // The search gets the number in upper case without blanks, so ab 12 is asked for as AB12.
    // Whether a row is the admission meant is decided below, against the number exactly as given.
    openOwn(rs, Statement::procedure(extension.database, extension.procedures.front(),
                                     {admissionNumber.toUpper().remove(QLatin1Char(' '))}));
    QString owner;
    QString nearest; // a number that differs only in case or blanks
    bool exact = false;
    for (; !rs.eof(); rs.moveNext()) {
        const QString number = textOfValue(rs.field(u"IdNum"_s));
        // An exact match ends the loop even when near ones came before it. Otherwise the first
        // number that is not empty is kept as the suggestion: for ab 12 and a row AB12, the error
        // proposes AB12.
        if (number == admissionNumber) {
            exact = true;
            owner = textOfValue(rs.field(u"HospNum"_s));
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
            3021, nearest.isEmpty()
                      ? u"No admission %1 in the billing database."_s.arg(admissionNumber)
                      : u"No admission \"%1\" in the billing "
                        u"database; did you mean %2?"_s.arg(admissionNumber, nearest));
    }
    if (owner == hospitalNumber) {
        return;
    }
    // The owner differs only in case or blanks, so the clerk mistyped the right patient's number
    // and it can be shown.
    if (compact(owner) == compact(hospitalNumber)) {
        throw ComponentError(
            3021, u"Admission %1 does not belong to hospital number "
                  u"\"%2\"; did you mean %3?"_s.arg(admissionNumber, hospitalNumber, owner));
    }
    // The other patient's number is not shown: the clerk has the wrong patient in hand.
    throw ComponentError(3021, u"Admission %1 does not belong to hospital number %2."_s.arg(
                                   admissionNumber, hospitalNumber));
}

// Only an admission whose type is exactly S counts as service; no row, a null or any other type
// gives PAY.
QString GetPatientClassification(const QString& admissionNumber) {
    const std::optional<QVariant> type =
        sharedFirstValue(Statement::procedure(billing, u"sp_Billing_Get_Patient_Classification"_s,
                                              {admissionNumber}),
                         u"PatientType"_s);
    if (type && !type->isNull() && textOfValue(*type) == QLatin1String("S")) {
        return u"SERVICE"_s;
    }
    return u"PAY"_s;
}

// Gives the code as the database has it, or an empty text when there is no row.
QString GetMedicareType(const QString& admissionNumber) {
    const std::optional<QVariant> type =
        sharedFirstValue(Statement::procedure(billing, u"sp_Billing_Search_Patient_Medicare_Type"_s,
                                              {NormalizeKey(admissionNumber)}),
                         u"medicaretype"_s);
    return type ? textOfValue(*type) : QString();
}

// The code must match exactly, in upper case and without blanks: SM gives SSS Member, while sm or
// an unknown code gives an empty text.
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

// No matching row gives an empty text, so a caller tests the result for emptiness and not for an
// error.
QString FindMatchingOpdNumber(const QString& admissionNumber) {
    const std::optional<QVariant> number = sharedFirstValue(
        Statement::procedure(billing, u"sp_Billing_Search_Matching_OPDNumber_At_TbPatient"_s,
                             {NormalizeKey(admissionNumber)}),
        u"OPDIdnum"_s);
    return number ? NormalizeKey(textOfValue(*number)) : QString();
}

// An admission without a plan row passes. With a row, only the plan S passes, and a null or any
// other plan gives false.
bool CheckHospitalizationPlan(const QString& admissionNumber) {
    Recordset rs;
    openOwn(rs, Statement::procedure(billing, u"sp_Billing_Get_Hospitalization_Plan"_s,
                                     {admissionNumber}));
    bool passes = true;
    if (!rs.eof()) {
        const QVariant plan = rs.field(u"hospplan"_s);
        passes = !plan.isNull() && textOfValue(plan) == QLatin1String("S");
    }
    rs.close();
    return passes;
}

// Puts the remarks first and the special arrangement after them; either part may be missing, and
// without a row or with neither part the result is empty.
QString GetSpecialArrangementRemarks(const QString& admissionNumber) {
    Recordset rs;
    openOwn(rs, Statement::procedure(billing, u"sp_Billing_Get_MSS_SpecialArrangementRemarks"_s,
                                     {trimBlanks(admissionNumber)}));
    QString result;
    if (!rs.eof()) {
        QString arrangement;
        if (flagValue(rs.field(u"isspecial"_s))) {
            arrangement = u"Special Arrangement: NC "_s +
                          formatWithMask(rs.field(u"nc"_s), u"###,###,###,###.00"_s) + u" pesos."_s;
        }
        const QString remarks = textOfValue(rs.field(u"remarks"_s));
        if (!trimBlanks(remarks).isEmpty()) {
            // The blank after the full stop separates the two parts and stays when there is no
            // arrangement: the remarks Approved alone give a text that ends in a full stop and a
            // blank.
            result = u"Remarks: "_s + remarks + u". "_s + arrangement;
        } else {
            result = arrangement;
        }
    }
    rs.close();
    return result;
}

QString GetBillingSupervisor() {
    return officialName(u"Supervisor"_s);
}

QString GetBillingChief() {
    return officialName(u"Chief"_s);
}

} // namespace tavorin
