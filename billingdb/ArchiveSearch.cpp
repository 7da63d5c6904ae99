#include "ArchiveSearch.h"

#include "data/Connection.h"
#include "data/Extension.h"
#include "data/Recordset.h"

namespace tavorin {

namespace {

template <typename Read>
auto readArchive(const DatabaseAddress& where, const Statement& statement, Read read) {
    Connection connection;
    openReferenceDatabase(connection, where, QStringLiteral("the statement archive"));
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
        QStringLiteral("Billing"), procedure,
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
    row.number = rs.field(QStringLiteral("StatementNo")).toLongLong();
    row.outputAt = rs.field(QStringLiteral("OutputAt")).toString();
    row.user = rs.field(QStringLiteral("UserID")).toString();
    row.medium = rs.field(QStringLiteral("Medium")).toString();
    row.destination = rs.field(QStringLiteral("Destination")).toString();
    row.job = rs.field(QStringLiteral("JobID")).toString();
    row.pages = rs.field(QStringLiteral("Pages")).toInt();
    row.copies = rs.field(QStringLiteral("Copies")).toInt();
    row.reprint = rs.field(QStringLiteral("Reprint")).toInt() != 0;
    return row;
}

} // namespace

QVector<ArchiveRow> searchArchive(const DatabaseAddress& where, const ArchiveFilter& filter) {
    return readArchive(where, filteredCall(QStringLiteral("sp_billing_soa_archive_search"), filter),
                       everyRow(archiveListingRow));
}

QVector<TrailRow> searchTrail(const DatabaseAddress& where, const ArchiveFilter& filter) {
    return readArchive(where, filteredCall(QStringLiteral("sp_billing_soa_trail_search"), filter),
                       everyRow(trailRowOf));
}

void addToTrail(const DatabaseAddress& where, const TrailRow& row, const QString& reply) {
    Connection connection;
    openReferenceDatabase(connection, where, QStringLiteral("the statement trail"));
    connection.execute(
        Statement::procedure(QStringLiteral("Billing"), QStringLiteral("sp_billing_soa_trail_add"),
                             {row.number, row.outputAt, row.user, row.medium, row.destination,
                              row.job, row.pages, row.copies, row.reprint ? 1 : 0, reply}));
    connection.close();
}

std::optional<ArchiveRow> archivedStatement(const DatabaseAddress& where, qint64 number) {
    return readArchive(where,
                       Statement::procedure(QStringLiteral("Billing"),
                                            QStringLiteral("sp_billing_soa_archive_get"), {number}),
                       [](Recordset& rs) -> std::optional<ArchiveRow> {
                           if (rs.eof()) {
                               return std::nullopt;
                           }
                           return archiveEntryRow(rs);
                       });
}

QVector<ArchiveRow> archiveEntries(const DatabaseAddress& where, qint64 after, int count) {
    return readArchive(where,
                       Statement::procedure(QStringLiteral("Billing"),
                                            QStringLiteral("sp_billing_soa_archive_entries"),
                                            {after, count}),
                       everyRow(archiveEntryRow));
}

} // namespace tavorin
