#pragma once

#include "data/Statement.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <optional>

// The statement line store: every finished line of the text statement goes to the billing
// database's per-user line table, in printing order. The report templates then print one
// user's lines ordered by line number.
//
// What a build writes is a phase: the deletion of the user's old lines and the lines after
// it, up to the moment a report reads them. A phase reaches the table as one transaction
// (CommitSoaLines), so a reader, another process or a reprint finds the user's previous
// complete set or the new one, never a part of either.
namespace tavorin {

// The highest line number the store's 16-bit line number can hold.
constexpr int MaxSoaLineNumber = 32767;

// Numbers the line (LineCounter + 1 after counting it) and stores it for context().UserId.
// A line beyond the highest line number raises overflow (6) before anything is stored.
void WriteSoaLine(const QString& text);
// Stores one line with every apostrophe made a grave accent: the line table has never held
// an apostrophe, and the printed statements show the accent ("PATIENT`S").
void AddSoaLine(const QString& text, qint16 lineNumber, const QString& userId);
// Counter to 0, then deletes every stored line of context().UserId: the start of a phase.
// The first reset of a build takes the user's lock on the store (see SoaLinesLockName),
// waiting up to the connection's command time-out while another build for the same user
// holds it; a wait that runs out is a time-out error naming the user.
void ResetSoaLines();
void DeleteSoaLines(const QString& userId);

// Writes the phase: the deletions and lines since the last commit, in the order they were
// made, one database call each, as one transaction on the shared connection. A failure
// rolls all of them back (the table keeps the previous complete set) and is raised.
// Called before a report reads the lines.
void CommitSoaLines();
// The same, with two more calls as the transaction's last: what must be kept exactly when
// the phase's lines become visible, or not at all (the statement archive's entry), and the
// call made from the first row it returned (the entry's seal, which needs the number the
// database gave it).
void CommitSoaLines(const Statement& keep,
                    const std::function<Statement(const QVariantMap& kept)>& complete);
// The stored texts of the lines not yet committed that follow the last deletion, in line
// order: what the report will read once they are committed.
QStringList PendingSoaLines();
// How many lines the user has once the phase is committed, when the phase began by
// deleting the user's lines (as every build's phase does); none otherwise.
std::optional<qsizetype> SoaLinesOnceCommitted();
// Ends the build's use of the store: what was not committed is dropped and the user's lock
// is given back, so the next build for the user may start.
void ReleaseSoaLines();

// The session lock that keeps two builds for one user from mixing their lines: held from
// the deletion of the old lines until the reports have read the new ones. Builds for other
// users never wait for it.
QString SoaLinesLockName(const QString& userId);

// Lines written since the last ResetSoaLines, for the whole life of the component.
qint16 LineCounter();

} // namespace tavorin
