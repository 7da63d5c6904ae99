#include "textstatement/LineStore.h"

#include "context/StatementContext.h"
#include "context/StatementRequest.h"
#include "data/Connection.h"
#include "data/Statement.h"
#include "values/ComponentError.h"
#include "values/Interruption.h"

namespace tavorin {

Statement LineStore::statementFor(const PendingCall& call) {
    if (call.text.isNull()) {
        return Statement::procedure(QStringLiteral("billing"),
                                    QStringLiteral("sp_billing_soa_delete_lines"), {call.userId});
    }
    return Statement::procedure(
        QStringLiteral("Billing"), QStringLiteral("sp_billing_soa_add_line"),
        {call.text, QVariant::fromValue<qint16>(call.lineNumber), call.userId});
}

LineStore::LineStore(const StatementRequest& request) : m_userId(request.UserId) {}

void LineStore::holdLinesOf(const QString& userId) {
    Connection& connection = context().sharedConnection();
    if (!connection.lock(SoaLinesLockName(userId))) {
        throw ComponentError(
            ComponentError::Timeout,
            QStringLiteral("The statement lines of user \"%1\" are in use by another statement "
                           "being made for the same user, which did not finish within %2 "
                           "seconds. Try again once it is done.")
                .arg(userId)
                .arg(connection.commandTimeout()));
    }
    m_lockedUser = userId;
}

// The statement of the phase's call i. Halfway through the phase, once the transaction
// holds some of the lines, is where a test may have the run stopped.
Statement LineStore::phaseStatement(const std::vector<PendingCall>& calls, qsizetype i) const {
    if (i > 0 && i == qsizetype(calls.size()) / 2) {
        stopPoint("storing-lines");
    }
    return statementFor(calls[std::size_t(i)]);
}

void LineStore::WriteSoaLine(const QString& text) {
    // The first line after a reset is numbered 2, so the counter may reach one below the
    // highest line number. Refusing here, before the line is counted, keeps a statement
    // that cannot be numbered from being shown with its end missing.
    if (m_lineCounter + 1 >= MaxSoaLineNumber) {
        throw ComponentError::overflow(
            QStringLiteral("the statement has more lines than the line store can number "
                           "(line numbers end at %1)")
                .arg(MaxSoaLineNumber));
    }
    ++m_lineCounter;
    AddSoaLine(text, static_cast<qint16>(m_lineCounter + 1), m_userId);
}

void LineStore::AddSoaLine(const QString& text, qint16 lineNumber, const QString& userId) {
    QString stored = text;
    stored.replace(QChar(39), QChar(96));
    if (stored.isNull()) {
        stored = QStringLiteral(""); // a null text marks a deletion
    }
    m_pending.push_back({std::move(stored), userId, lineNumber});
}

void LineStore::ResetSoaLines() {
    holdLinesOf(m_userId);
    m_lineCounter = 0;
    DeleteSoaLines(m_userId);
}

void LineStore::DeleteSoaLines(const QString& userId) {
    m_pending.push_back({QString(), userId, 0});
}

void LineStore::CommitSoaLines() {
    std::vector<PendingCall> calls;
    calls.swap(m_pending);
    if (calls.empty()) {
        return;
    }
    context().sharedConnection().executeAsOneTransaction(
        qsizetype(calls.size()), [&](qsizetype i) { return phaseStatement(calls, i); });
}

void LineStore::CommitSoaLines(const Statement& keep,
                               const std::function<Statement(const QVariantMap& kept)>& complete) {
    std::vector<PendingCall> calls;
    calls.swap(m_pending);
    context().sharedConnection().executeAsOneTransactionThen(
        qsizetype(calls.size()) + 1,
        [&](qsizetype i) {
            return std::size_t(i) < calls.size() ? phaseStatement(calls, i) : keep;
        },
        complete);
}

QStringList LineStore::PendingSoaLines() const {
    QStringList lines;
    for (const PendingCall& call : m_pending) {
        if (call.text.isNull()) {
            lines.clear(); // what a deletion removed is not what the report reads
        } else {
            lines << call.text;
        }
    }
    return lines;
}

std::optional<qsizetype> LineStore::SoaLinesOnceCommitted() const {
    std::optional<qsizetype> count;
    QString user;
    for (const PendingCall& call : m_pending) {
        if (call.text.isNull()) {
            count = 0;
            user = call.userId;
        } else if (count && call.userId == user) {
            ++*count;
        }
    }
    return count;
}

void LineStore::ReleaseSoaLines() {
    std::vector<PendingCall>().swap(m_pending);
    if (m_lockedUser.isNull()) {
        return;
    }
    const QString name = SoaLinesLockName(m_lockedUser);
    m_lockedUser = QString();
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
