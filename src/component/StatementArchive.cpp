/*
 * Records an issued statement in the database with its patient, user and a digest of its text.
 * KeepInArchive has ArchiveStatement build the procedure call from the entry and the shared
 * context, then runs it on the shared connection. It does not consult ArchiveIsOn, so that check
 * rests with the caller.
 */
#include "component/StatementArchive.h"

#include "component/Settings.h"
#include "component/StatementContext.h"
#include "data/Connection.h"
#include "values/ComponentError.h"

#include <QCryptographicHash>

namespace tavorin {

// An unset switch counts as off; a misspelt value throws instead of quietly archiving nothing.
bool ArchiveIsOn() {
    const QString value = Settings::value(QStringLiteral("Archive"));
    if (value.isEmpty() || value.compare(QLatin1String("off"), Qt::CaseInsensitive) == 0) {
        return false;
    }
    if (value.compare(QLatin1String("on"), Qt::CaseInsensitive) == 0) {
        return true;
    }
    throw ComponentError(
        ComponentError::Application,
        QStringLiteral("The Archive setting \"%1\" is neither on nor off").arg(value));
}

QString ArchiveDigest(const QString& content) {
    return QString::fromLatin1(
        QCryptographicHash::hash(content.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// Two decimals are always written, so an amount of 1234.5 goes as 1234.50.
data::Statement ArchiveStatement(const ArchiveEntry& entry) {
    const StatementContext& c = context();
    const QString issuedAt = Clock::now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // The amount goes as text: an unknown amount is then an empty text on every backend
    // rather than a null whose type a server has to guess.
    const QString amount =
        entry.amountDue ? QString::number(*entry.amountDue, 'f', 2) : QStringLiteral("");
    return data::Statement::procedure(
        QStringLiteral("Billing"), QStringLiteral("sp_billing_soa_archive_add"),
        {issuedAt, c.AdmissionNumber, c.HospitalNumber, c.patientInformation.PatientName,
         entry.reportKind, entry.templateName, entry.caption, c.UserId, c.UserName, amount,
         entry.content, ArchiveDigest(entry.content)});
}

void KeepInArchive(const ArchiveEntry& entry) {
    // Built before the connection is used, so a Clock setting that is no time throws with nothing
    // sent.
    const data::Statement statement = ArchiveStatement(entry);
    context().sharedConnection().executeAsOneTransaction(1, [&](qsizetype) { return statement; });
}

} // namespace tavorin
