/*
 * Signs a finished PDF with a PKCS#12 key by appending objects to it, and checks such a signature
 * afterwards. SigningIdentity::load() yields the key, certificate and chain. signPdf() then reads
 * the file's structure through PdfFile, appends changed and new objects with placeholders for the
 * byte range and the signature, and closes with a cross-reference section. Only then can
 * fillSignature() run, as the byte range needs the final length and cmsOf() must sign the final
 * bytes. checkPdfSignature() joins the same two ranges and verifies the CMS over them. Refusals
 * are thrown while signing, but reported in the result's problem while checking.
 */
#include "reportengine/PdfSignature.h"

#include "values/ComponentError.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

// After OpenSSL's headers: its calls here go through the library opened on first use.
#include "reportengine/Libcrypto.h"

using namespace Qt::StringLiterals;

namespace tavorin {

// Defined here so that the header needs only the forward declaration and stays free of OpenSSL
// types. The chain may be null when the PKCS#12 file carries no further certificates; the key and
// the certificate are both set once load() has returned.
struct SigningIdentity::Keys {
    std::shared_ptr<EVP_PKEY> key;
    std::shared_ptr<X509> certificate;
    std::shared_ptr<STACK_OF(X509)> chain;
};

namespace {

// The room kept for the CMS in the signature dictionary: a certificate chain of a few
// certificates fits many times over.
constexpr int contentsBytes = 16384;

// Ties an OpenSSL object to its free function, so that an exception on the way releases it. A
// shared_ptr built from a null pointer with a deleter still calls that deleter, hence the null
// test before Free.
template <typename T, void (*Free)(T*)> std::shared_ptr<T> owned(T* p) {
    return std::shared_ptr<T>(p, [](T* q) {
        if (q != nullptr) {
            Free(q);
        }
    });
}

// Frees the stack and each certificate in it. It is a function of its own because owned() needs a
// free function that takes just one argument.
void freeChain(STACK_OF(X509) * chain) {
    sk_X509_pop_free(chain, X509_free);
}

[[noreturn]] void refuseCertificate(const QString& path, const QString& why) {
    // OpenSSL keeps failures in a queue for each thread; emptying it before the throw stops a
    // later, unrelated OpenSSL call from seeing this failure as its own.
    ERR_clear_error();
    throw ComponentError(ComponentError::Application,
                         u"The signing certificate %1 %2"_s.arg(path, why));
}

[[noreturn]] void refusePdf(const QString& why) {
    throw ComponentError::reportEngine(u"Cannot sign the PDF: %1"_s.arg(why));
}

QString hexOf(const unsigned char* bytes, unsigned int size) {
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(size)).toHex());
}

QString fingerprintOf(const X509* certificate) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    // A digest that cannot be made gives an empty fingerprint instead of an exception.
    if (X509_digest(certificate, EVP_sha256(), digest, &size) != 1) {
        return QString();
    }
    return hexOf(digest, size);
}

QString nameOf(const X509* certificate) {
    const X509_NAME* subject = X509_get_subject_name(certificate);
    // Starting from -1 searches from the first entry, so the first common name counts when there
    // are several. A negative result means there is none, and the whole subject is used below.
    const int at = X509_NAME_get_index_by_NID(subject, NID_commonName, -1);
    if (at >= 0) {
        unsigned char* text = nullptr;
        const int size =
            ASN1_STRING_to_UTF8(&text, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, at)));
        if (size >= 0) {
            const QString name = QString::fromUtf8(reinterpret_cast<const char*>(text), size);
            // ASN1_STRING_to_UTF8 allocates the text for its caller, so it is copied into the
            // QString first and then freed here.
            OPENSSL_free(text);
            return name;
        }
    }
    // Reached when there is no common name or it cannot be converted. X509_NAME_oneline cuts a
    // longer subject to fit the buffer, including the closing null.
    char line[512];
    X509_NAME_oneline(subject, line, sizeof line);
    return QString::fromUtf8(line);
}

