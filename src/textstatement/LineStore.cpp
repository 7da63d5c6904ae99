#include "textstatement/LineStore.h"

#include "component/StatementContext.h"
#include "data/Connection.h"
#include "data/Statement.h"
#include "values/ComponentError.h"

namespace tavorin {

namespace {
qint16 s_lineCounter = 0;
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
    context().sharedConnection().execute(data::Statement::procedure(
        QStringLiteral("Billing"), QStringLiteral("sp_billing_soa_add_line"),
        {stored, QVariant::fromValue<qint16>(lineNumber), userId}));
}

void ResetSoaLines() {
    s_lineCounter = 0;
    DeleteSoaLines(context().UserId);
}

void DeleteSoaLines(const QString& userId) {
    context().sharedConnection().execute(data::Statement::procedure(
        QStringLiteral("billing"), QStringLiteral("sp_billing_soa_delete_lines"), {userId}));
}

} // namespace tavorin
