#pragma once

#include <QString>
#include <QVector>

namespace tavorin {
class Connection;
}

namespace tavorin {

// Which admissions to list; an empty field is no condition. Dates are 'YYYY-MM-DD'.
struct AdmissionFilter {
    QString name;           // part of the patient's name, any case
    QString hospitalNumber; // exactly
    QString dischargedFrom; // discharged on or after
    QString dischargedTo;   // discharged on or before
    bool openBalance = false;
};

struct AdmissionRow {
    QString admission;
    QString hospitalNumber;
    QString patientName;
    int kind = 0; // 1 inpatient, 2 outpatient
    QString admitted;
    QString discharged; // empty while admitted
    double balance = 0;
};

// Where the reference database is: the server and database names a front-end gives the
// component (sqlite:DIR or a folder, or a postgresql:// server), and the password (empty:
// none, or libpq's own for a server).
struct DatabaseAddress {
    QString server;
    QString database;
    QString password;
};

// Opens the connection on the reference database at that address. A server that is neither
// embedded nor PostgreSQL is refused, naming what was asked for (what: "the admission
// search"), as only those hold the reference procedures.
void openReferenceDatabase(Connection& connection, const DatabaseAddress& where,
                           const QString& what);

// Runs the reference database's admission search (sp_Billing_Search_Admissions) on its own
// connection. Throws ComponentError naming what failed (an unreachable server, a database
// loaded before the search was part of it); a server that is neither embedded nor
// PostgreSQL is refused, as only those hold the reference procedures.
QVector<AdmissionRow> searchAdmissions(const DatabaseAddress& where, const AdmissionFilter& filter);

} // namespace tavorin
