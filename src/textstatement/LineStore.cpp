#include "textstatement/LineStore.h"

#include "component/StatementContext.h"
#include "data/Connection.h"
#include "data/Statement.h"
#include "values/ComponentError.h"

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

std::vector<PendingCall>& pending() {
    static std::vector<PendingCall> calls;
    return calls;
}

data::Statement statementFor(const PendingCall& call) {
    if (call.text.isNull()) {
        return data::Statement::procedure(QStringLiteral("billing"),
                                          QStringLiteral("sp_billing_soa_delete_lines"),
                                          {call.userId});
    }
    return data::Statement::procedure(
        QStringLiteral("Billing"), QStringLiteral("sp_billing_soa_add_line"),
        {call.text, QVariant::fromValue<qint16>(call.lineNumber), call.userId});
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
        qsizetype(calls.size()), [&](qsizetype i) { return statementFor(calls[std::size_t(i)]); });
}

void DiscardSoaLines() {
    std::vector<PendingCall>().swap(pending());
}

} // namespace tavorin
