#include "textstatement/LineStore.h"

#include "context/StatementContext.h"
#include "context/StatementRequest.h"
#include "data/Connection.h"
#include "data/Statement.h"
#include "values/ComponentError.h"
#include "values/Interruption.h"

#include <algorithm>
#include <vector>

using namespace Qt::StringLiterals;

namespace tavorin {

namespace {

// A line's UTF-8 in just the room it takes: the converter's own leaves room for three bytes a
// character, and a statement holds its lines until they are committed.
QByteArray utf8Of(const QString& text) {
    const bool ascii =
        std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
    if (ascii) {
        return text.toLatin1();
    }
    QByteArray utf8 = text.toUtf8();
    utf8.squeeze();
    return utf8;
}

const QString deleteLines = u"sp_billing_soa_delete_lines"_s;
const QString addLine = u"sp_billing_soa_add_line"_s;

// The calls of a phase, given to the connection one by one: each line's values bound as
// they are kept, without a Statement of its own.
class PhaseCalls : public CallSource {
public:
    explicit PhaseCalls(const std::vector<PendingSoaCall>& calls) : m_calls(calls) {}

    const Statement& procedureAt(qsizetype i) override {
        return call(i).deletion ? m_delete : m_add;
    }
    int values(qsizetype i, CallValue* values) override {
        const PendingSoaCall& c = pausedAt(i);
        // A user name that is no text at all is bound as the driver binds it.
        if (c.userId.isNull()) {
            return -1;
        }
        if (c.userId != m_user) {
            m_user = c.userId;
            m_userUtf8 = c.userId.toUtf8();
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
        if (c.deletion) {
            return Statement::procedure(m_delete.database, m_delete.name, {c.userId});
        }
        return Statement::procedure(
            m_add.database, m_add.name,
            {QString::fromUtf8(c.text), QVariant::fromValue<qint16>(c.lineNumber), c.userId});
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
    const Statement m_delete = Statement::procedure(u"billing"_s, deleteLines);
    const Statement m_add = Statement::procedure(u"Billing"_s, addLine);
    QString m_user;
    QByteArray m_userUtf8;
    qsizetype m_paused = -1;
};

} // namespace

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
    QString stored = text;
    stored.replace(QChar(39), QChar(96));
    m_pending.push_back({utf8Of(stored), userId, lineNumber, false});
}

void LineStore::ResetSoaLines() {
    holdLinesOf(m_userId);
    m_lineCounter = 0;
    DeleteSoaLines(m_userId);
}

void LineStore::DeleteSoaLines(const QString& userId) {
    m_pending.push_back({QByteArray(), userId, 0, true});
}

void LineStore::CommitSoaLines() {
    std::vector<PendingSoaCall> calls;
    calls.swap(m_pending);
    if (calls.empty()) {
        return;
    }
    PhaseCalls phase(calls);
    context().sharedConnection().executeAsOneTransaction(qsizetype(calls.size()), phase);
}

void LineStore::CommitSoaLines(const Statement& keep,
                               const std::function<Statement(const QVariantMap& kept)>& complete) {
    std::vector<PendingSoaCall> calls;
    calls.swap(m_pending);
    // The kept entry is one more call after the phase's own, made from its Statement.
    class WithKeep : public PhaseCalls {
    public:
        WithKeep(const std::vector<PendingSoaCall>& calls, const Statement& keep)
            : PhaseCalls(calls), m_count(qsizetype(calls.size())), m_keep(keep) {}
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
    } phase(calls, keep);
    context().sharedConnection().executeAsOneTransactionThen(qsizetype(calls.size()) + 1, phase,
                                                             complete);
}

QStringList LineStore::PendingSoaLines() const {
    QStringList lines;
    for (const PendingSoaCall& call : m_pending) {
        if (call.deletion) {
            lines.clear(); // what a deletion removed is not what the report reads
        } else {
            lines << QString::fromUtf8(call.text);
        }
    }
    return lines;
}

std::optional<qsizetype> LineStore::SoaLinesOnceCommitted() const {
    std::optional<qsizetype> count;
    QString user;
    for (const PendingSoaCall& call : m_pending) {
        if (call.deletion) {
            count = 0;
            user = call.userId;
        } else if (count && call.userId == user) {
            ++*count;
        }
    }
    return count;
}

void LineStore::ReleaseSoaLines() {
    std::vector<PendingSoaCall>().swap(m_pending);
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