QString utcText(const ASN1_TIME* time) {
    tm parts{};
    if (ASN1_TIME_to_tm(time, &parts) != 1) {
        return u"an unreadable time"_s;
    }
    // A tm counts years from 1900 and months from 0: tm_year 125 with tm_mon 0 prints as 2025-01.
    return u"%1-%2-%3 %4:%5:%6 UTC"_s.arg(parts.tm_year + 1900, 4, 10, QLatin1Char('0'))
        .arg(parts.tm_mon + 1, 2, 10, QLatin1Char('0'))
        .arg(parts.tm_mday, 2, 10, QLatin1Char('0'))
        .arg(parts.tm_hour, 2, 10, QLatin1Char('0'))
        .arg(parts.tm_min, 2, 10, QLatin1Char('0'))
        .arg(parts.tm_sec, 2, 10, QLatin1Char('0'));
}

// ---- reading the PDF the report engine wrote ---------------------------------------------

// A classic PDF as Qt writes it: one cross-reference table, its trailer, plain objects.
struct PdfFile {
    // A reference, not a copy: the array given to the constructor must outlive this object.
    const QByteArray& bytes;
    QHash<int, qsizetype> offsets; // object number -> offset of "N 0 obj"
    qsizetype xref = 0;
    int size = 0;
    int root = 0;
    int info = 0;

    explicit PdfFile(const QByteArray& pdf) : bytes(pdf) {
        // The last startxref is the one in force, since each update to a PDF appends its own at
        // the end.
        const qsizetype start = bytes.lastIndexOf("startxref");
        if (start < 0) {
            refusePdf(u"it has no startxref"_s);
        }
        bool ok = false;
        // Skips the 9 characters of "startxref" and takes the first line after it: "\n1234\n%%EOF"
        // gives 1234. The offset is used only if the word "xref" really stands there.
        xref = bytes.mid(start + 9, 24).trimmed().split('\n').value(0).trimmed().toLongLong(&ok);
        if (!ok || xref <= 0 || xref >= bytes.size() || bytes.mid(xref, 4) != "xref") {
            refusePdf(u"its cross-reference table is not where startxref says"_s);
        }
        const qsizetype trailer = bytes.indexOf("trailer", xref);
        if (trailer < 0) {
            refusePdf(u"it has no trailer"_s);
        }
        // With whitespace collapsed, the table is a flat list of words: a first object number and
        // a count, then three words for each entry. "0 3" followed by "0000000000 65535 f",
        // "0000000015 00000 n" and "0000000120 00000 n" puts object 1 at 15 and object 2 at 120.
        const QList<QByteArray> words =
            bytes.mid(xref + 4, trailer - xref - 4).simplified().split(' ');
        for (qsizetype i = 0; i + 1 < words.size();) {
            const int first = words[i].toInt();
            const int count = words[i + 1].toInt();
            i += 2;
            for (int n = 0; n < count && i + 2 < words.size(); ++n, i += 3) {
                // Free entries, marked "f", are left out, so looking one up fails in the same way
                // as an unknown object number.
                if (words[i + 2] == "n") {
                    offsets.insert(first + n, words[i].toLongLong());
                }
            }
        }
        const QByteArray dictionary = bytes.mid(trailer, start - trailer);
        size = integerAfter(dictionary, "/Size");
        root = integerAfter(dictionary, "/Root");
        info = integerAfter(dictionary, "/Info");
        if (size <= 0 || root <= 0) {
            refusePdf(u"its trailer names no /Size or /Root"_s);
        }
    }

    // Reads the first number after the key, so "/Root 12 0 R" gives 12. A missing key gives 0,
    // which callers treat as absent; the pattern needs whitespace between key and number.
    static int integerAfter(const QByteArray& text, const char* key) {
        const QRegularExpression pattern(QRegularExpression::escape(QString::fromLatin1(key)) +
                                         u"\\s+(\\d+)"_s);
        const QRegularExpressionMatch match = pattern.match(QString::fromLatin1(text));
        return match.hasMatch() ? match.captured(1).toInt() : 0;
    }

