#pragma once

#include "AdmissionSearch.h"
#include "data/ArchiveRows.h"

#include <QString>
#include <QVariant>
#include <QVector>
#include <optional>

namespace tavorin {

// Which kept statements to list; an empty field is no condition. Dates are 'YYYY-MM-DD'
// and compare with the day the statement was issued.
struct ArchiveFilter {
    QString admission;
    QString hospitalNumber;
    QString user;
    QString from;
    QString to;
};

// One print or export of a kept statement, as the statement trail holds it.
struct TrailRow {
    qint64 number = 0;
    QString outputAt;
    QString user;
    QString medium; // print, pdf or text
    QString destination;
    QString job;
    int pages = 0;
    int copies = 1;
    bool reprint = false;
};

// The statement archive's listing (sp_billing_soa_archive_search), in number order.
QVector<ArchiveRow> searchArchive(const DatabaseAddress& where, const ArchiveFilter& filter);
// The trail of the statements that listing gives for the same filter
// (sp_billing_soa_trail_search), by statement number, then in the order the copies went out.
QVector<TrailRow> searchTrail(const DatabaseAddress& where, const ArchiveFilter& filter);
// One kept statement with its content and digest; none when the number was never issued.
std::optional<ArchiveRow> archivedStatement(const DatabaseAddress& where, qint64 number);
// Adds one row to the trail (sp_billing_soa_trail_add): a mail of a kept statement, its
// Message-ID as the job and the server's reply.
void addToTrail(const DatabaseAddress& where, const TrailRow& row, const QString& reply);
// Up to count whole entries numbered above after, in number order
// (sp_billing_soa_archive_entries): the archive read a page at a time.
QVector<ArchiveRow> archiveEntries(const DatabaseAddress& where, qint64 after, int count);

} // namespace tavorin
