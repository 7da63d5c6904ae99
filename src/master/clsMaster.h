/*
 * Holds one patient's master data as plain members that Qt's property system reads and writes by
 * name. Each property is bound straight to its member without a notify signal, so a front-end gets
 * no change event after a reload and has to read the values again. OpenMasterFile fills the
 * members from the database. A basic read touches only the hospital number, the names and the
 * address, and the other members keep what they held before it.
 */
#pragma once

#include <QObject>
#include <QString>

namespace tavorin {

// A patient's master record, read by hospital number. The values live in the object
// only; a read that finds no row leaves them as they were.
class clsMaster : public QObject {
    Q_OBJECT
    Q_CLASSINFO("Interface", "_clsMaster")
    Q_CLASSINFO("TypeLibraryOrder",
                "PatientStatus,Occupation,SSSGSISNum,MotherTelNum,MotherAddress,MotherName,"
                "FatherTelNum,FatherAddress,FatherName,SpouseTelNum,SpouseAddress,SpouseName,"
                "BarangayCaptain,ContactRelation,ContactTelNum,ContactAddress,ContactName,"
                "EmployerTelNum,EmployerAddress,EmployerName,LastName,FirstName,MiddleName,"
                "SeniorCitizen,Spouse,Religion,Nationality,Telephone,BirthDate,Town,Barangay,"
                "Housestreet,CivilStatus,Sex,HospitalNumber,OpenMasterFile")
    // Plain values: a front-end reads and writes them by name, OpenMasterFile fills them.
    Q_PROPERTY(QString PatientStatus MEMBER m_PatientStatus)
    Q_PROPERTY(QString Occupation MEMBER m_Occupation)
    Q_PROPERTY(QString SSSGSISNum MEMBER m_SSSGSISNum)
    Q_PROPERTY(QString MotherTelNum MEMBER m_MotherTelNum)
    Q_PROPERTY(QString MotherAddress MEMBER m_MotherAddress)
    Q_PROPERTY(QString MotherName MEMBER m_MotherName)
    Q_PROPERTY(QString FatherTelNum MEMBER m_FatherTelNum)
    Q_PROPERTY(QString FatherAddress MEMBER m_FatherAddress)
    Q_PROPERTY(QString FatherName MEMBER m_FatherName)
    Q_PROPERTY(QString SpouseTelNum MEMBER m_SpouseTelNum)
    Q_PROPERTY(QString SpouseAddress MEMBER m_SpouseAddress)
    Q_PROPERTY(QString SpouseName MEMBER m_SpouseName)
    Q_PROPERTY(QString BarangayCaptain MEMBER m_BarangayCaptain)
    Q_PROPERTY(QString ContactRelation MEMBER m_ContactRelation)
    Q_PROPERTY(QString ContactTelNum MEMBER m_ContactTelNum)
    Q_PROPERTY(QString ContactAddress MEMBER m_ContactAddress)
    Q_PROPERTY(QString ContactName MEMBER m_ContactName)
    Q_PROPERTY(QString EmployerTelNum MEMBER m_EmployerTelNum)
    Q_PROPERTY(QString EmployerAddress MEMBER m_EmployerAddress)
    Q_PROPERTY(QString EmployerName MEMBER m_EmployerName)
    Q_PROPERTY(QString LastName MEMBER m_LastName)
    Q_PROPERTY(QString FirstName MEMBER m_FirstName)
    Q_PROPERTY(QString MiddleName MEMBER m_MiddleName)
    Q_PROPERTY(bool SeniorCitizen MEMBER m_SeniorCitizen)
    Q_PROPERTY(QString Spouse MEMBER m_Spouse)
    Q_PROPERTY(QString Religion MEMBER m_Religion)
    Q_PROPERTY(QString Nationality MEMBER m_Nationality)
    Q_PROPERTY(QString Telephone MEMBER m_Telephone)
    Q_PROPERTY(QString BirthDate MEMBER m_BirthDate)
    Q_PROPERTY(QString Town MEMBER m_Town)
    Q_PROPERTY(QString Barangay MEMBER m_Barangay)
    Q_PROPERTY(QString Housestreet MEMBER m_Housestreet)
    Q_PROPERTY(QString CivilStatus MEMBER m_CivilStatus)
    Q_PROPERTY(QString Sex MEMBER m_Sex)
    Q_PROPERTY(QString HospitalNumber MEMBER m_HospitalNumber)

public:
    // A parent, when given, owns the object and deletes it along with itself, as for any QObject.
    // The text members start empty.
    explicit clsMaster(QObject* parent = nullptr);

    // Always true once the search ran; the seven basic properties are read on every
    // call, the rest only when BasicInformationOnly is false.
    Q_INVOKABLE bool OpenMasterFile(const QString& ParamHospitalNumber, bool BasicInformationOnly);

private:
    QString m_PatientStatus;
    QString m_Occupation;
    QString m_SSSGSISNum;
    QString m_MotherTelNum;
    QString m_MotherAddress;
    QString m_MotherName;
    QString m_FatherTelNum;
    QString m_FatherAddress;
    QString m_FatherName;
    QString m_SpouseTelNum;
    QString m_SpouseAddress;
    // Filled from the Spouse column, as m_Spouse is; after a full read the two are equal until one
    // of them is written by name.
    QString m_SpouseName;
    QString m_BarangayCaptain;
    QString m_ContactRelation;
    QString m_ContactTelNum;
    QString m_ContactAddress;
    QString m_ContactName;
    QString m_EmployerTelNum;
    QString m_EmployerAddress;
    // Read from the column Employer; the father's and mother's names likewise come from columns
    // called just Father and Mother.
    QString m_EmployerName;
    QString m_LastName;
    QString m_FirstName;
    QString m_MiddleName;
    // The one member that is not text: a full read converts its column with flagValue.
    bool m_SeniorCitizen = false;
    QString m_Spouse;
    QString m_Religion;
    QString m_Nationality;
    QString m_Telephone;
    // Text, not a date: a full read stores 0 here when the database has no birth date, so code
    // that parses it must test for 0 first.
    QString m_BirthDate;
    // Read from the column Province, whereas the street and barangay columns bear the names of
    // their properties.
    QString m_Town;
    QString m_Barangay;
    QString m_Housestreet;
    QString m_CivilStatus;
    QString m_Sex;
    // Taken from the row's HospNum column and not from the argument of the call, so after a hit it
    // shows the number as the database holds it, normalised.
    QString m_HospitalNumber;
};

} // namespace tavorin
