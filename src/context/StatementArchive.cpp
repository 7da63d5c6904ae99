#include "context/StatementArchive.h"

#include "context/Settings.h"
#include "context/StatementContext.h"
#include "context/StatementRequest.h"
#include "context/StatementSigning.h"
#include "data/Connection.h"
#include "data/Extension.h"
#include "data/Recordset.h"
#include "reportengine/Report.h"
#include "values/ArchiveDigest.h"
#include "values/ComponentError.h"
#include "values/OutputFile.h"
#include "values/Values.h"

#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace tavorin {

namespace {

QString clockText() {
    return Clock::now().toString(u"yyyy-MM-dd HH:mm:ss"_s);
}

// The archive key of the setting ArchiveKeyFile; none when the setting is empty.
ArchiveKey settingKey() {
    const QString file = Settings::value(u"ArchiveKeyFile"_s);
    return file.isEmpty() ? ArchiveKey() : readArchiveKey(file);
}

// The amount goes as text: an unknown amount is then an empty text on every backend rather
// than a null whose type a server has to guess.
QString amountArgument(const std::optional<double>& amount) {
    return amount ? QString::number(*amount, 'f', 2) : u""_s;
}

ArchiveFields entryFields(const StatementRequest& request, const ArchiveEntry& entry,
                          const QString& issuedAt) {
    ArchiveFields fields;
    fields.issuedAt = issuedAt;
    fields.admission = request.AdmissionNumber;
    fields.hospitalNumber = request.HospitalNumber;
    fields.patientName = context().patientInformation.PatientName;
    fields.reportKind = entry.reportKind;
    fields.templateName = entry.templateName;
    fields.caption = entry.caption;
    // A consolidated statement may name its clerk apart from the request.
    fields.userId = entry.userId.isEmpty() ? request.UserId : entry.userId;
    fields.userName = request.UserName;
    // As the database holds it: the number its column took from the text.
    const QString amount = amountArgument(entry.amountDue);
    fields.amountDue = amount.isEmpty() ? QVariant() : QVariant(amount.toDouble());
    fields.content = entry.content;
    return fields;
}

// The certificate's fingerprint stands beside the digested fields, not among them: the
// entries kept before PDFs were signed must go on verifying as they were sealed.
Statement archiveCall(const ArchiveEntry& entry, const ArchiveFields& fields,
                      const QString& certificate) {
    return Statement::procedure(u"Billing"_s, u"sp_billing_soa_archive_add"_s,
                                {fields.issuedAt, fields.admission, fields.hospitalNumber,
                                 fields.patientName, fields.reportKind, fields.templateName,
                                 fields.caption, fields.userId, fields.userName,
                                 amountArgument(entry.amountDue), fields.content, certificate});
}

// A column of the row a procedure returned, whatever case the server gave its name.
std::optional<QVariant> returned(const QVariantMap& row, const QString& column) {
    for (auto it = row.cbegin(); it != row.cend(); ++it) {
        if (it.key().compare(column, Qt::CaseInsensitive) == 0) {
            return it.value();
        }
    }
    return std::nullopt;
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
            return u"standard output"_s;
        }
        // A device or a FIFO took the copy as it is named.
        if (OutputFile::isWrittenInPlace(destination)) {
            return destination;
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
    const QString action = printed ? u"print"_s : delivery.kind == Kind::Pdf ? u"pdf"_s : u"text"_s;
    try {
        context().sharedConnection().execute(Statement::procedure(
            u"Billing"_s, u"sp_billing_soa_trail_add"_s,
            {issued.number, clockText(), userId, action, destination, delivery.job, delivery.pages,
             delivery.copies, issued.reprint ? 1 : 0, QString()}));
    } catch (const ComponentError& error) {
        // A job handed to the printer cannot be called back: the clerk must hear that it
        // went unrecorded, and which one it was. A file can: no copy is kept unrecorded.
        if (!printed && !OutputFile::isWrittenInPlace(delivery.destination)) {
            QFile::remove(delivery.destination);
        }
        const QString text =
            printed ? u"Statement number %1 was printed on %2%3, but the statement "
                      u"trail could not record it: %4"_s.arg(issued.number)
                          .arg(destination,
                               delivery.job.isEmpty() ? QString() : u" as job "_s + delivery.job,
                               error.description())
                    : u"Statement number %1 was not written to %2: the statement "
                      u"trail could not record it: %3"_s.arg(issued.number)
                          .arg(destination, error.description());
        throw ComponentError(error.number(), text, error.source());
    }
}

} // namespace

