#include "textstatement/LineStore.h"

#include "context/StatementContext.h"
#include "context/StatementRequest.h"
#include "data/Connection.h"
#include "data/Statement.h"
#include "values/ComponentError.h"
#include "values/Interruption.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace tavorin {

namespace {

// A block of pending texts: about five hundred statement lines.
constexpr qsizetype TextBlockSize = 64 * 1024;

const QString deleteLines = u"sp_billing_soa_delete_lines"_s;
const QString addLine = u"sp_billing_soa_add_line"_s;

// The calls of a phase, given to the connection one by one: each line's values bound as
// they are kept, without a Statement of its own.
class PhaseCalls : public CallSource {
public:
    explicit PhaseCalls(const PendingPhase& phase) : m_calls(phase.calls), m_users(phase.users) {}

    const Statement& procedureAt(qsizetype i) override {
        return call(i).deletion ? m_delete : m_add;
    }
    int values(qsizetype i, CallValue* values) override {
        const PendingSoaCall& c = pausedAt(i);
        const QString& userId = m_users[c.user];
        // A user name that is no text at all is bound as the driver binds it.
        if (userId.isNull()) {
            return -1;
        }
        if (c.user != m_user || m_userUtf8.isNull()) {
            m_user = c.user;
            m_userUtf8 = userId.toUtf8();
        }
        if (c.deletion) {
            values[0] = {m_userUtf8, 0, true};
            return 1;
        }
        values[0] = {c.text, 0, true};
        values[1] = {{}, c.lineNumber, false};
        values[2] = {m_userUtf8, 0, true};
        return 3;
    }
    Statement statementAt(qsizetype i) override {
        const PendingSoaCall& c = pausedAt(i);
        const QString& userId = m_users[c.user];
        if (c.deletion) {
            return Statement::procedure(m_delete.database, m_delete.name, {userId});
        }
        return Statement::procedure(
            m_add.database, m_add.name,
            {QString::fromUtf8(c.text), QVariant::fromValue<qint16>(c.lineNumber), userId});
    }

private:
    const PendingSoaCall& call(qsizetype i) const { return m_calls[std::size_t(i)]; }
    // Call i, once its turn has come. Halfway through the phase, once the transaction holds
    // some of the lines, is where a test may have the run stopped.
    const PendingSoaCall& pausedAt(qsizetype i) {
        if (i > 0 && i == qsizetype(m_calls.size()) / 2 && i != m_paused) {
            m_paused = i;
            stopPoint("storing-lines");
        }
        return call(i);
    }

    const std::vector<PendingSoaCall>& m_calls;
    const QStringList& m_users;
    const Statement m_delete = Statement::procedure(u"billing"_s, deleteLines);
    const Statement m_add = Statement::procedure(u"Billing"_s, addLine);
    quint32 m_user = 0;
    QByteArray m_userUtf8;
    qsizetype m_paused = -1;
};

} // namespace

QByteArrayView PendingTexts::add(QStringView text) {
    // UTF-8 takes at most three bytes for each UTF-16 unit.
    char* const start = room(text.size() * 3);
    char* end = start;
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        if (unit >= 0x80) {
            QString stored = text.toString();
            stored.replace(QChar(39), QChar(96));
            const QByteArray utf8 = stored.toUtf8();
            std::memcpy(start, utf8.constData(), std::size_t(utf8.size()));
            end = start + utf8.size();
            break;
        }
        *end++ = unit == u'\'' ? '`' : char(unit);
    }
    m_next = end;
    m_free -= end - start;
    return QByteArrayView(start, end - start);
}

char* PendingTexts::room(qsizetype size) {
    if (m_free < size || !m_next) {
        const qsizetype block = std::max(size, TextBlockSize);
        m_blocks.push_back(std::make_unique<char[]>(std::size_t(block)));
        m_next = m_blocks.back().get();
        m_free = block;
    }
    return m_next;
}

quint32 PendingPhase::userIndex(const QString& userId) {
    // Compared as they are bound: a null name is not an empty one.
    if (users.isEmpty() || users.constLast() != userId ||
        users.constLast().isNull() != userId.isNull()) {
        users.push_back(userId);
    }
    return quint32(users.size() - 1);
}

LineStore::LineStore(const StatementRequest& request) : m_userId(request.UserId) {}

void LineStore::holdLinesOf(const QString& userId) {
    Connection& connection = context().sharedConnection();
    if (!connection.lock(soaLinesLockName(userId))) {
        throw ComponentError(ComponentError::Timeout,
                             u"The statement lines of user \"%1\" are in use by another statement "
                             u"being made for the same user, which did not finish within %2 "
                             u"seconds. Try again once it is done."_s.arg(userId)
                                 .arg(connection.commandTimeout()));
    }
    m_lockedUser = userId;
}

