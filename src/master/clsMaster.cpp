/*
 * Looks a patient up by hospital number and copies the row found into the object's property
 * members. The search runs on the shared recordset and connection of the current statement
 * context, so it occupies that recordset for the length of the call and closes it on both normal
 * exits. Column values pass through keyText, apart from the senior-citizen flag and the birth
 * date, which have conversions of their own.
 */
#include "master/clsMaster.h"

#include "context/StatementContext.h"
#include "data/Recordset.h"
#include "data/Statement.h"
#include "values/Values.h"

using namespace Qt::StringLiterals;

namespace tavorin {

namespace {

// Gives the column's text in the same normalised key form that the search argument gets.
QString keyText(const Recordset& rs, const char* column) {
    return NormalizeKey(textOfValue(rs.field(QString::fromLatin1(column))));
}

} // namespace

clsMaster::clsMaster(QObject* parent) : QObject(parent) {}

bool clsMaster::OpenMasterFile(const QString& ParamHospitalNumber, bool BasicInformationOnly) {
    StatementContext& ctx = context();
    Recordset& rs = ctx.sharedRecordset();
    rs.open(Statement::procedure(u"Billing"_s, u"sp_Pars_SearchTbMaster"_s,
                                 {NormalizeKey(ParamHospitalNumber), NormalizeKey(QString()), 1}),
            ctx.sharedConnection(), CursorType::Dynamic, LockType::Optimistic);

    // No row is not a failure: the result is true here too, so a caller cannot tell a miss from a
    // hit by the return value.
    if (rs.recordCount() < 1) {
        rs.close();
        return true;
    }

    // Column by column in this order, so a failing column leaves the earlier ones read
    // (and the recordset open, as any error does).
    m_HospitalNumber = keyText(rs, "HospNum");
    m_LastName = keyText(rs, "LastName");
    m_FirstName = keyText(rs, "FirstName");
    m_MiddleName = keyText(rs, "MiddleName");
    m_Housestreet = keyText(rs, "Housestreet");
    m_Barangay = keyText(rs, "Barangay");
    // The town is filled from the column named Province.
    m_Town = keyText(rs, "Province");
    if (!BasicInformationOnly) {
        m_Sex = keyText(rs, "Sex");
        m_Telephone = keyText(rs, "telnum");
        m_SeniorCitizen = flagValue(rs.field(u"SeniorCitizen"_s));
        m_Nationality = keyText(rs, "Nationality");
        m_Religion = keyText(rs, "Religion");
        m_Spouse = keyText(rs, "Spouse");
        m_EmployerName = keyText(rs, "Employer");
        m_EmployerAddress = keyText(rs, "EmployerAddress");
        m_EmployerTelNum = keyText(rs, "EmployerTelNum");
        m_ContactName = keyText(rs, "ContactName");
        m_ContactAddress = keyText(rs, "ContactAddress");
        m_ContactTelNum = keyText(rs, "ContactTelNum");
        m_ContactRelation = keyText(rs, "ContactRelation");
        m_BarangayCaptain = keyText(rs, "BarangayCaptain");
        // The same column as m_Spouse, so one read gives both properties the same value.
        m_SpouseName = keyText(rs, "Spouse");
        m_SpouseAddress = keyText(rs, "SpouseAddress");
        m_SpouseTelNum = keyText(rs, "SpouseTelNum");
        m_FatherName = keyText(rs, "Father");
        m_FatherAddress = keyText(rs, "FatherAddress");
        m_FatherTelNum = keyText(rs, "FatherTelNum");
        m_MotherName = keyText(rs, "Mother");
        m_MotherAddress = keyText(rs, "MotherAddress");
        m_MotherTelNum = keyText(rs, "MotherTelNum");
        m_SSSGSISNum = keyText(rs, "SSSGSISNum");
        m_CivilStatus = keyText(rs, "CivilStatus");
        m_PatientStatus = keyText(rs, "PatientStatus");
        const QVariant birthDate = rs.field(u"BirthDate"_s);
        // Blanks go first, so that a padded 01/01/1900 still matches below. That date or a null
        // becomes the text 0, while 05/12/1960 is kept as it reads.
        const QString birthText = trimBlanks(textOfValue(birthDate));
        // The billing database writes "no birth date" as the first day of 1900.
        m_BirthDate =
            (birthDate.isNull() || birthText == QLatin1String("01/01/1900")) ? u"0"_s : birthText;
        m_Occupation = keyText(rs, "Occupation");
    }
    rs.close();
    return true;
}

} // namespace tavorin
