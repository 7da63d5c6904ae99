#pragma once

// The chief header of the component: the one process-wide request state that every
// public class writes and every builder reads. It is deliberately a plain record; the
// component runs on the front-end's single thread and takes no locks.

#include "reportengine/PrintSettings.h"

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <QVector>
#include <memory>

namespace tavorin {
class Connection;
class Recordset;
class Report;

// The current admission's patient, loaded by LoadPatientInformation and read by both
// statements. Dates and times are the texts the database returned.
struct PatientInformation {
    QString PatientName;
    QString Company;
    QString Address;
    QString telnum;
    QString Classification;
    QString NearestKin;
    QString KinRelation;
    QString KinAddress;
    QString KinTelNum;
    QString AdmDate;
    QString AdmTime;
    QString DcrDate;
    QString DcrTime;
    QString RoomID;
    double RoomRate = 0.0;
};

// What the front-end's host sets for a run that no public class carries: unattended
// runs make no window and put each report out straight from the report; each report
// shown or printed is also written to these files when they are set.
struct RunSettings {
    bool unattended = false;
    QString pdfPath;        // write each shown or printed report here too (".pdf")
    QString textPath;       // write the lines of each lines report here too
    int reportsWritten = 0; // the second report of one request goes to NAME-2.EXT
    // Where a host that stages those files moves them ("-": standard output): the statement
    // trail names these files. Empty: the files are where they were written.
    QString pdfDestination;
    QString textDestination;
    // The next text statement reproduces this kept statement of the archive instead of
    // being built (0: none); the statement uses it up.
    qint64 reprintNumber = 0;
    // Before a statement is built, the admission must exist and belong to the hospital
    // number of the request (a front-end whose clerks type both numbers by hand).
    bool checkAdmission = false;
    QString printer;                 // the CUPS queue of every print; empty: the Printer setting
    QString printMode;               // "pdf" or "text"; empty: the PrintMode setting
    bool printShown = false;         // a viewer window also prints what it shows, without a dialog
    QVector<PrintedJob> printedJobs; // what went to a printer, in order
};

struct StatementContext {
    QString HospitalAddress1;
    QString HospitalCompany;
    QString TinNo;
    QString HospitalPhone;
    QString VatNo;
    QString UserId;
    QString UserName;
    // The user id of the last ShowSOA's request: the consolidated request's own copy empties
    // UserId, and the consolidated statement's archive entry and trail name this clerk.
    QString ConsolidatedUserId;
    QString DepartmentName;
    QString SortingType;
    QString AdmissionNumber;
    QString HospitalNumber;
    bool OutputToPrinter = false;
    bool SummaryOnly = false;
    bool DetailedOnly = false;
    bool IsOutpatient = false;

    // Report logon values: changed only by a successful connection.
    QString LogonServer;
    QString LogonDatabase;
    QString LogonPassword;

    // Values of the last connection attempt, successful or not.
    QString ConnectionServer;
    QString ConnectionLogin;
    QString ConnectionPassword;

    // Created on first use, so a request before a successful connection meets a closed
    // connection and fails at its first query.
    Connection& sharedConnection();
    Recordset& sharedRecordset();
    Recordset& statementRecordset();
    // The footer makes StatementRecordset refer to SharedRecordset; this restores a
    // recordset of its own.
    void statementRecordsetIsShared();
    void releaseConnection(); // releases SharedRecordset and SharedConnection
    bool hasSharedConnection() const { return m_sharedConnection != nullptr; }
    bool hasSharedRecordset() const { return m_sharedRecordset != nullptr; }

    std::shared_ptr<Report> CurrentReport;
    PatientInformation patientInformation;

    RunSettings run;

private:
    std::shared_ptr<Connection> m_sharedConnection;
    std::shared_ptr<Recordset> m_sharedRecordset;
    std::shared_ptr<Recordset> m_statementRecordset;
};

// The component's one instance, created empty when the component loads.
StatementContext& context();

// Shows the connection-failure notice. Windows are above this module, so the windows
// layer installs the real message box in hooks::notification(); without it the text goes
// to standard error and the call returns at once. Unattended nothing is shown: the failing
// call's error carries the notice to the host.
// The details (the driver's own message) go with the notice for the box to offer under
// "Show details"; notificationDetails() gives them while the notice is shown.
void showNotification(const QString& text, const QString& title,
                      const QString& details = QString());
QString notificationDetails();

// A notice that no failing call carries, the request going on (a check the database could
// not make): shown as the connection notice is, and unattended on standard error, where
// the connection notice is left to the call's error instead.
void showWarning(const QString& text, const QString& title);

} // namespace tavorin
