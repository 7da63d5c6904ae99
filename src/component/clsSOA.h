#pragma once

#include <QObject>
#include <QString>

namespace tavorin {

class ReportOutput;
struct StatementRequest;

// The statement request of the billing front-end. Four setters reach the shared request
// state at once; the rest wait for a statement method to copy them, and every statement
// method resets the object's output flags, so each request must set them again.
class clsSOA : public QObject {
    Q_OBJECT
    Q_CLASSINFO("Interface", "_clsSOA")
    Q_CLASSINFO("TypeLibraryOrder",
                "UserName,ShowSOA,HospitalNumber,RoomRate,EstablishedConnection,"
                "HospitalAddress1,HospitalCompany,TinNo,HospitalPhone,UserId,DepartmentName,"
                "DetailedOnly,SummaryOnly,OutputToPrinter,SortingType,AdmissionNumber,"
                "Show_Statement_Corvane,Show_Statement,Show_Statement_Screen,"
                "Show_Company_Statement")
    Q_PROPERTY(QString UserName READ UserName WRITE setUserName)
    Q_PROPERTY(QString HospitalNumber READ HospitalNumber WRITE setHospitalNumber)
    Q_PROPERTY(double RoomRate READ RoomRate WRITE setRoomRate)
    Q_PROPERTY(QString HospitalAddress1 READ HospitalAddress1 WRITE setHospitalAddress1)
    Q_PROPERTY(QString HospitalCompany READ HospitalCompany WRITE setHospitalCompany)
    Q_PROPERTY(QString TinNo READ TinNo WRITE setTinNo)
    Q_PROPERTY(QString HospitalPhone READ HospitalPhone WRITE setHospitalPhone)
    Q_PROPERTY(QString UserId READ UserId WRITE setUserId)
    Q_PROPERTY(QString DepartmentName READ DepartmentName WRITE setDepartmentName)
    Q_PROPERTY(bool DetailedOnly READ DetailedOnly WRITE setDetailedOnly)
    Q_PROPERTY(bool SummaryOnly READ SummaryOnly WRITE setSummaryOnly)
    Q_PROPERTY(bool OutputToPrinter READ OutputToPrinter WRITE setOutputToPrinter)
    Q_PROPERTY(qint16 SortingType READ SortingType WRITE setSortingType)
    Q_PROPERTY(QString AdmissionNumber READ AdmissionNumber WRITE setAdmissionNumber)

public:
    explicit clsSOA(QObject* parent = nullptr);

    QString UserName() const { return m_UserName; }
    void setUserName(const QString& value);
    QString HospitalNumber() const { return m_HospitalNumber; }
    void setHospitalNumber(const QString& value);
    double RoomRate() const { return m_RoomRate; }
    void setRoomRate(double value) { m_RoomRate = value; }
    QString HospitalAddress1() const { return m_HospitalAddress1; }
    void setHospitalAddress1(const QString& value) { m_HospitalAddress1 = value; }
    QString HospitalCompany() const { return m_HospitalCompany; }
    void setHospitalCompany(const QString& value) { m_HospitalCompany = value; }
    QString TinNo() const { return m_TinNo; }
    void setTinNo(const QString& value) { m_TinNo = value; }
    QString HospitalPhone() const { return m_HospitalPhone; }
    void setHospitalPhone(const QString& value) { m_HospitalPhone = value; }
    QString UserId() const { return m_UserId; }
    void setUserId(const QString& value);
    QString DepartmentName() const { return m_DepartmentName; }
    void setDepartmentName(const QString& value) { m_DepartmentName = value; }
    bool DetailedOnly() const { return m_DetailedOnly; }
    void setDetailedOnly(bool value) { m_DetailedOnly = value; }
    bool SummaryOnly() const { return m_SummaryOnly; }
    void setSummaryOnly(bool value) { m_SummaryOnly = value; }
    bool OutputToPrinter() const { return m_OutputToPrinter; }
    void setOutputToPrinter(bool value) { m_OutputToPrinter = value; }
    qint16 SortingType() const { return m_SortingType; }
    void setSortingType(qint16 value) { m_SortingType = value; }
    QString AdmissionNumber() const { return m_AdmissionNumber; }
    void setAdmissionNumber(const QString& value);

    // The consolidated statement of one admission; returns when its window closes.
    Q_INVOKABLE void ShowSOA(const QString& strAdmNum);
    // The same, its report calls going to output in place of a new viewer window.
    void ShowSOA(const QString& strAdmNum, ReportOutput& output);
    // Kept for the front-ends that call it on this class: the working connection is
    // clsOpenConnection's.
    Q_INVOKABLE bool EstablishedConnection(const QString& ServerName, const QString& Databasename);
    Q_INVOKABLE void Show_Statement_Corvane();
    Q_INVOKABLE void Show_Statement();
    Q_INVOKABLE void Show_Statement_Screen();
    Q_INVOKABLE void Show_Company_Statement();

private:
    // The request of one statement method, from this object's properties and what the
    // front-end set at once on the shared record; writes it there as the method did.
    StatementRequest copyRequest(bool withSortingType);

    QString m_UserName;
    QString m_HospitalNumber;
    double m_RoomRate = 0.0;
    QString m_HospitalAddress1;
    QString m_HospitalCompany;
    QString m_TinNo;
    QString m_HospitalPhone;
    QString m_UserId;
    QString m_DepartmentName;
    bool m_DetailedOnly = false;
    bool m_SummaryOnly = false;
    bool m_OutputToPrinter = false;
    qint16 m_SortingType = 0;
    QString m_AdmissionNumber;
};

// The request object every ShowSOA prepares the consolidated statement with: one for the
// process, made by the first ShowSOA (null before it), gone when the component closes.
clsSOA* consolidatedRequest();
void releaseConsolidatedRequest();

} // namespace tavorin
