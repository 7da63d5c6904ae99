#pragma once

#include "reportengine/PdfSignature.h"

#include <optional>

// Signed PDFs: with the setting SigningCertificate (a PKCS#12 file) and SigningPasswordFile
// (its password, in a file only its owner can read), every PDF the component writes is
// signed, and the archive entry of each statement records the certificate's fingerprint.
namespace tavorin {

// The certificate the settings name, checked against the component's clock; none when
// SigningCertificate is not set. A certificate that cannot sign, a missing, unreadable or
// open password file, or a password file without the certificate is a ComponentError
// naming the file.
std::optional<SigningIdentity> configuredSigningIdentity();

// Has the component sign every PDF it writes with that certificate.
void installPdfSigning();

} // namespace tavorin
