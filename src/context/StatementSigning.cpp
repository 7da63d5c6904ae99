/*
 * Turns the signing settings into an identity and puts PDF signing behind a process-wide hook. Two
 * callers share the one lookup: the hook for each PDF, and the archive before it keeps an entry,
 * so a bad setting stops a statement early. Half a configuration throws; none at all means
 * unsigned PDFs.
 */
#include "context/StatementSigning.h"

#include "context/Settings.h"
#include "values/ComponentError.h"
#include "values/ProcessHooks.h"

#include <QFile>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace tavorin {

namespace {

[[noreturn]] void refuse(const QString& text) {
    throw ComponentError(ComponentError::Application, text);
}

// The rule of the program's --password-file: a password others can read is no secret.
QByteArray privatePassword(const QString& path) {
    struct stat info {};
    const QByteArray name = QFile::encodeName(path);
    if (stat(name.constData(), &info) != 0) {
        refuse(u"The SigningPasswordFile %1 does not exist"_s.arg(path));
    }
    // A single permission bit for group or others is enough to refuse: 0640 leaves 040 and is
    // refused, 0600 leaves 0 and passes.
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        refuse(u"The SigningPasswordFile %1 can be read by others (mode %2); make "
               u"it private with: chmod 600 %1"_s.arg(path)
                   .arg(info.st_mode & 07777, 4, 8, QLatin1Char('0')));
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        refuse(u"Cannot read the SigningPasswordFile %1: %2"_s.arg(path, file.errorString()));
    }
    // Only the first line counts, without its line ending; spaces stay part of the password, and
    // an empty file gives an empty one.
    QByteArray line = file.readLine();
    while (line.endsWith('\n') || line.endsWith('\r')) {
        line.chop(1);
    }
    return line;
}

} // namespace

std::optional<SigningIdentity> configuredSigningIdentity() {
    const QString certificate = Settings::value(u"SigningCertificate"_s);
    const QString passwordFile = Settings::value(u"SigningPasswordFile"_s);
    if (certificate.isEmpty()) {
        if (!passwordFile.isEmpty()) {
            // An office that set up signing and lost half of it must not send unsigned PDFs.
            refuse(u"The setting SigningPasswordFile is set but "
                   u"SigningCertificate is not"_s);
        }
        return std::nullopt;
    }
    if (passwordFile.isEmpty()) {
        refuse(u"The signing certificate %1 needs the setting SigningPasswordFile, "
               u"the file that holds its password"_s.arg(certificate));
    }
    return SigningIdentity::load(certificate, privatePassword(passwordFile), Clock::now());
}

void installPdfSigning() {
    // The identity is loaded anew for each PDF, so changed settings apply without another install.
    // Errors leave through the hook as ComponentError; without a certificate the bytes return
    // unchanged.
    hooks::pdfSigning().install([](const QByteArray& pdf, const QString& reason) {
        const std::optional<SigningIdentity> identity = configuredSigningIdentity();
        return identity ? signPdf(pdf, *identity, Clock::now(), reason) : pdf;
    });
}

} // namespace tavorin