    // The dictionary of object n, "<< ... >>" as it stands.
    QByteArray dictionary(int n) const {
        // The offset is believed only if "n 0 obj" stands exactly there. This also limits the
        // reader to objects of generation 0, the generation that the update writes again.
        const qsizetype at = offsets.value(n, -1);
        const QByteArray head = QByteArray::number(n) + " 0 obj";
        if (at < 0 || bytes.mid(at, head.size()) != head) {
            refusePdf(u"object %1 is not where its cross-reference says"_s.arg(n));
        }
        const qsizetype end = bytes.indexOf("endobj", at);
        const qsizetype open = bytes.indexOf("<<", at);
        // Searching backwards from "endobj" finds the outermost closing ">>", so nested
        // dictionaries stay inside the result: "<< /A << /B 1 >> >>" comes back whole.
        const qsizetype close = bytes.lastIndexOf(">>", end);
        if (end < 0 || open < 0 || open > end || close < open) {
            refusePdf(u"object %1 is no dictionary"_s.arg(n));
        }
        return bytes.mid(open, close + 2 - open);
    }

    // The body of object n, between "obj" and "endobj".
    QByteArray body(int n) const {
        // Unlike dictionary(), this accepts an object of any kind; the first page's annotations
        // need it because they are a plain array.
        const qsizetype at = offsets.value(n, -1);
        const QByteArray head = QByteArray::number(n) + " 0 obj";
        const qsizetype end = at < 0 ? -1 : bytes.indexOf("endobj", at);
        if (at < 0 || bytes.mid(at, head.size()) != head || end < 0) {
            refusePdf(u"object %1 is not where its cross-reference says"_s.arg(n));
        }
        return bytes.mid(at + head.size(), end - at - head.size()).trimmed();
    }
};

// The dictionary with `entry` added before its closing ">>".
QByteArray withEntry(QByteArray dictionary, const QByteArray& entry) {
    // Relies on the text ending in exactly ">>", as PdfFile::dictionary() returns it; trailing
    // whitespace would put the entry inside the closing mark.
    dictionary.insert(dictionary.size() - 2, entry + '\n');
    return dictionary;
}

