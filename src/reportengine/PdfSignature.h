#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <memory>

namespace tavorin {

// A certificate with its private key, read from a PKCS#12 file, that signs PDFs.
class SigningIdentity {
public:
    // Reads the file and checks it can sign at `at`: a file that is missing or unreadable,
    // a wrong password, a file without a private key or a certificate that is expired or
    // not yet valid is a ComponentError naming the file. The password is never in it.
    static SigningIdentity load(const QString& path, const QByteArray& password,
                                const QDateTime& at);

    // Lower-case hex SHA-256 of the certificate's DER form.
    QString fingerprint() const;
    // The certificate's subject common name (the whole subject when it has none).
    QString signerName() const;

    struct Keys;
    std::shared_ptr<const Keys> keys() const { return m_keys; }

private:
    std::shared_ptr<const Keys> m_keys;
};

// Signs a finished PDF by an incremental update: the original bytes stay as they were and
// get a signature field, its invisible widget on the first page and a signature
// dictionary (ETSI.CAdES.detached) whose detached CMS signs every byte but its own
// contents. `reason` goes to the dictionary's /Reason, `at` is the signing time.
// A PDF whose structure it does not know is a ComponentError.
QByteArray signPdf(const QByteArray& pdf, const SigningIdentity& identity, const QDateTime& at,
                   const QString& reason);

// What the last signature of a PDF says about it.
struct PdfSignatureCheck {
    bool signedAtAll = false;
    bool valid = false;  // the CMS verifies over the byte range, and the range is the file
    QString problem;     // why not, where it is not valid
    QString fingerprint; // of the signer's certificate in the CMS
    QString signerName;
    QString reason; // the dictionary's /Reason
};
PdfSignatureCheck checkPdfSignature(const QByteArray& pdf);

} // namespace tavorin
