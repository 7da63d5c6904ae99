/*
 * Reads the statement archive and its output trail through stored procedures, and adds rows to
 * that trail. The reading functions differ only in the procedure they call and in a small lambda
 * that turns the recordset into rows; readArchive does the connecting, checking and closing around
 * them. Adding to the trail returns no rows, so it executes its procedure directly. Each call uses
 * a connection of its own.
 */
#include "ArchiveSearch.h"

#include "data/Connection.h"
#include "data/Extension.h"
#include "data/Recordset.h"

using namespace Qt::StringLiterals;

namespace tavorin {

namespace {

// Reads the current row without moving the recordset. Only the listing columns are filled; the
// template, caption, content, digests and certificate keep their defaults.
ArchiveRow rowOf(const Recordset& rs) {
    ArchiveRow row;
    row.number = rs.field(u"StatementNo"_s).toLongLong();
    row.issuedAt = rs.field(u"IssuedAt"_s).toString();
    row.admission = rs.field(u"AdmissionNo"_s).toString();
    row.hospitalNumber = rs.field(u"HospitalNo"_s).toString();
    row.patientName = rs.field(u"PatientName"_s).toString();
    row.reportKind = rs.field(u"ReportKind"_s).toString();
    row.user = rs.field(u"UserID"_s).toString();
    row.userName = rs.field(u"UserName"_s).toString();
    // Taken as the field gives it, with no conversion to double here that could round the amount.
    row.amountDue = rs.field(u"AmountDue"_s);
    return row;
}

// Needs the listing columns as well as its own, so it suits only the procedures that return whole
// entries.
ArchiveRow wholeRowOf(const Recordset& rs) {
    ArchiveRow row = rowOf(rs);
    row.templateName = rs.field(u"Template"_s).toString();
    row.caption = rs.field(u"Caption"_s).toString();
    row.content = rs.field(u"Content"_s).toString();
    row.digest = rs.field(u"Digest"_s).toString();
    row.prevDigest = rs.field(u"PrevDigest"_s).toString();
    row.certificate = rs.field(u"Certificate"_s).toString();
    return row;
}

// The return type follows from what read returns. That result must own its data, because the
// recordset and the connection are both closed before the caller gets it.
template <typename Read>
auto readArchive(const DatabaseAddress& where, const Statement& statement, Read read) {
    Connection connection;
    openReferenceDatabase(connection, where, u"the statement archive"_s);
    // Checked before the procedure is called, so a database without the archive is caught here and
    // not by a failing call.
    requireExtension(connection, extensions::statementArchive());
    Recordset rs;
    rs.setCursorLocation(CursorLocation::Client);
    rs.open(statement, connection, CursorType::Static, LockType::ReadOnly);
    auto result = read(rs);
    rs.close();
    connection.close();
    return result;
}

} // namespace

QVector<ArchiveRow> searchArchive(const DatabaseAddress& where, const ArchiveFilter& filter) {
    return readArchive(where,
                       Statement::procedure(u"Billing"_s, u"sp_billing_soa_archive_search"_s,
                                            {filter.admission, filter.hospitalNumber, filter.user,
                                             filter.from, filter.to}),
                       [](Recordset& rs) {
                           QVector<ArchiveRow> rows;
                           for (; !rs.eof(); rs.moveNext()) {
                               rows.append(rowOf(rs));
                           }
                           return rows;
                       });
}

QVector<TrailRow> searchTrail(const DatabaseAddress& where, const ArchiveFilter& filter) {
    return readArchive(where,
                       Statement::procedure(u"Billing"_s, u"sp_billing_soa_trail_search"_s,
                                            {filter.admission, filter.hospitalNumber, filter.user,
                                             filter.from, filter.to}),
                       [](Recordset& rs) {
                           QVector<TrailRow> rows;
                           for (; !rs.eof(); rs.moveNext()) {
                               TrailRow row;
                               row.number = rs.field(u"StatementNo"_s).toLongLong();
                               row.outputAt = rs.field(u"OutputAt"_s).toString();
                               row.user = rs.field(u"UserID"_s).toString();
                               row.medium = rs.field(u"Medium"_s).toString();
                               row.destination = rs.field(u"Destination"_s).toString();
                               row.job = rs.field(u"JobID"_s).toString();
                               row.pages = rs.field(u"Pages"_s).toInt();
                               row.copies = rs.field(u"Copies"_s).toInt();
                               // Any nonzero value counts as a reprint; addToTrail writes the flag
                               // as 1 or 0, so it reads back unchanged.
                               row.reprint = rs.field(u"Reprint"_s).toInt() != 0;
                               rows.append(row);
                           }
                           return rows;
                       });
}

void addToTrail(const DatabaseAddress& where, const TrailRow& row, const QString& reply) {
    Connection connection;
    openReferenceDatabase(connection, where, u"the statement trail"_s);
    // Ten values by position. The reply travels beside the row because TrailRow has no field for
    // it, and searchTrail does not read it back.
    connection.execute(
        Statement::procedure(u"Billing"_s, u"sp_billing_soa_trail_add"_s,
                             {row.number, row.outputAt, row.user, row.medium, row.destination,
                              row.job, row.pages, row.copies, row.reprint ? 1 : 0, reply}));
    connection.close();
}

std::optional<ArchiveRow> archivedStatement(const DatabaseAddress& where, qint64 number) {
    return readArchive(
        where, Statement::procedure(u"Billing"_s, u"sp_billing_soa_archive_get"_s, {number}),
        [](Recordset& rs) -> std::optional<ArchiveRow> {
            // No row means an empty optional, not an error. The lambda names its return type
            // because nullopt and ArchiveRow would otherwise deduce differently.
            if (rs.eof()) {
                return std::nullopt;
            }
            return wholeRowOf(rs);
        });
}

// To read on, pass the number of the last row received as after. With entries 1 to 250 and a count
// of 100, calls with after 0, 100 and 200 give 100, 100 and 50 rows, and after 250 gives an empty
// list.
QVector<ArchiveRow> archiveEntries(const DatabaseAddress& where, qint64 after, int count) {
    return readArchive(
        where,
        Statement::procedure(u"Billing"_s, u"sp_billing_soa_archive_entries"_s, {after, count}),
        [](Recordset& rs) {
            QVector<ArchiveRow> rows;
            for (; !rs.eof(); rs.moveNext()) {
                rows.append(wholeRowOf(rs));
            }
            return rows;
        });
}

} // namespace tavorin
