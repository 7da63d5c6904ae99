/*
 * Searches admissions through a stored procedure and supplies the opening step that other lookups
 * on the reference database share. A search opens its own connection, checks that the database has
 * the search extension, runs the procedure and copies the result into plain rows. Nothing is kept
 * between calls.
 */
#include "AdmissionSearch.h"

#include "values/NameFold.h"

#include "data/Connection.h"
#include "data/ConnectionText.h"
#include "data/Extension.h"
#include "data/Recordset.h"
#include "data/ServerName.h"
#include "values/ComponentError.h"

using namespace Qt::StringLiterals;

namespace tavorin {

void openReferenceDatabase(Connection& connection, const DatabaseAddress& where,
                           const QString& what) {
    // Refused before anything is opened, so the caller's connection is still untouched when this
    // throws.
    if (serverKind(where.server) == ServerKind::Odbc) {
        throw ComponentError(ComponentError::Application,
                             u"%1 runs on the reference billing "
                             u"database, embedded (sqlite:DIR) or on a PostgreSQL "
                             u"server (postgresql://...), not on %2"_s.arg(what, where.server));
    }
    // No login of our own: a postgresql:// address names its user or leaves it to libpq,
    // as init-db does.
    QString text = u"Server="_s + ConnectionText::quote(where.server);
    // An empty name leaves the Database key out altogether, while PWD is written even when empty.
    // Values are quoted because a semicolon inside a password would otherwise end it early.
    if (!where.database.isEmpty()) {
        text += u";Database="_s + ConnectionText::quote(where.database);
    }
    text += u";PWD="_s + ConnectionText::quote(where.password) + u";"_s;
    connection.open(text);
    if (!where.database.isEmpty()) {
        connection.setDefaultDatabase(where.database);
    }
}

QVector<AdmissionRow> searchAdmissions(const DatabaseAddress& where,
                                       const AdmissionFilter& filter) {
    Connection connection;
    openReferenceDatabase(connection, where, u"the admission search"_s);
    requireExtension(connection, extensions::admissionSearch());
    Recordset rs;
    rs.setCursorLocation(CursorLocation::Client);
    // Arguments go by position, so empty filter fields are still passed to keep the later ones in
    // place.
    rs.open(
        Statement::procedure(u"Billing"_s, u"sp_Billing_Search_Admissions"_s,
                             // Folded here as the procedure folds it, so a server's
                             // procedure that compares the text as given finds the same.
                             {foldName(filter.name), filter.hospitalNumber, filter.dischargedFrom,
                              filter.dischargedTo, filter.openBalance ? 1 : 0}),
        connection, CursorType::Static, LockType::ReadOnly);
    QVector<AdmissionRow> rows;
    rows.reserve(rs.recordCount());
    for (; !rs.eof(); rs.moveNext()) {
        AdmissionRow row;
        row.admission = rs.field(u"IdNum"_s).toString();
        row.hospitalNumber = rs.field(u"HospNum"_s).toString();
        row.patientName = rs.field(u"PatientName"_s).toString();
        row.kind = rs.field(u"AdmissionKind"_s).toInt();
        row.admitted = rs.field(u"AdmDate"_s).toString();
        row.discharged = rs.field(u"DcrDate"_s).toString();
        row.balance = rs.field(u"Balance"_s).toDouble();
        rows.append(row);
    }
    // The recordset closes before the connection it reads from; after an exception the destructors
    // run in that same order.
    rs.close();
    connection.close();
    return rows;
}

} // namespace tavorin
