#pragma once

#include "data/Statement.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <optional>

// The statement archive: with the setting Archive=on, every report of a statement that is
// shown, printed or exported is kept in the billing database with a number of its own, who
// issued it and when, exactly what the report read (the stored lines, or the consolidated
// statement's parameter arrays), and a digest of all of it chained to the entry before
// (keyed with the archive key of the setting ArchiveKeyFile, when there is one). A statement
// whose entry cannot be kept is an error and is never shown without it.
namespace tavorin {

struct StatementRequest;

// What one report of a statement read, for its archive entry.
struct ArchiveEntry {
    QString reportKind; // "text statement" or "consolidated statement"
    QString templateName;
    QString caption;
    QString content;                 // the stored lines joined by line feeds, or the arrays' JSON
    std::optional<double> amountDue; // to pay (positive) or to claim (negative), where known
    QString userId{};                // who issued it; empty: the request's UserId
};

// Whether the archive is on. A value other than on or off (any case) or empty is an error
// that names it: an office that meant to keep its statements must not issue them unkept.
bool archiveIsOn();

// With the archive on, or for a reprint, the billing database must hold the archive's
// procedures (an extension of ours): otherwise a statement would be refused only once its
// lines were written or its room charges posted. Raises one line naming the missing
// procedure and where its SQL is, before the request changes anything.
void requireArchiveProcedures(bool reprint);

// A kept statement as its document names it in the page margin.
struct IssuedStatement {
    qint64 number = 0;
    QString issuedAt; // yyyy-MM-dd HH:mm:ss, the component's clock
    bool reprint = false;
    QString userId{};        // who issued it, for the trail; empty: the request's UserId
    QString contentDigest{}; // of the content kept
    QString certificate{};   // the SHA-256 fingerprint of the certificate that signs its PDFs
};

// Keeps the entry for the request, its user and the component's clock: commit runs
// the archive's call (keep) as the last but one of the transaction that makes the report's
// content visible, and as its last the call that seal makes of what keep returned (the
// number the database gave the entry and the digest of the entry before it).
using ArchiveSeal = std::function<Statement(const QVariantMap& kept)>;
using ArchiveCommit = std::function<void(const Statement& keep, const ArchiveSeal& seal)>;
IssuedStatement keepInArchive(const StatementRequest& request, const ArchiveEntry& entry,
                              const ArchiveCommit& commit);
// Keeps the entry in a transaction of its own, for a report whose content is in memory.
IssuedStatement keepInArchive(const StatementRequest& request, const ArchiveEntry& entry);

// Marks CurrentReport as that statement: its number, when it was issued and, on a
// reprint, "REPRINT" go to the margin fields Statement, Issued and Reprint. With the
// archive on, every copy of the report that then goes to a printer or a file is recorded
// in the statement trail (who, when, the queue or file, the pages); a copy that went out
// but could not be recorded is an error naming the statement and the job or file.
void issueCurrentReport(const StatementRequest& request, const IssuedStatement& issued);

// One kept statement as the archive holds it.
struct ArchivedStatement {
    qint64 number = 0;
    QString issuedAt;
    QString patientName;
    QString reportKind;
    QString templateName;
    QString caption;
    QString content;
    QString certificate; // fingerprint of the signing certificate; empty when unsigned
};
// The kept statement of that number, checked against its digest. Raises an error naming the
// number when there is none, one saying it was changed when a field no longer matches (a
// changed statement is never reproduced as the issued one), and one naming the key when it
// was digested with an archive key that is not the one of the setting.
ArchivedStatement readArchivedStatement(qint64 number);

} // namespace tavorin
