/*
 * Offers one patient's details to callers through Qt's meta-object system, as properties plus one
 * invokable read. Each Q_PROPERTY names a getter and a setter below, and each such pair works on a
 * single private member, so a property, its accessors and its member have to change together; the
 * name also stands in the TypeLibraryOrder text. OpenMasterFile assigns the members directly and
 * does not go through the setters. No property declares a NOTIFY signal, so whoever holds the
 * object has to read the values again after a call.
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
    Q_PROPERTY(QString PatientStatus READ PatientStatus WRITE setPatientStatus)
    Q_PROPERTY(QString Occupation READ Occupation WRITE setOccupation)
    Q_PROPERTY(QString SSSGSISNum READ SSSGSISNum WRITE setSSSGSISNum)
    Q_PROPERTY(QString MotherTelNum READ MotherTelNum WRITE setMotherTelNum)
    Q_PROPERTY(QString MotherAddress READ MotherAddress WRITE setMotherAddress)
    Q_PROPERTY(QString MotherName READ MotherName WRITE setMotherName)
    Q_PROPERTY(QString FatherTelNum READ FatherTelNum WRITE setFatherTelNum)
    Q_PROPERTY(QString FatherAddress READ FatherAddress WRITE setFatherAddress)
    Q_PROPERTY(QString FatherName READ FatherName WRITE setFatherName)
    Q_PROPERTY(QString SpouseTelNum READ SpouseTelNum WRITE setSpouseTelNum)
    Q_PROPERTY(QString SpouseAddress READ SpouseAddress WRITE setSpouseAddress)
    Q_PROPERTY(QString SpouseName READ SpouseName WRITE setSpouseName)
    Q_PROPERTY(QString BarangayCaptain READ BarangayCaptain WRITE setBarangayCaptain)
    Q_PROPERTY(QString ContactRelation READ ContactRelation WRITE setContactRelation)
    Q_PROPERTY(QString ContactTelNum READ ContactTelNum WRITE setContactTelNum)
    Q_PROPERTY(QString ContactAddress READ ContactAddress WRITE setContactAddress)
    Q_PROPERTY(QString ContactName READ ContactName WRITE setContactName)
    Q_PROPERTY(QString EmployerTelNum READ EmployerTelNum WRITE setEmployerTelNum)
    Q_PROPERTY(QString EmployerAddress READ EmployerAddress WRITE setEmployerAddress)
    Q_PROPERTY(QString EmployerName READ EmployerName WRITE setEmployerName)
    Q_PROPERTY(QString LastName READ LastName WRITE setLastName)
    Q_PROPERTY(QString FirstName READ FirstName WRITE setFirstName)
    Q_PROPERTY(QString MiddleName READ MiddleName WRITE setMiddleName)
    Q_PROPERTY(bool SeniorCitizen READ SeniorCitizen WRITE setSeniorCitizen)
    Q_PROPERTY(QString Spouse READ Spouse WRITE setSpouse)
    Q_PROPERTY(QString Religion READ Religion WRITE setReligion)
    Q_PROPERTY(QString Nationality READ Nationality WRITE setNationality)
    Q_PROPERTY(QString Telephone READ Telephone WRITE setTelephone)
    Q_PROPERTY(QString BirthDate READ BirthDate WRITE setBirthDate)
    Q_PROPERTY(QString Town READ Town WRITE setTown)
    Q_PROPERTY(QString Barangay READ Barangay WRITE setBarangay)
    Q_PROPERTY(QString Housestreet READ Housestreet WRITE setHousestreet)
    Q_PROPERTY(QString CivilStatus READ CivilStatus WRITE setCivilStatus)
    Q_PROPERTY(QString Sex READ Sex WRITE setSex)
    Q_PROPERTY(QString HospitalNumber READ HospitalNumber WRITE setHospitalNumber)

public:
    // Building the object reads nothing: texts start empty and the flag false until a setter or
    // OpenMasterFile gives them a value. A parent, when given, owns the object and deletes it, as
    // usual for a QObject.
    explicit clsMaster(QObject* parent = nullptr);

    QString PatientStatus() const { return m_PatientStatus; }
    // The setters here store the value exactly as given, without trimming or normalizing it, while
    // OpenMasterFile normalizes the texts it reads. A text that was set and one that was read can
    // therefore differ in form for the same content. A later successful read replaces what was
    // set, for the columns which that read covers.
    void setPatientStatus(const QString& value) { m_PatientStatus = value; }
    QString Occupation() const { return m_Occupation; }
    void setOccupation(const QString& value) { m_Occupation = value; }
    QString SSSGSISNum() const { return m_SSSGSISNum; }
    void setSSSGSISNum(const QString& value) { m_SSSGSISNum = value; }
    QString MotherTelNum() const { return m_MotherTelNum; }
    void setMotherTelNum(const QString& value) { m_MotherTelNum = value; }
    QString MotherAddress() const { return m_MotherAddress; }
    void setMotherAddress(const QString& value) { m_MotherAddress = value; }
    QString MotherName() const { return m_MotherName; }
    void setMotherName(const QString& value) { m_MotherName = value; }
    QString FatherTelNum() const { return m_FatherTelNum; }
    void setFatherTelNum(const QString& value) { m_FatherTelNum = value; }
    QString FatherAddress() const { return m_FatherAddress; }
    void setFatherAddress(const QString& value) { m_FatherAddress = value; }
    QString FatherName() const { return m_FatherName; }
    void setFatherName(const QString& value) { m_FatherName = value; }
    QString SpouseTelNum() const { return m_SpouseTelNum; }
    void setSpouseTelNum(const QString& value) { m_SpouseTelNum = value; }
    QString SpouseAddress() const { return m_SpouseAddress; }
    void setSpouseAddress(const QString& value) { m_SpouseAddress = value; }
    QString SpouseName() const { return m_SpouseName; }
    void setSpouseName(const QString& value) { m_SpouseName = value; }
    QString BarangayCaptain() const { return m_BarangayCaptain; }
    void setBarangayCaptain(const QString& value) { m_BarangayCaptain = value; }
    QString ContactRelation() const { return m_ContactRelation; }
    void setContactRelation(const QString& value) { m_ContactRelation = value; }
    QString ContactTelNum() const { return m_ContactTelNum; }
    void setContactTelNum(const QString& value) { m_ContactTelNum = value; }
    QString ContactAddress() const { return m_ContactAddress; }
    void setContactAddress(const QString& value) { m_ContactAddress = value; }
    QString ContactName() const { return m_ContactName; }
    void setContactName(const QString& value) { m_ContactName = value; }
    QString EmployerTelNum() const { return m_EmployerTelNum; }
    void setEmployerTelNum(const QString& value) { m_EmployerTelNum = value; }
    QString EmployerAddress() const { return m_EmployerAddress; }
    void setEmployerAddress(const QString& value) { m_EmployerAddress = value; }
    QString EmployerName() const { return m_EmployerName; }
    void setEmployerName(const QString& value) { m_EmployerName = value; }
    QString LastName() const { return m_LastName; }
    void setLastName(const QString& value) { m_LastName = value; }
    QString FirstName() const { return m_FirstName; }
    void setFirstName(const QString& value) { m_FirstName = value; }
    QString MiddleName() const { return m_MiddleName; }
    void setMiddleName(const QString& value) { m_MiddleName = value; }
    // The only property that is not a text. The database may hold it as a Boolean, a number or a
    // text, and the read turns all of these into a plain bool.
    bool SeniorCitizen() const { return m_SeniorCitizen; }
    void setSeniorCitizen(bool value) { m_SeniorCitizen = value; }
    QString Spouse() const { return m_Spouse; }
    // Changes Spouse alone. SpouseName has its own member and keeps its value, although a full
    // read fills both from the same column.
    void setSpouse(const QString& value) { m_Spouse = value; }
    QString Religion() const { return m_Religion; }
    void setReligion(const QString& value) { m_Religion = value; }
    QString Nationality() const { return m_Nationality; }
    void setNationality(const QString& value) { m_Nationality = value; }
    QString Telephone() const { return m_Telephone; }
    void setTelephone(const QString& value) { m_Telephone = value; }
    // Either a trimmed date text or "0", which a full read stores for a null date and for
    // 01/01/1900. Code that parses this value has to test for "0" first. Before a full read or a
    // setter call it is empty, which is a third case.
    QString BirthDate() const { return m_BirthDate; }
    void setBirthDate(const QString& value) { m_BirthDate = value; }
    // Read from the column named Province, so a search for a column called Town finds nothing.
    QString Town() const { return m_Town; }
    void setTown(const QString& value) { m_Town = value; }
    QString Barangay() const { return m_Barangay; }
    void setBarangay(const QString& value) { m_Barangay = value; }
    QString Housestreet() const { return m_Housestreet; }
    void setHousestreet(const QString& value) { m_Housestreet = value; }
    QString CivilStatus() const { return m_CivilStatus; }
    void setCivilStatus(const QString& value) { m_CivilStatus = value; }
    QString Sex() const { return m_Sex; }
    void setSex(const QString& value) { m_Sex = value; }
    QString HospitalNumber() const { return m_HospitalNumber; }
    // Setting the number does not load anything. OpenMasterFile searches by its own argument and
    // ignores this member, then overwrites it with the number found in the row.
    void setHospitalNumber(const QString& value) { m_HospitalNumber = value; }

    // Always true once the search ran; the seven basic properties are read on every
    // call, the rest only when BasicInformationOnly is false.
    Q_INVOKABLE bool OpenMasterFile(const QString& ParamHospitalNumber, bool BasicInformationOnly);

private:
    // From here to the end stand the values behind the properties. The read assigns them one at a
    // time, so after an error in the middle some belong to the new row and the rest to whatever
    // was there before.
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
    QString m_SpouseName;
    QString m_BarangayCaptain;
    QString m_ContactRelation;
    QString m_ContactTelNum;
    QString m_ContactAddress;
    QString m_ContactName;
    QString m_EmployerTelNum;
    QString m_EmployerAddress;
    // Filled from the column Employer; the address and telephone members use columns of their own
    // names.
    QString m_EmployerName;
    QString m_LastName;
    QString m_FirstName;
    QString m_MiddleName;
    // Needs the initializer because a bool member, unlike a QString, has no defined value by
    // default.
    bool m_SeniorCitizen = false;
    // Holds the same text as m_SpouseName after a full read, yet the two are stored apart and can
    // be set apart.
    QString m_Spouse;
    QString m_Religion;
    QString m_Nationality;
    // Comes from the column telnum and belongs to the full read, not to the basic one.
    QString m_Telephone;
    // Not normalized like its neighbours: the date text is only trimmed, and "0" stands for no
    // date.
    QString m_BirthDate;
    QString m_Town;
    QString m_Barangay;
    QString m_Housestreet;
    QString m_CivilStatus;
    QString m_Sex;
    // The first member a successful read assigns. If a later column fails, this one already names
    // the new patient while other members may still describe the earlier one.
    QString m_HospitalNumber;
};

} // namespace tavorin
