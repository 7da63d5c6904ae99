#include "context/StatementSigning.h"

#include "context/Settings.h"
#include "values/ComponentError.h"
#include "values/ProcessHooks.h"
#include "values/UserFiles.h"

using namespace Qt::StringLiterals;

using namespace Qt::StringLiterals;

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
        refuse(u"The SigningPasswordFile %1 does not exist"_s.arg(path));
    case PrivateFile::Fault::NotPlain:
        refuse(u"The SigningPasswordFile %1 is %2; give a plain file that holds "
               u"the password on its first line"_s.arg(path, read.detail));
    case PrivateFile::Fault::Shared:
        refuse(u"The SigningPasswordFile %1 can be read by others (mode %2); make "
               u"it private with: chmod 600 %1"_s.arg(path, read.detail));
    case PrivateFile::Fault::Unreadable:
    case PrivateFile::Fault::TooLong:
        refuse(u"Cannot read the SigningPasswordFile %1: %2"_s.arg(path, read.detail));
    }
    return read.content;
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
    hooks::pdfSigning().install([](const QByteArray& pdf, const QString& reason) {
        const std::optional<SigningIdentity> identity = configuredSigningIdentity();
        return identity ? signPdf(pdf, *identity, Clock::now(), reason) : pdf;
    });
}

} // namespace tavorin
