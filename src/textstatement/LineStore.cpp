#include "textstatement/LineStore.h"

#include "context/StatementContext.h"
#include "data/Connection.h"
#include "data/Statement.h"
#include "values/ComponentError.h"
#include "values/Interruption.h"

#include <vector>

namespace tavorin {

namespace {

qint16 s_lineCounter = 0;

// One call of the phase not yet written: a line, or the deletion of a user's lines.
struct PendingCall {
    QString text; // the stored text; null for a deletion
    QString userId;
    qint16 lineNumber = 0;
};

// The user whose lock this component took last; empty when it holds none.
QString s_lockedUser;

void holdLinesOf(const QString& userId) {
    Connection& connection = context().sharedConnection();
    if (!s_lockedUser.isNull() && s_lockedUser != userId) {
        connection.unlock(SoaLinesLockName(s_lockedUser));
        s_lockedUser = QString();
    }
    if (!connection.lock(SoaLinesLockName(userId))) {
        throw ComponentError(
            ComponentError::Timeout,
            QStringLiteral("The statement lines of user \"%1\" are in use by another statement "
                           "being made for the same user, which did not finish within %2 "
                           "seconds. Try again once it is done.")
                .arg(userId)
                .arg(connection.commandTimeout()));
    }
    s_lockedUser = userId;
}

std::vector<PendingCall>& pending() {
    static std::vector<PendingCall> calls;
    return calls;
}

Statement statementFor(const PendingCall& call) {
    if (call.text.isNull()) {
        return Statement::procedure(QStringLiteral("billing"),
                                    QStringLiteral("sp_billing_soa_delete_lines"), {call.userId});
    }
    return Statement::procedure(
        QStringLiteral("Billing"), QStringLiteral("sp_billing_soa_add_line"),
        {call.text, QVariant::fromValue<qint16>(call.lineNumber), call.userId});
}

// The statement of the phase's call i. Halfway through the phase, once the transaction
// holds some of the lines, is where a test may have the run stopped.
Statement phaseStatement(const std::vector<PendingCall>& calls, qsizetype i) {
    if (i > 0 && i == qsizetype(calls.size()) / 2) {
        stopPoint("storing-lines");
    }
    return statementFor(calls[std::size_t(i)]);
}

} // namespace

qint16 LineCounter() {
    return s_lineCounter;
}

void WriteSoaLine(const QString& text) {
    // The first line after a reset is numbered 2, so the counter may reach one below the
    // highest line number. Refusing here, before the line is counted, keeps a statement
    // that cannot be numbered from being shown with its end missing.
    if (s_lineCounter + 1 >= MaxSoaLineNumber) {
        throw ComponentError::overflow(
            QStringLiteral("the statement has more lines than the line store can number "
                           "(line numbers end at %1)")
                .arg(MaxSoaLineNumber));
    }
    ++s_lineCounter;
    AddSoaLine(text, static_cast<qint16>(s_lineCounter + 1), context().UserId);
}

void AddSoaLine(const QString& text, qint16 lineNumber, const QString& userId) {
    QString stored = text;
    stored.replace(QChar(39), QChar(96));
    if (stored.isNull()) {
        stored = QStringLiteral(""); // a null text marks a deletion
    }
    pending().push_back({std::move(stored), userId, lineNumber});
}

void ResetSoaLines() {
    holdLinesOf(context().UserId);
    s_lineCounter = 0;
    DeleteSoaLines(context().UserId);
}

void DeleteSoaLines(const QString& userId) {
    pending().push_back({QString(), userId, 0});
}

void CommitSoaLines() {
    std::vector<PendingCall> calls;
    calls.swap(pending());
    if (calls.empty()) {
        return;
    }
    context().sharedConnection().executeAsOneTransaction(
        qsizetype(calls.size()), [&](qsizetype i) { return phaseStatement(calls, i); });
}

void CommitSoaLines(const Statement& keep,
                    const std::function<Statement(const QVariantMap& kept)>& complete) {
    std::vector<PendingCall> calls;
    calls.swap(pending());
    context().sharedConnection().executeAsOneTransactionThen(
        qsizetype(calls.size()) + 1,
        [&](qsizetype i) {
            return std::size_t(i) < calls.size() ? phaseStatement(calls, i) : keep;
        },
        complete);
}

QStringList PendingSoaLines() {
    QStringList lines;
    for (const PendingCall& call : pending()) {
        if (call.text.isNull()) {
            lines.clear(); // what a deletion removed is not what the report reads
        } else {
            lines << call.text;
        }
    }
    return lines;
}

std::optional<qsizetype> SoaLinesOnceCommitted() {
    std::optional<qsizetype> count;
    QString user;
    for (const PendingCall& call : pending()) {
        if (call.text.isNull()) {
            count = 0;
            user = call.userId;
        } else if (count && call.userId == user) {
            ++*count;
        }
    }
    return count;
}

void ReleaseSoaLines() {
    std::vector<PendingCall>().swap(pending());
    if (s_lockedUser.isNull()) {
        return;
    }
    const QString name = SoaLinesLockName(s_lockedUser);
    s_lockedUser = QString();
    try {
        context().sharedConnection().unlock(name);
    } catch (const ComponentError&) {
        // A session that cannot give the lock back has lost its connection, and the lock
        // ended with it.
    }
}

QString SoaLinesLockName(const QString& userId) {
    return QStringLiteral("tavorin statement lines of ") + userId;
}

} // namespace tavorin
