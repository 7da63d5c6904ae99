#include "ArchiveSearch.h"

#include "data/Connection.h"
#include "data/Extension.h"
#include "data/Recordset.h"

using namespace Qt::StringLiterals;

namespace tavorin {

namespace {

template <typename Read>
auto readArchive(const DatabaseAddress& where, const Statement& statement, Read read) {
    Connection connection;
    openReferenceDatabase(connection, where, u"the statement archive"_s);
    requireExtension(connection, extensions::statementArchive());
    Recordset rs;
    rs.setCursorLocation(CursorLocation::Client);
    rs.open(statement, connection, CursorType::Static, LockType::ReadOnly);
    auto result = read(rs);
    rs.close();
    connection.close();
    return result;
}

// The archive's listing and its trail take the filter alike.
Statement filteredCall(const QString& procedure, const ArchiveFilter& filter) {
    return Statement::procedure(
        u"Billing"_s, procedure,
        {filter.admission, filter.hospitalNumber, filter.user, filter.from, filter.to});
}

// Reads every row of the result as rowOf reads one.
template <typename RowOf> auto everyRow(RowOf rowOf) {
    return [rowOf](Recordset& rs) {
        QVector<decltype(rowOf(rs))> rows;
        for (; !rs.eof(); rs.moveNext()) {
            rows.append(rowOf(rs));
        }
        return rows;
    };
}

TrailRow trailRowOf(const Recordset& rs) {
    TrailRow row;
    row.number = rs.field(u"StatementNo"_s).toLongLong();
    row.outputAt = rs.field(u"OutputAt"_s).toString();
    row.user = rs.field(u"UserID"_s).toString();
    row.medium = rs.field(u"Medium"_s).toString();
    row.destination = rs.field(u"Destination"_s).toString();
    row.job = rs.field(u"JobID"_s).toString();
    row.pages = rs.field(u"Pages"_s).toInt();
    row.copies = rs.field(u"Copies"_s).toInt();
    row.reprint = rs.field(u"Reprint"_s).toInt() != 0;
    return row;
}

} // namespace

QVector<ArchiveRow> searchArchive(const DatabaseAddress& where, const ArchiveFilter& filter) {
    return readArchive(where, filteredCall(u"sp_billing_soa_archive_search"_s, filter),
                       everyRow(archiveListingRow));
}

QVector<TrailRow> searchTrail(const DatabaseAddress& where, const ArchiveFilter& filter) {
    return readArchive(where, filteredCall(u"sp_billing_soa_trail_search"_s, filter),
                       everyRow(trailRowOf));
}

void addToTrail(const DatabaseAddress& where, const TrailRow& row, const QString& reply) {
    Connection connection;
    openReferenceDatabase(connection, where, u"the statement trail"_s);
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
            if (rs.eof()) {
                return std::nullopt;
            }
            return archiveEntryRow(rs);
        });
}

QVector<ArchiveRow> archiveEntries(const DatabaseAddress& where, qint64 after, int count) {
    return readArchive(
        where,
        Statement::procedure(u"Billing"_s, u"sp_billing_soa_archive_entries"_s, {after, count}),
        everyRow(archiveEntryRow));
}

} // namespace tavorin