// Writes a PDF string in parentheses. Parentheses and backslashes are escaped, so that text such
// as "a)b" becomes "(a\)b)" and cannot end the string early.
QByteArray literal(const QString& text) {
    QByteArray out = "(";
    const QByteArray latin1 = text.toLatin1();
    for (const char c : latin1) {
        if (c == '(' || c == ')' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    return out + ')';
}

// The reverse of literal(), where open is the index of the opening parenthesis. An escaped
// character is taken as it stands, and unescaped inner pairs are kept by counting depth: "(a(b)c)"
// gives "a(b)c".
QString fromLiteral(const QByteArray& pdf, qsizetype open) {
    QByteArray out;
    int depth = 0;
    for (qsizetype i = open + 1; i < pdf.size(); ++i) {
        const char c = pdf[i];
        if (c == '\\' && i + 1 < pdf.size()) {
            out += pdf[++i];
        } else if (c == '(') {
            ++depth;
            out += c;
        } else if (c == ')') {
            if (depth == 0) {
                break;
            }
            --depth;
            out += c;
        } else {
            out += c;
        }
    }
    return QString::fromLatin1(out);
}

QByteArray cmsOf(const QByteArray& data, const SigningIdentity::Keys& keys, const QDateTime& at) {
    // The BIO reads straight from data without copying it, so data must stay alive and unchanged
    // until CMS_final below.
    const auto in =
        owned<BIO, BIO_free_all>(BIO_new_mem_buf(data.constData(), static_cast<int>(data.size())));
    // Detached leaves the signed bytes out of the CMS, as they are already in the PDF; binary
    // stops OpenSSL from rewriting line ends, which would change the digest. CMS_PARTIAL is added
    // to hold back the signing until the attributes are in place.
    const unsigned flags = CMS_DETACHED | CMS_BINARY;
    const auto cms = owned<CMS_ContentInfo, CMS_ContentInfo_free>(
        CMS_sign(nullptr, nullptr, nullptr, nullptr, flags | CMS_PARTIAL));
    // The signing-certificate-v2 attribute (CMS_CADES) binds the signature to its
    // certificate, as PAdES asks.
    CMS_SignerInfo* signer =
        cms ? CMS_add1_signer(cms.get(), keys.certificate.get(), keys.key.get(), EVP_sha256(),
                              flags | CMS_PARTIAL | CMS_CADES | CMS_NOSMIMECAP)
            : nullptr;
    // The signer belongs to the CMS and is not freed by itself. It is also null when CMS_sign
    // already failed, so one test covers both steps.
    if (signer == nullptr) {
        ERR_clear_error();
        refusePdf(u"OpenSSL could not make the signature"_s);
    }
    // The component's clock, not the machine's: a pinned clock signs as it prints.
    const auto when =
        owned<ASN1_TIME, ASN1_TIME_free>(ASN1_TIME_set(nullptr, at.toSecsSinceEpoch()));
    // The signing time is a signed attribute and so must be added before CMS_final. The type comes
    // from the value itself, because ASN1_TIME_set picks UTCTime or GeneralizedTime by the year.
    bool ok = when && CMS_signed_add1_attr_by_NID(signer, NID_pkcs9_signingTime, when->type,
                                                  when.get(), -1) == 1;
    // CMS_add1_signer has already put in the signer's own certificate; this adds the rest of the
    // chain. For a null chain sk_X509_num returns -1, so the loop does not run.
    for (int i = 0; ok && i < sk_X509_num(keys.chain.get()); ++i) {
        ok = CMS_add1_cert(cms.get(), sk_X509_value(keys.chain.get(), i)) == 1;
    }
    // Digests the input and signs. Because ok runs through all the steps, any earlier failure
    // skips this one and ends in the refusal below.
    ok = ok && CMS_final(cms.get(), in.get(), nullptr, flags) == 1;
    unsigned char* der = nullptr;
    // Given a null pointer, i2d allocates the buffer itself; it is copied and then freed with
    // OPENSSL_free.
    const int size = ok ? i2d_CMS_ContentInfo(cms.get(), &der) : -1;
    if (size <= 0) {
        ERR_clear_error();
        refusePdf(u"OpenSSL could not make the signature"_s);
    }
    QByteArray out(reinterpret_cast<const char*>(der), size);
    OPENSSL_free(der);
    return out;
}

// The first page of the page tree, with the signature's widget among its annotations: Qt
// keeps a page's annotations (its links) in an array object of their own; the update
// writes that array again with the widget added, or gives the page one.
struct SignedPage {
    int page = 0;
    QByteArray dictionary;
    int annotsObject = 0; // 0 when the annotations are in the page's dictionary
    // The whole array text with the widget added, to be written under the number in annotsObject;
    // left empty when that is 0.
    QByteArray annotsArray;
};

SignedPage firstPageWithWidget(const PdfFile& file, int pages, const QByteArray& widgetRef) {
    static const QRegularExpression firstKid(u"/Kids\\s*\\[\\s*(\\d+)\\s+0\\s+R"_s);
    // Latin-1 turns each byte into exactly one character, so positions found in the QString are
    // also valid in the byte array.
    const QRegularExpressionMatch kid = firstKid.match(QString::fromLatin1(file.dictionary(pages)));
    if (!kid.hasMatch()) {
        refusePdf(u"its page tree has no first page"_s);
    }
    SignedPage first;
    first.page = kid.captured(1).toInt();
    first.dictionary = file.dictionary(first.page);
    static const QRegularExpression annotations(u"/Annots\\s*(\\[|(\\d+)\\s+0\\s+R)"_s);
    const QRegularExpressionMatch annots = annotations.match(QString::fromLatin1(first.dictionary));
    if (!annots.hasMatch()) {
        first.dictionary = withEntry(first.dictionary, "/Annots [" + widgetRef + "]");
    } else if (annots.captured(2).isEmpty()) {
        // Group 1 is the opening bracket in this case, so the reference lands right behind it:
        // "/Annots [5 0 R]" with widget 21 becomes "/Annots [ 21 0 R 5 0 R]".
        first.dictionary.insert(annots.capturedEnd(1), ' ' + widgetRef + ' ');
    } else {
        // The annotations are an object of their own. The page's dictionary stays as it was, and
        // the array is what has to be written again.
        first.annotsObject = annots.captured(2).toInt();
        first.annotsArray = file.body(first.annotsObject);
        if (!first.annotsArray.startsWith('[') || !first.annotsArray.endsWith(']')) {
            refusePdf(u"the first page's annotations are no array"_s);
        }
        first.annotsArray.insert(1, ' ' + widgetRef + ' ');
    }
    return first;
}

// The update's cross-reference section for the objects it writes, and its trailer.
void appendXrefAndTrailer(QByteArray& update, const PdfFile& file,
                          const QHash<int, qsizetype>& offsets, qsizetype xref) {
    // Object 0 heads the list of free objects. An entry must be exactly 20 bytes, so the space
    // before each line feed counts.
    update += "xref\n0 1\n0000000000 65535 f \n";
    QList<int> numbers = offsets.keys();
    // QHash gives its keys in no fixed order; sorting makes the sections ascend. Each object gets
    // a section of one entry, so gaps between the numbers do not matter.
    std::sort(numbers.begin(), numbers.end());
    for (const int n : numbers) {
        update += QByteArray::number(n) + " 1\n" +
                  QByteArray::number(offsets.value(n)).rightJustified(10, '0') + " 00000 n \n";
    }
    // Two new objects take the numbers size and size + 1: with an old /Size of 20 they are 20 and
    // 21, and the new /Size is 22.
    update += "trailer\n<<\n/Size " + QByteArray::number(file.size + 2) + "\n/Root " +
              QByteArray::number(file.root) + " 0 R\n";
    if (file.info > 0) {
        update += "/Info " + QByteArray::number(file.info) + " 0 R\n";
    }
    // /Prev leads readers on to the original table for the objects this update does not touch.
    update += "/Prev " + QByteArray::number(file.xref) + "\n>>\nstartxref\n" +
              QByteArray::number(xref) + "\n%%EOF\n";
}

// The byte ranges in place of the placeholder that follows `after`, then the signature of
// the bytes they cover in the room kept for it.
void fillSignature(QByteArray& out, qsizetype after, const QByteArray& placeholderRange,
                   const SigningIdentity::Keys& keys, const QDateTime& at) {
    // The search starts behind the original bytes, so the same text in the old file is never hit.
    // In the signature object the placeholder also comes before /Reason, so the caller's text
    // cannot be matched first.
    const qsizetype range = out.indexOf(placeholderRange, after);
    // "/Contents <" has 11 characters, so adding 10 gives the position of "<" itself. The gap runs
    // from there to one past ">": a start of 1000 gives an end of 1000 + 32768 + 2 = 33770.
    const qsizetype contentsStart = out.indexOf("/Contents <", range) + 10;
    const qsizetype contentsEnd = contentsStart + 2 * contentsBytes + 2;
    // Padding each number to 10 characters makes the text exactly as long as the placeholder, so
    // no offset moves when it is put in. The range must be written before cmsOf() runs, because it
    // is itself among the signed bytes.
    const auto field = [](qsizetype n) { return QByteArray::number(n).rightJustified(10, ' '); };
    const QByteArray ranges = "/ByteRange [0 " + field(contentsStart) + ' ' + field(contentsEnd) +
                              ' ' + field(out.size() - contentsEnd) + ']';
    out.replace(range, ranges.size(), ranges);
    const QByteArray cms = cmsOf(out.left(contentsStart) + out.mid(contentsEnd), keys, at);
    if (cms.size() > contentsBytes) {
        refusePdf(u"the signature of %1 bytes does not fit the %2 kept for it"_s.arg(cms.size())
                      .arg(contentsBytes));
    }
    const QByteArray hex = cms.toHex().toUpper();
    // Overwrites only as many zeros as the signature needs. The zeros left over pad the string,
    // and a DER reader ignores them because the CMS carries its own length.
    out.replace(contentsStart + 1, hex.size(), hex);
}

} // namespace

SigningIdentity SigningIdentity::load(const QString& path, const QByteArray& password,
                                      const QDateTime& at) {
    if (!QFileInfo::exists(path)) {
        refuseCertificate(path, u"does not exist"_s);
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        refuseCertificate(path, u"cannot be read: %1"_s.arg(file.errorString()));
    }
    const QByteArray bytes = file.readAll();
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const auto p12 =
        owned<PKCS12, PKCS12_free>(d2i_PKCS12(nullptr, &p, static_cast<long>(bytes.size())));
    if (!p12) {
        refuseCertificate(path, u"is no PKCS#12 file"_s);
    }
    // The password is tested by itself before parsing, so that a wrong password and an encryption
    // that this OpenSSL cannot open give different messages.
    if (PKCS12_verify_mac(p12.get(), password.constData(), static_cast<int>(password.size())) !=
        1) {
        refuseCertificate(path, u"does not open with the password of the "
                                u"SigningPasswordFile"_s);
    }
    EVP_PKEY* key = nullptr;
    X509* certificate = nullptr;
    STACK_OF(X509)* chain = nullptr;
    if (PKCS12_parse(p12.get(), password.constData(), &key, &certificate, &chain) != 1) {
        refuseCertificate(path, u"cannot be read: its contents are sealed in a way "
                                u"this OpenSSL does not open"_s);
    }
    auto keys = std::make_shared<Keys>();
    // All three results belong to the caller after PKCS12_parse. They are wrapped before the
    // checks below, which may throw.
    keys->key = owned<EVP_PKEY, EVP_PKEY_free>(key);
    keys->certificate = owned<X509, X509_free>(certificate);
    keys->chain = owned<STACK_OF(X509), freeChain>(chain);
    if (!keys->key) {
        refuseCertificate(path, u"holds no private key"_s);
    }
    if (!keys->certificate) {
        refuseCertificate(path, u"holds no certificate"_s);
    }
    if (X509_check_private_key(keys->certificate.get(), keys->key.get()) != 1) {
        refuseCertificate(path, u"holds a private key of another certificate"_s);
    }
    time_t now = static_cast<time_t>(at.toSecsSinceEpoch());
    const ASN1_TIME* notBefore = X509_get0_notBefore(keys->certificate.get());
    const ASN1_TIME* notAfter = X509_get0_notAfter(keys->certificate.get());
    // X509_cmp_time returns 0 for an error and never for equal times, which it reports as -1. Here
    // 0 refuses an unreadable date, while a certificate that becomes valid in this very second is
    // accepted.
    if (X509_cmp_time(notBefore, &now) >= 0) {
        refuseCertificate(path, u"is not valid before %1"_s.arg(utcText(notBefore)));
    }
    // The same 0 for an unreadable date is refused here too. An end equal to the signing second
    // gives -1 and counts as expired.
    if (X509_cmp_time(notAfter, &now) <= 0) {
        refuseCertificate(path, u"expired on %1"_s.arg(utcText(notAfter)));
    }
    SigningIdentity identity;
    identity.m_keys = keys;
    return identity;
}

// An identity that did not come from load() has no keys and gives an empty string; signerName()
// does the same.
QString SigningIdentity::fingerprint() const {
    return m_keys ? fingerprintOf(m_keys->certificate.get()) : QString();
}

QString SigningIdentity::signerName() const {
    return m_keys ? nameOf(m_keys->certificate.get()) : QString();
}

QByteArray signPdf(const QByteArray& pdf, const SigningIdentity& identity, const QDateTime& at,
                   const QString& reason) {
    if (!identity.keys()) {
        refusePdf(u"no signing certificate"_s);
    }
    const PdfFile file(pdf);
    const QByteArray catalog = file.dictionary(file.root);
    // The update adds an /AcroForm of its own, and a second key of that name in one dictionary
    // would make the form ambiguous.
    if (catalog.contains("/AcroForm")) {
        refusePdf(u"it already has a form"_s);
    }
    const int pages = PdfFile::integerAfter(catalog, "/Pages");
    // /Size is one more than the highest object number in use, so it is itself the first free
    // number.
    const int signature = file.size;
    const int widget = file.size + 1;
    const QByteArray widgetRef = QByteArray::number(widget) + " 0 R";
    const SignedPage signedPage = firstPageWithWidget(file, pages, widgetRef);
    const int page = signedPage.page;
    // The first appended object must start on a line of its own, even if the original ends without
    // a line feed.
    QByteArray update = pdf.endsWith('\n') ? QByteArray() : QByteArray("\n");
    QHash<int, qsizetype> offsets;
    const auto object = [&](int n, const QByteArray& body) {
        // Taken before the text is appended, so it is the position of "n 0 obj" in the finished
        // file. Everything added to update must therefore stay in this order.
        offsets.insert(n, pdf.size() + update.size());
        update += QByteArray::number(n) + " 0 obj\n" + body + "\nendobj\n";
    };
    const QDateTime utc = at.toUTC();
    const QByteArray placeholderRange = "/ByteRange [0 0000000000 0000000000 0000000000]";
    // Two hex digits for each byte make the room 32768 zeros long. The time is converted to UTC
    // first, which is what the closing "Z" says.
    object(signature, "<<\n/Type /Sig\n/Filter /Adobe.PPKLite\n/SubFilter /ETSI.CAdES.detached\n" +
                          placeholderRange + "\n/Contents <" + QByteArray(2 * contentsBytes, '0') +
                          ">\n/M (D:" + utc.toString(u"yyyyMMddHHmmss"_s).toLatin1() +
                          "Z)\n/Reason " + literal(reason) + "\n>>");
    object(widget, "<<\n/Type /Annot\n/Subtype /Widget\n/FT /Sig\n/T (Signature1)\n/V " +
                       QByteArray::number(signature) + " 0 R\n/Rect [0 0 0 0]\n/F 132\n/P " +
                       QByteArray::number(page) + " 0 R\n>>");
    // Written again under its old number: readers take the newest cross-reference entry, so this
    // catalog replaces the original one without touching its bytes. The page below works the same
    // way.
    object(file.root,
           withEntry(catalog, "/AcroForm << /Fields [" + widgetRef + "] /SigFlags 3 >>"));
    object(page, signedPage.dictionary);
    if (signedPage.annotsObject > 0) {
        object(signedPage.annotsObject, signedPage.annotsArray);
    }

    const qsizetype xref = pdf.size() + update.size();
    appendXrefAndTrailer(update, file, offsets, xref);
    QByteArray out = pdf + update;
    // Comes last because the signature also covers the cross-reference section and the trailer.
    fillSignature(out, pdf.size(), placeholderRange, *identity.keys(), at);
    return out;
}

PdfSignatureCheck checkPdfSignature(const QByteArray& pdf) {
    PdfSignatureCheck check;
    // The last one belongs to the newest signature. From here on signedAtAll stays true even if a
    // later step fails, so callers can tell unsigned from broken.
    const qsizetype at = pdf.lastIndexOf("/ByteRange");
    if (at < 0) {
        check.problem = u"the PDF is not signed"_s;
        return check;
    }
    check.signedAtAll = true;
    static const QRegularExpression byteRange(
        u"^/ByteRange\\s*\\[\\s*(\\d+)\\s+(\\d+)\\s+(\\d+)\\s+(\\d+)\\s*\\]"_s);
    const QRegularExpressionMatch numbers = byteRange.match(QString::fromLatin1(pdf.mid(at, 80)));
    if (!numbers.hasMatch()) {
        check.problem = u"its signature's byte range is unreadable"_s;
        return check;
    }
    const qsizetype a = numbers.captured(1).toLongLong();
    const qsizetype b = numbers.captured(2).toLongLong();
    const qsizetype c = numbers.captured(3).toLongLong();
    const qsizetype d = numbers.captured(4).toLongLong();
    // The ranges must start at 0, leave out just the "<...>" string and end at the last byte, so
    // bytes appended after signing are refused. The size tests come first and keep pdf[b] and
    // pdf[c - 1] within the array.
    if (a != 0 || b <= 0 || c <= b + 1 || c + d != pdf.size() || pdf[b] != '<' ||
        pdf[c - 1] != '>') {
        check.problem = u"its signature does not cover the whole file"_s;
        return check;
    }
    const qsizetype objectStart = pdf.lastIndexOf(" obj", at);
    const qsizetype objectEnd = pdf.indexOf("endobj", at);
    const qsizetype reasonAt = pdf.indexOf("/Reason", objectStart);
    // The reason must lie in the signature's own object and outside the gap, whose bytes are not
    // signed. It is filled in before verification, so it can be present while valid is false.
    if (reasonAt >= 0 && reasonAt < objectEnd && (reasonAt < b || reasonAt > c)) {
        const qsizetype open = pdf.indexOf('(', reasonAt);
        if (open >= 0 && open < objectEnd) {
            check.reason = fromLiteral(pdf, open);
        }
    }
    // Takes what is between the angle brackets: with b = 1000 and c = 33770 that is 32768 digits,
    // or 16384 bytes. The d2i call stops at the end of the CMS and leaves the zero padding unread.
    const QByteArray der = QByteArray::fromHex(pdf.mid(b + 1, c - b - 2));
    const unsigned char* p = reinterpret_cast<const unsigned char*>(der.constData());
    const auto cms = owned<CMS_ContentInfo, CMS_ContentInfo_free>(
        d2i_CMS_ContentInfo(nullptr, &p, static_cast<long>(der.size())));
    if (!cms) {
        ERR_clear_error();
        check.problem = u"its signature is no CMS"_s;
        return check;
    }
    // Must join the same two pieces as fillSignature() did, or the digest would not match.
    const QByteArray data = pdf.left(b) + pdf.mid(c, d);
    const auto in =
        owned<BIO, BIO_free_all>(BIO_new_mem_buf(data.constData(), static_cast<int>(data.size())));
    // Whether the signer is to be trusted is the reader's question; this one is whether the
    // bytes are the ones signed and by which certificate.
    const bool verified = CMS_verify(cms.get(), nullptr, nullptr, in.get(), nullptr,
                                     CMS_BINARY | CMS_NO_SIGNER_CERT_VERIFY) == 1;
    ERR_clear_error();
    // The stack is the caller's but the certificates still belong to the CMS, so below only the
    // stack is freed, without its elements. The signer is reported even when verification failed.
    STACK_OF(X509)* signers = CMS_get0_signers(cms.get());
    if (signers != nullptr && sk_X509_num(signers) > 0) {
        check.fingerprint = fingerprintOf(sk_X509_value(signers, 0));
        check.signerName = nameOf(sk_X509_value(signers, 0));
    }
    sk_X509_free(signers);
    check.valid = verified;
    if (!verified) {
        check.problem = u"its signature does not match its contents: the file was "
                        u"changed after it was signed"_s;
    }
    return check;
}

} // namespace tavorin
