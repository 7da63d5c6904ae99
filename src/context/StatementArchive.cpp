#include "context/StatementArchive.h"

#include "context/Settings.h"
#include "context/StatementContext.h"
#include "data/Connection.h"
#include "data/Recordset.h"
#include "values/ComponentError.h"
#include "values/Values.h"

namespace tavorin {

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
         entry.content, ContentDigest(entry.content)});
}

void KeepInArchive(const ArchiveEntry& entry) {
    const data::Statement statement = ArchiveStatement(entry);
    context().sharedConnection().executeAsOneTransaction(1, [&](qsizetype) { return statement; });
}

ArchivedStatement ReadArchivedStatement(qint64 number) {
    data::Recordset rs;
    rs.setCursorLocation(data::CursorLocation::Client);
    rs.open(data::Statement::procedure(QStringLiteral("Billing"),
                                       QStringLiteral("sp_billing_soa_archive_get"), {number}),
            context().sharedConnection(), data::CursorType::Static, data::LockType::ReadOnly);
    if (rs.eof()) {
        rs.close();
        throw ComponentError(
            ComponentError::Application,
            QStringLiteral("The archive holds no statement number %1").arg(number));
    }
    ArchivedStatement kept;
    kept.number = number;
    kept.issuedAt = rs.field(QStringLiteral("IssuedAt")).toString();
    kept.patientName = rs.field(QStringLiteral("PatientName")).toString();
    kept.reportKind = rs.field(QStringLiteral("ReportKind")).toString();
    kept.templateName = rs.field(QStringLiteral("Template")).toString();
    kept.caption = rs.field(QStringLiteral("Caption")).toString();
    kept.content = rs.field(QStringLiteral("Content")).toString();
    const QString digest = rs.field(QStringLiteral("Digest")).toString();
    rs.close();
    if (ContentDigest(kept.content) != digest) {
        throw ComponentError(ComponentError::Application,
                             QStringLiteral("Statement number %1 no longer matches its digest: its "
                                            "archive entry was changed after it was issued")
                                 .arg(number));
    }
    return kept;
}

} // namespace tavorin
