#pragma once

#include "data/Statement.h"

#include <QString>
#include <QVariant>
#include <functional>
#include <optional>

// The statement archive: with the setting Archive=on, every report of a statement that is
// shown, printed or exported is kept in the billing database with a number of its own, who
// issued it and when, and a SHA-256 digest of exactly what the report read (the stored lines,
// or the consolidated statement's parameter arrays). A statement whose entry cannot be kept
// is an error and is never shown without it.
namespace tavorin {

// What one report of a statement read, for its archive entry.
struct ArchiveEntry {
    QString reportKind; // "text statement" or "consolidated statement"
    QString templateName;
    QString caption;
    QString content;                 // the stored lines joined by line feeds, or the arrays' JSON
    std::optional<double> amountDue; // to pay (positive) or to claim (negative), where known
};

// Whether the archive is on. A value other than on or off (any case) or empty is an error
// that names it: an office that meant to keep its statements must not issue them unkept.
bool ArchiveIsOn();

// A kept statement as its document names it in the page margin.
struct IssuedStatement {
    qint64 number = 0;
    QString issuedAt; // yyyy-MM-dd HH:mm:ss, the component's clock
    bool reprint = false;
    QString contentDigest; // of the content kept
    QString certificate;   // the SHA-256 fingerprint of the certificate that signs its PDFs
};

// Keeps the entry for the current request, its user and the component's clock: commit runs
// the archive's call as the last of the transaction that makes the report's content
// visible and gives back what that call returned, the number the database gave the entry.
using ArchiveCommit = std::function<QVariant(const Statement& lastInTransaction)>;
IssuedStatement KeepInArchive(const ArchiveEntry& entry, const ArchiveCommit& commit);
// Keeps the entry in a transaction of its own, for a report whose content is in memory.
IssuedStatement KeepInArchive(const ArchiveEntry& entry);

// Marks CurrentReport as that statement: its number, when it was issued and, on a
// reprint, "REPRINT" go to the margin fields Statement, Issued and Reprint. With the
// archive on, every copy of the report that then goes to a printer or a file is recorded
// in the statement trail (who, when, the queue or file, the pages); a copy that went out
// but could not be recorded is an error naming the statement and the job or file.
void IssueCurrentReport(const IssuedStatement& issued);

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
// The kept statement of that number, its content checked against its digest. Raises an
// error naming the number when there is none, and one saying it was changed when the
// content no longer matches: a changed statement is never reproduced as the issued one.
ArchivedStatement ReadArchivedStatement(qint64 number);

} // namespace tavorin
