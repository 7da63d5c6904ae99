#include "AdmissionSearch.h"

#include "values/NameFold.h"

#include "data/Connection.h"
#include "data/ConnectionText.h"
#include "data/Extension.h"
#include "data/Recordset.h"
#include "data/ServerName.h"
#include "values/ComponentError.h"

namespace tavorin {

void openReferenceDatabase(Connection& connection, const DatabaseAddress& where,
                           const QString& what) {
    if (serverKind(where.server) == ServerKind::Odbc) {
        throw ComponentError(ComponentError::Application,
                             QStringLiteral("%1 runs on the reference billing "
                                            "database, embedded (sqlite:DIR) or on a PostgreSQL "
                                            "server (postgresql://...), not on %2")
                                 .arg(what, where.server));
    }
    // No login of our own: a postgresql:// address names its user or leaves it to libpq,
    // as init-db does.
    QString text = QStringLiteral("Server=") + ConnectionText::quote(where.server);
    if (!where.database.isEmpty()) {
        text += QStringLiteral(";Database=") + ConnectionText::quote(where.database);
    }
    text += QStringLiteral(";PWD=") + ConnectionText::quote(where.password) + QStringLiteral(";");
    connection.open(text);
    if (!where.database.isEmpty()) {
        connection.setDefaultDatabase(where.database);
    }
}

QVector<AdmissionRow> searchAdmissions(const DatabaseAddress& where,
                                       const AdmissionFilter& filter) {
    Connection connection;
    openReferenceDatabase(connection, where, QStringLiteral("the admission search"));
    requireExtension(connection, extensions::admissionSearch());
    Recordset rs;
    rs.setCursorLocation(CursorLocation::Client);
    rs.open(Statement::procedure(
                QStringLiteral("Billing"), QStringLiteral("sp_Billing_Search_Admissions"),
                // Folded here as the procedure folds it, so a server's
                // procedure that compares the text as given finds the same.
                {FoldName(filter.name), filter.hospitalNumber, filter.dischargedFrom,
                 filter.dischargedTo, filter.openBalance ? 1 : 0}),
            connection, CursorType::Static, LockType::ReadOnly);
    QVector<AdmissionRow> rows;
    rows.reserve(rs.recordCount());
    for (; !rs.eof(); rs.moveNext()) {
        AdmissionRow row;
        row.admission = rs.field(QStringLiteral("IdNum")).toString();
        row.hospitalNumber = rs.field(QStringLiteral("HospNum")).toString();
        row.patientName = rs.field(QStringLiteral("PatientName")).toString();
        row.kind = rs.field(QStringLiteral("AdmissionKind")).toInt();
        row.admitted = rs.field(QStringLiteral("AdmDate")).toString();
        row.discharged = rs.field(QStringLiteral("DcrDate")).toString();
        row.balance = rs.field(QStringLiteral("Balance")).toDouble();
        rows.append(row);
    }
    rs.close();
    connection.close();
    return rows;
}

} // namespace tavorin