void LineStore::WriteSoaLine(const QString& text) {
    // The first line after a reset is numbered 2, so the counter may reach one below the
    // highest line number. Refusing here, before the line is counted, keeps a statement
    // that cannot be numbered from being shown with its end missing.
    if (m_lineCounter + 1 >= MaxSoaLineNumber) {
        throw ComponentError::overflow(
            u"the statement has more lines than the line store can number "
            u"(line numbers end at %1)"_s.arg(MaxSoaLineNumber));
    }
    ++m_lineCounter;
    AddSoaLine(text, static_cast<qint16>(m_lineCounter + 1), m_userId);
}

void LineStore::AddSoaLine(const QString& text, qint16 lineNumber, const QString& userId) {
    const quint32 user = m_pending.userIndex(userId);
    m_pending.calls.push_back({m_pending.texts.add(text), user, lineNumber, false});
}

void LineStore::ResetSoaLines() {
    holdLinesOf(m_userId);
    m_lineCounter = 0;
    DeleteSoaLines(m_userId);
}

void LineStore::DeleteSoaLines(const QString& userId) {
    const quint32 user = m_pending.userIndex(userId);
    m_pending.calls.push_back({QByteArrayView(), user, 0, true});
}

void LineStore::CommitSoaLines() {
    // Taken from the store first: written or not, the phase is gone once this returns.
    PendingPhase pending = std::exchange(m_pending, PendingPhase());
    if (pending.calls.empty()) {
        return;
    }
    PhaseCalls phase(pending);
    context().sharedConnection().executeAsOneTransaction(qsizetype(pending.calls.size()), phase);
}

void LineStore::CommitSoaLines(const Statement& keep,
                               const std::function<Statement(const QVariantMap& kept)>& complete) {
    PendingPhase pending = std::exchange(m_pending, PendingPhase());
    // The kept entry is one more call after the phase's own, made from its Statement.
    class WithKeep : public PhaseCalls {
    public:
        WithKeep(const PendingPhase& pending, const Statement& keep)
            : PhaseCalls(pending), m_count(qsizetype(pending.calls.size())), m_keep(keep) {}
        const Statement& procedureAt(qsizetype i) override {
            return i < m_count ? PhaseCalls::procedureAt(i) : m_keep;
        }
        int values(qsizetype i, CallValue* values) override {
            return i < m_count ? PhaseCalls::values(i, values) : -1;
        }
        Statement statementAt(qsizetype i) override {
            return i < m_count ? PhaseCalls::statementAt(i) : m_keep;
        }

    private:
        qsizetype m_count;
        const Statement& m_keep;
    } phase(pending, keep);
    context().sharedConnection().executeAsOneTransactionThen(qsizetype(pending.calls.size()) + 1,
                                                             phase, complete);
}

QString LineStore::PendingSoaText() const {
    auto first = m_pending.calls.cbegin();
    for (auto call = first; call != m_pending.calls.cend(); ++call) {
        if (call->deletion) {
            first = call + 1;
        }
    }
    // A UTF-8 text has no fewer bytes than it has UTF-16 units.
    qsizetype most = 0;
    for (auto call = first; call != m_pending.calls.cend(); ++call) {
        most += call->text.size() + 1;
    }
    QString text;
    text.reserve(most);
    for (auto call = first; call != m_pending.calls.cend(); ++call) {
        if (call != first) {
            text += QLatin1Char('\n');
        }
        const QByteArrayView utf8 = call->text;
        if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return uchar(c) < 0x80; })) {
            text += QLatin1StringView(utf8.data(), utf8.size());
        } else {
            text += QString::fromUtf8(utf8);
        }
    }
    return text;
}

std::optional<qsizetype> LineStore::SoaLinesOnceCommitted() const {
    std::optional<qsizetype> count;
    QString user;
    for (const PendingSoaCall& call : m_pending.calls) {
        const QString& userId = m_pending.users[call.user];
        if (call.deletion) {
            count = 0;
            user = userId;
        } else if (count && userId == user) {
            ++*count;
        }
    }
    return count;
}

void LineStore::ReleaseSoaLines() {
    m_pending = PendingPhase();
    if (m_lockedUser.isNull()) {
        return;
    }
    const QString name = soaLinesLockName(m_lockedUser);
    m_lockedUser = QString();
    try {
        context().sharedConnection().unlock(name);
    } catch (const ComponentError&) {
        // A session that cannot give the lock back has lost its connection, and the lock
        // ended with it.
    }
}

QString soaLinesLockName(const QString& userId) {
    return u"tavorin statement lines of "_s + userId;
}

} // namespace tavorin
