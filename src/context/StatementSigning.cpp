#include "context/StatementSigning.h"

#include "context/Settings.h"
#include "values/ComponentError.h"
#include "values/ProcessHooks.h"

#include <QFile>
#include <sys/stat.h>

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
        refuse(QStringLiteral("The SigningPasswordFile %1 does not exist").arg(path));
    }
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        refuse(QStringLiteral("The SigningPasswordFile %1 can be read by others (mode %2); make "
                              "it private with: chmod 600 %1")
                   .arg(path)
                   .arg(info.st_mode & 07777, 4, 8, QLatin1Char('0')));
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        refuse(QStringLiteral("Cannot read the SigningPasswordFile %1: %2")
                   .arg(path, file.errorString()));
    }
    QByteArray line = file.readLine();
    while (line.endsWith('\n') || line.endsWith('\r')) {
        line.chop(1);
    }
    return line;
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