bool archiveIsOn() {
    const QString value = Settings::value(u"Archive"_s);
    if (value.isEmpty() || value.compare(QLatin1String("off"), Qt::CaseInsensitive) == 0) {
        return false;
    }
    if (value.compare(QLatin1String("on"), Qt::CaseInsensitive) == 0) {
        return true;
    }
    throw ComponentError(ComponentError::Application,
                         u"The Archive setting \"%1\" is neither on nor off"_s.arg(value));
}

void requireArchiveProcedures(bool reprint) {
    if (reprint || archiveIsOn()) {
        requireExtension(context().sharedConnection(), extensions::statementArchive());
    }
}

IssuedStatement keepInArchive(const StatementRequest& request, const ArchiveEntry& entry,
                              const ArchiveCommit& commit) {
    IssuedStatement issued;
    issued.issuedAt = clockText();
    issued.userId = entry.userId;
    // The key is read before anything is written: a statement is not issued unsealed.
    const ArchiveKey key = settingKey();
    ArchiveFields fields = entryFields(request, entry, issued.issuedAt);
    issued.contentDigest = contentDigestOf(entry.content);
    // Read before the entry is kept: a certificate that cannot sign stops the statement
    // before anything of it exists.
    const std::optional<SigningIdentity> signing = configuredSigningIdentity();
    issued.certificate = signing ? signing->fingerprint() : QString();
    commit(archiveCall(entry, fields, issued.certificate), [&](const QVariantMap& kept) {
        bool ok = false;
        const std::optional<QVariant> number = returned(kept, u"StatementNo"_s);
        issued.number = number ? number->toLongLong(&ok) : 0;
        if (!ok || issued.number <= 0) {
            // The document could not carry its number, nor the digest cover it: an archive
            // procedure made before statements were numbered on their pages. Nothing is kept.
            throw ComponentError(
                ComponentError::Database,
                u"Billing..sp_billing_soa_archive_add returned no statement number "
                u"for the %1; the billing database needs the procedure of "
                u"billingdb/SCHEMA.md that returns StatementNo"_s.arg(entry.reportKind));
        }
        const std::optional<QVariant> previous = returned(kept, u"PrevDigest"_s);
        if (!previous) {
            throw ComponentError(ComponentError::Database,
                                 u"Billing..sp_billing_soa_archive_add returned no PrevDigest: the "
                                 u"billing database has the archive procedures of before entries "
                                 u"were chained; it needs those of billingdb/SCHEMA.md"_s);
        }
        fields.number = issued.number;
        return Statement::procedure(
            u"Billing"_s, u"sp_billing_soa_archive_seal"_s,
            {issued.number, chainedDigest(fields, previous->toString(), key)});
    });
    return issued;
}

IssuedStatement keepInArchive(const StatementRequest& request, const ArchiveEntry& entry) {
    return keepInArchive(request, entry, [](const Statement& keep, const ArchiveSeal& seal) {
        context().sharedConnection().executeAsOneTransactionThen(
            1, [&](qsizetype) { return keep; }, seal);
    });
}

