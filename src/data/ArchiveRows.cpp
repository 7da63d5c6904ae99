/*
 * Turns the current row of a recordset into an ArchiveRow, reading each field by its column name.
 * The whole-entry reader starts from the listing reader and adds to it, so a column added to the
 * listing reader is then read from whole entries too.
 */
#include "data/ArchiveRows.h"

#include "data/Recordset.h"

using namespace Qt::StringLiterals;

namespace tavorin {

ArchiveRow archiveListingRow(const Recordset& rs) {
    ArchiveRow row;
    row.number = rs.field(u"StatementNo"_s).toLongLong();
    row.issuedAt = rs.field(u"IssuedAt"_s).toString();
    row.admission = rs.field(u"AdmissionNo"_s).toString();
    row.hospitalNumber = rs.field(u"HospitalNo"_s).toString();
    row.patientName = rs.field(u"PatientName"_s).toString();
    row.reportKind = rs.field(u"ReportKind"_s).toString();
    row.userId = rs.field(u"UserID"_s).toString();
    row.userName = rs.field(u"UserName"_s).toString();
    row.amountDue = rs.field(u"AmountDue"_s);
    return row;
}

ArchiveRow archiveEntryRow(const Recordset& rs) {
    ArchiveRow row = archiveListingRow(rs);
    row.templateName = rs.field(u"Template"_s).toString();
    row.caption = rs.field(u"Caption"_s).toString();
    row.content = rs.field(u"Content"_s).toString();
    row.digest = rs.field(u"Digest"_s).toString();
    // A null value gives a null QString here and an empty text an empty one, which keeps the two
    // cases apart.
    row.prevDigest = rs.field(u"PrevDigest"_s).toString();
    row.certificate = rs.field(u"Certificate"_s).toString();
    return row;
}

} // namespace tavorin
