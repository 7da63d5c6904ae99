#include "context/StatementArchive.h"

#include "context/Settings.h"
#include "context/StatementContext.h"
#include "context/StatementSigning.h"
#include "data/Connection.h"
#include "data/Recordset.h"
#include "reportengine/Report.h"
#include "values/ComponentError.h"
#include "values/Values.h"

#include <QFile>
#include <QFileInfo>

namespace tavorin {

namespace {

QString clockText() {
    return Clock::now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

Statement archiveCall(const ArchiveEntry& entry, const QString& issuedAt,
                      const QString& certificate) {
    const StatementContext& c = context();
    // The amount goes as text: an unknown amount is then an empty text on every backend
    // rather than a null whose type a server has to guess.
    const QString amount =
        entry.amountDue ? QString::number(*entry.amountDue, 'f', 2) : QStringLiteral("");
    return Statement::procedure(
        QStringLiteral("Billing"), QStringLiteral("sp_billing_soa_archive_add"),
        {issuedAt, c.AdmissionNumber, c.HospitalNumber, c.patientInformation.PatientName,
         entry.reportKind, entry.templateName, entry.caption, c.UserId, c.UserName, amount,
         entry.content, ContentDigest(entry.content), certificate});
}

// The file a host moves a run copy to, where it staged the copy in a folder of its own:
// the trail names the file the clerk has, not the staging place.
QString recordedPath(const QString& written) {
    const RunSettings& run = context().run;
    const QFileInfo file(written);
    for (const auto& [staged, destination] : {std::pair{run.pdfPath, run.pdfDestination},
                                              std::pair{run.textPath, run.textDestination}}) {
        if (staged.isEmpty() || destination.isEmpty() ||
            QFileInfo(staged).absolutePath() != file.absolutePath()) {
            continue;
        }
        if (destination == QLatin1String("-")) {
            return QStringLiteral("standard output");
        }
        return QFileInfo(QFileInfo(destination).absolutePath() + QLatin1Char('/') + file.fileName())
            .absoluteFilePath();
    }
    return file.absoluteFilePath();
}

void recordDelivery(const IssuedStatement& issued, const QString& userId,
                    const Delivery& delivery) {
    using Kind = Delivery::Kind;
    const bool printed = delivery.kind == Kind::Print;
    const QString destination = printed ? delivery.destination : recordedPath(delivery.destination);
    const QString action = printed                      ? QStringLiteral("print")
                           : delivery.kind == Kind::Pdf ? QStringLiteral("pdf")
                                                        : QStringLiteral("text");
    try {
        context().sharedConnection().execute(Statement::procedure(
            QStringLiteral("Billing"), QStringLiteral("sp_billing_soa_trail_add"),
            {issued.number, clockText(), userId, action, destination, delivery.job, delivery.pages,
             delivery.copies, issued.reprint ? 1 : 0, QString()}));
    } catch (const ComponentError& error) {
        // A job handed to the printer cannot be called back: the clerk must hear that it
        // went unrecorded, and which one it was. A file can: no copy is kept unrecorded.
        if (!printed) {
            QFile::remove(delivery.destination);
        }
        const QString text =
            printed ? QStringLiteral("Statement number %1 was printed on %2%3, but the statement "
                                     "trail could not record it: %4")
                          .arg(issued.number)
                          .arg(destination,
                               delivery.job.isEmpty() ? QString()
                                                      : QStringLiteral(" as job ") + delivery.job,
                               error.description())
                    : QStringLiteral("Statement number %1 was not written to %2: the statement "
                                     "trail could not record it: %3")
                          .arg(issued.number)
                          .arg(destination, error.description());
        throw ComponentError(error.number(), text, error.source());
    }
}

} // namespace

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

IssuedStatement KeepInArchive(const ArchiveEntry& entry, const ArchiveCommit& commit) {
    IssuedStatement issued;
    issued.issuedAt = clockText();
    issued.contentDigest = ContentDigest(entry.content);
    // Read before the entry is kept: a certificate that cannot sign stops the statement
    // before anything of it exists.
    const std::optional<SigningIdentity> signing = ConfiguredSigningIdentity();
    issued.certificate = signing ? signing->fingerprint() : QString();
    const QVariant number = commit(archiveCall(entry, issued.issuedAt, issued.certificate));
    bool ok = false;
    issued.number = number.toLongLong(&ok);
    if (!ok || issued.number <= 0) {
        // The entry was kept, but the document could not carry its number: an archive
        // procedure made before statements were numbered on their pages.
        throw ComponentError(
            ComponentError::Database,
            QStringLiteral("Billing..sp_billing_soa_archive_add kept the %1 but returned no "
                           "statement number; the billing database needs the procedure of "
                           "billingdb/SCHEMA.md that returns StatementNo")
                .arg(entry.reportKind));
    }
    return issued;
}

IssuedStatement KeepInArchive(const ArchiveEntry& entry) {
    return KeepInArchive(entry, [](const Statement& statement) {
        return context().sharedConnection().executeAsOneTransactionReturning(
            1, [&](qsizetype) { return statement; });
    });
}

void IssueCurrentReport(const IssuedStatement& issued) {
    const std::shared_ptr<Report> report = context().CurrentReport;
    if (!report) {
        return;
    }
    report->setField(QStringLiteral("Statement"), QString::number(issued.number));
    report->setField(QStringLiteral("Issued"), issued.issuedAt);
    report->setField(QStringLiteral("Reprint"),
                     issued.reprint ? QStringLiteral("REPRINT") : QString());
    // The signature names the statement and its content, so that its PDF can be checked
    // against the archive by anyone who holds both.
    report->setSignedAs(QStringLiteral("Statement number %1, content SHA-256 %2")
                            .arg(issued.number)
                            .arg(issued.contentDigest));
    if (!ArchiveIsOn()) {
        return;
    }
    // The clerk of the request that issued or reprinted it, whoever the component serves
    // by the time the viewer's Print or Export is pressed.
    const QString userId = context().UserId;
    report->setDeliveryObserver(
        [issued, userId](const Delivery& delivery) { recordDelivery(issued, userId, delivery); });
}

ArchivedStatement ReadArchivedStatement(qint64 number) {
    Recordset rs;
    rs.setCursorLocation(CursorLocation::Client);
    rs.open(Statement::procedure(QStringLiteral("Billing"),
                                 QStringLiteral("sp_billing_soa_archive_get"), {number}),
            context().sharedConnection(), CursorType::Static, LockType::ReadOnly);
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
    kept.certificate = rs.field(QStringLiteral("Certificate")).toString();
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