void issueCurrentReport(const StatementRequest& request, const IssuedStatement& issued) {
    const std::shared_ptr<Report> report = context().CurrentReport;
    if (!report) {
        return;
    }
    report->setField(u"Statement"_s, QString::number(issued.number));
    report->setField(u"Issued"_s, issued.issuedAt);
    report->setField(u"Reprint"_s, issued.reprint ? u"REPRINT"_s : QString());
    // The signature names the statement and its content, so that its PDF can be checked
    // against the archive by anyone who holds both.
    report->setSignedAs(
        u"Statement number %1, content SHA-256 %2"_s.arg(issued.number).arg(issued.contentDigest));
    if (!archiveIsOn()) {
        return;
    }
    // The clerk of the request that issued or reprinted it, whoever the component serves
    // by the time the viewer's Print or Export is pressed.
    const QString userId = issued.userId.isEmpty() ? request.UserId : issued.userId;
    report->setDeliveryObserver(
        [issued, userId](const Delivery& delivery) { recordDelivery(issued, userId, delivery); });
}

ArchivedStatement readArchivedStatement(qint64 number) {
    Recordset rs;
    rs.setCursorLocation(CursorLocation::Client);
    rs.open(Statement::procedure(u"Billing"_s, u"sp_billing_soa_archive_get"_s, {number}),
            context().sharedConnection(), CursorType::Static, LockType::ReadOnly);
    if (rs.eof()) {
        rs.close();
        throw ComponentError(ComponentError::Application,
                             u"The archive holds no statement number %1"_s.arg(number));
    }
    ArchiveFields fields;
    fields.number = rs.field(u"StatementNo"_s).toLongLong();
    fields.issuedAt = rs.field(u"IssuedAt"_s).toString();
    fields.admission = rs.field(u"AdmissionNo"_s).toString();
    fields.hospitalNumber = rs.field(u"HospitalNo"_s).toString();
    fields.patientName = rs.field(u"PatientName"_s).toString();
    fields.reportKind = rs.field(u"ReportKind"_s).toString();
    fields.templateName = rs.field(u"Template"_s).toString();
    fields.caption = rs.field(u"Caption"_s).toString();
    fields.userId = rs.field(u"UserID"_s).toString();
    fields.userName = rs.field(u"UserName"_s).toString();
    fields.amountDue = rs.field(u"AmountDue"_s);
    fields.content = rs.field(u"Content"_s).toString();
    const QString digest = rs.field(u"Digest"_s).toString();
    const QString previous = rs.field(u"PrevDigest"_s).toString();
    const QString certificate = rs.field(u"Certificate"_s).toString();
    rs.close();
    const ArchiveKey key =
        digestSchemeOf(digest) == DigestScheme::Keyed ? settingKey() : ArchiveKey();
    switch (checkArchiveEntry(fields, previous, digest, key)) {
    case EntryCheck::Matches:
        break;
    case EntryCheck::Changed:
        throw ComponentError(ComponentError::Application,
                             u"Statement number %1 no longer matches its digest: its "
                             u"archive entry was changed after it was issued"_s.arg(number));
    case EntryCheck::NeedsKey:
        throw ComponentError(ComponentError::Application,
                             u"Statement number %1 was digested with the archive key "
                             u"%2: it is checked only with that key (the setting "
                             u"ArchiveKeyFile names none)"_s.arg(number)
                                 .arg(digestKeyId(digest)));
    case EntryCheck::OtherKey:
        throw ComponentError(ComponentError::Application,
                             u"Statement number %1 was digested with the archive key "
                             u"%2, but the key file %3 holds the key %4"_s.arg(number)
                                 .arg(digestKeyId(digest), key.file, key.id));
    }
    ArchivedStatement kept;
    kept.number = number;
    kept.issuedAt = fields.issuedAt;
    kept.patientName = fields.patientName;
    kept.reportKind = fields.reportKind;
    kept.templateName = fields.templateName;
    kept.caption = fields.caption;
    kept.content = fields.content;
    kept.certificate = certificate;
    return kept;
}

} // namespace tavorin
