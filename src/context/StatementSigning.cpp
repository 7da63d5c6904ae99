#include "context/StatementSigning.h"

#include "context/Settings.h"
#include "values/ComponentError.h"
#include "values/ProcessHooks.h"
#include "values/UserFiles.h"

namespace tavorin {

namespace {

[[noreturn]] void refuse(const QString& text) {
    throw ComponentError(ComponentError::Application, text);
}

// The rule of the program's --password-file: a password others can read is no secret.
QByteArray privatePassword(const QString& path) {
    const PrivateFile read = readPrivateFile(path, PrivateContent::FirstLine);
    switch (read.fault) {
    case PrivateFile::Fault::None:
        break;
    case PrivateFile::Fault::Missing:
        refuse(QStringLiteral("The SigningPasswordFile %1 does not exist").arg(path));
    case PrivateFile::Fault::NotPlain:
        refuse(QStringLiteral("The SigningPasswordFile %1 is %2; give a plain file that holds "
                              "the password on its first line")
                   .arg(path, read.detail));
    case PrivateFile::Fault::Shared:
        refuse(QStringLiteral("The SigningPasswordFile %1 can be read by others (mode %2); make "
                              "it private with: chmod 600 %1")
                   .arg(path, read.detail));
    case PrivateFile::Fault::Unreadable:
    case PrivateFile::Fault::TooLong:
        refuse(QStringLiteral("Cannot read the SigningPasswordFile %1: %2").arg(path, read.detail));
    }
    return read.content;
}

} // namespace

std::optional<SigningIdentity> ConfiguredSigningIdentity() {
    const QString certificate = Settings::value(QStringLiteral("SigningCertificate"));
    const QString passwordFile = Settings::value(QStringLiteral("SigningPasswordFile"));
    if (certificate.isEmpty()) {
        if (!passwordFile.isEmpty()) {
            // An office that set up signing and lost half of it must not send unsigned PDFs.
            refuse(QStringLiteral("The setting SigningPasswordFile is set but "
                                  "SigningCertificate is not"));
        }
        return std::nullopt;
    }
    if (passwordFile.isEmpty()) {
        refuse(QStringLiteral("The signing certificate %1 needs the setting SigningPasswordFile, "
                              "the file that holds its password")
                   .arg(certificate));
    }
    return SigningIdentity::load(certificate, privatePassword(passwordFile), Clock::now());
}

void InstallPdfSigning() {
    hooks::pdfSigning().install([](const QByteArray& pdf, const QString& reason) {
        const std::optional<SigningIdentity> identity = ConfiguredSigningIdentity();
        return identity ? signPdf(pdf, *identity, Clock::now(), reason) : pdf;
    });
}

} // namespace tavorin
