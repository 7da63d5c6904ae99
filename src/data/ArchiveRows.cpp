#include "data/ArchiveRows.h"

#include "data/Recordset.h"

namespace tavorin {

ArchiveRow archiveListingRow(const Recordset& rs) {
    ArchiveRow row;
    row.number = rs.field(QStringLiteral("StatementNo")).toLongLong();
    row.issuedAt = rs.field(QStringLiteral("IssuedAt")).toString();
    row.admission = rs.field(QStringLiteral("AdmissionNo")).toString();
    row.hospitalNumber = rs.field(QStringLiteral("HospitalNo")).toString();
    row.patientName = rs.field(QStringLiteral("PatientName")).toString();
    row.reportKind = rs.field(QStringLiteral("ReportKind")).toString();
    row.userId = rs.field(QStringLiteral("UserID")).toString();
    row.userName = rs.field(QStringLiteral("UserName")).toString();
    row.amountDue = rs.field(QStringLiteral("AmountDue"));
    return row;
}

ArchiveRow archiveEntryRow(const Recordset& rs) {
    ArchiveRow row = archiveListingRow(rs);
    row.templateName = rs.field(QStringLiteral("Template")).toString();
    row.caption = rs.field(QStringLiteral("Caption")).toString();
    row.content = rs.field(QStringLiteral("Content")).toString();
    row.digest = rs.field(QStringLiteral("Digest")).toString();
    row.prevDigest = rs.field(QStringLiteral("PrevDigest")).toString();
    row.certificate = rs.field(QStringLiteral("Certificate")).toString();
    return row;
}

} // namespace tavorin
