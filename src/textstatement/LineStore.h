#pragma once

#include "data/Statement.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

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

struct StatementRequest;

// The UTF-8 texts of a phase not yet written, in blocks that never move once filled: a long
// statement's lines cost their own bytes, not an allocation and a header each.
class PendingTexts {
public:
    // Keeps the text as the line table stores it (every apostrophe a grave accent) and gives
    // where it is kept, valid for as long as the texts are.
    QByteArrayView add(QStringView text);

private:
    // Room for at least size bytes at m_next.
    char* room(qsizetype size);

    std::vector<std::unique_ptr<char[]>> m_blocks;
    char* m_next = nullptr;
    qsizetype m_free = 0;
};

// One call of a phase not yet written: a line, or the deletion of a user's lines.
struct PendingSoaCall {
    QByteArrayView text; // the stored text, kept in the phase's texts
    quint32 user = 0;    // its user, an index into the phase's users
    qint16 lineNumber = 0;
    bool deletion = false;
};

// A phase not yet written: its calls in order, the texts they bind and the users they name
// (one for a build's phase, so a call names it by index rather than holding a copy).
struct PendingPhase {
    std::vector<PendingSoaCall> calls;
    PendingTexts texts;
    QStringList users;

    // The index of the user in users, the last one named being the usual answer.
    quint32 userIndex(const QString& userId);
};

// The line store of one build: it stores for the request's user on the shared connection,
// and holds the phase not yet written and the user's lock until it is released or gone.
class LineStore {
public:
    explicit LineStore(const StatementRequest& request);
    LineStore(const LineStore&) = delete;
    LineStore& operator=(const LineStore&) = delete;
    // Whatever way the build ends, lines it did not show are not left for the next one,
    // and the next build for the user may go on.
    ~LineStore() { ReleaseSoaLines(); }

    // Numbers the line (LineCounter + 1 after counting it) and stores it for the request's
    // user. A line beyond the highest line number raises overflow (6) before anything is
    // stored.
    void WriteSoaLine(const QString& text);
    // Stores one line with every apostrophe made a grave accent: the line table has never
    // held an apostrophe, and the printed statements show the accent ("PATIENT`S").
    void AddSoaLine(const QString& text, qint16 lineNumber, const QString& userId);
    // Counter to 0, then deletes every stored line of the request's user: the start of a
    // phase. The first reset of a build takes the user's lock on the store (see
    // soaLinesLockName), waiting up to the connection's command time-out while another
    // build for the same user holds it; a wait that runs out is a time-out error naming
    // the user.
    void ResetSoaLines();
    void DeleteSoaLines(const QString& userId);

    // Writes the phase: the deletions and lines since the last commit, in the order they
    // were made, one database call each, as one transaction on the connection. A failure
    // rolls all of them back (the table keeps the previous complete set) and is raised.
    // Called before a report reads the lines.
    void CommitSoaLines();
    // The same, with two more calls as the transaction's last: what must be kept exactly
    // when the phase's lines become visible, or not at all (the statement archive's entry),
    // and the call made from the first row it returned (the entry's seal, which needs the
    // number the database gave it).
    void CommitSoaLines(const Statement& keep,
                        const std::function<Statement(const QVariantMap& kept)>& complete);
    // The stored texts of the lines not yet committed that follow the last deletion, in
    // line order, as one text with a newline between lines: what the report will read once
    // they are committed (and what the archive keeps of them).
    QString PendingSoaText() const;
    // How many lines the user has once the phase is committed, when the phase began by
    // deleting the user's lines (as every build's phase does); none otherwise.
    std::optional<qsizetype> SoaLinesOnceCommitted() const;
    // Ends the build's use of the store: what was not committed is dropped and the user's
    // lock is given back, so the next build for the user may start.
    void ReleaseSoaLines();

    // Lines written since the last ResetSoaLines.
    qint16 LineCounter() const { return m_lineCounter; }

private:
    void holdLinesOf(const QString& userId);

    QString m_userId;
    qint16 m_lineCounter = 0;
    // The user whose lock this store took last; empty when it holds none.
    QString m_lockedUser;
    PendingPhase m_pending;
};

// The session lock that keeps two builds for one user from mixing their lines: held from
// the deletion of the old lines until the reports have read the new ones. Builds for other
// users never wait for it.
QString soaLinesLockName(const QString& userId);

} // namespace tavorin
