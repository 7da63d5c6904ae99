/*
 * Turns an archive entry into one byte string, hashes it, and checks stored digests by making them
 * again. readArchiveKey supplies the optional secret, archiveDigestInput lays out the fields, and
 * chainedDigest picks plain SHA-256 or HMAC by whether the key is set. checkArchiveEntry reads the
 * scheme from the digest's own shape, so archives that mix schemes can be checked entry by entry.
 * No chain state is kept here: the caller passes in the digest of the entry before.
 */
#include "values/ArchiveDigest.h"

#include "values/ComponentError.h"
#include "values/Values.h"

#include <QCryptographicHash>
#include <QFile>
#include <QMessageAuthenticationCode>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace tavorin {

namespace {

const QString chainedPrefix = u"v2:"_s;
const QString keyedPrefix = u"v2h:"_s;
constexpr qsizetype shortestKey = 16;

[[noreturn]] void refuseKey(const QString& why) {
    throw ComponentError(ComponentError::Application, why);
}

// The length in front keeps field borders unambiguous: "ab" then "c" gives 2:ab1:c, while "a" then
// "bc" gives 1:a2:bc. The count is of UTF-8 bytes, not characters, so "ñ" counts as 2. A null and
// an empty field both give "0:".
void appendField(QByteArray& out, const QString& field) {
    const QByteArray bytes = field.toUtf8();
    out += QByteArray::number(bytes.size());
    out += ':';
    out += bytes;
}

// Capitals are refused because toHex() writes small letters and digests are compared as exact
// text.
bool isLowerHex(QStringView text, qsizetype length) {
    if (text.size() != length) {
        return false;
    }
    for (const QChar c : text) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'))) {
            return false;
        }
    }
    return true;
}

// The id is an HMAC of a fixed label under the secret, cut to 4 bytes. A different label would
// change every id, and existing keyed digests would then be reported as OtherKey.
QString keyIdOf(const QByteArray& secret) {
    return QString::fromLatin1(
        QMessageAuthenticationCode::hash(QByteArrayLiteral("tavorin-archive-key-id"), secret,
                                         QCryptographicHash::Sha256)
            .toHex()
            .left(8));
}

} // namespace

// Each refusal throws, so a returned key is always set. stat() follows links, so the type and mode
// judged are those of the link's target.
ArchiveKey readArchiveKey(const QString& path) {
    struct stat info {};
    const QByteArray name = QFile::encodeName(path);
    if (::stat(name.constData(), &info) != 0) {
        refuseKey(u"cannot read the archive key file %1: %2"_s.arg(
            path, QString::fromLocal8Bit(std::strerror(errno))));
    }
    if (!S_ISREG(info.st_mode)) {
        refuseKey(u"the archive key file %1 is not a regular file"_s.arg(path));
    }
    // As for a password file: a key others can read is no key, and one others can write
    // could be swapped for theirs.
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        refuseKey(u"the archive key file %1 can be read or written by others (mode "
                  u"%2); make it private with: chmod 600 %1"_s.arg(path)
                      .arg(info.st_mode & 07777, 4, 8, QLatin1Char('0')));
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        refuseKey(u"cannot read the archive key file %1: %2"_s.arg(path, file.errorString()));
    }
    constexpr qint64 longestKey = 64 * 1024;
    // A longer file is refused, not cut, since a cut key would make different digests. Exactly
    // 65536 bytes still pass and are read whole.
    if (info.st_size > longestKey) {
        refuseKey(u"the archive key file %1 holds more than %2 bytes: it is no key"_s.arg(path).arg(
            longestKey));
    }
    QByteArray secret = file.read(longestKey);
    // A key saved with or without line ends gives the same secret. Other white space stays part of
    // it.
    while (secret.endsWith('\n') || secret.endsWith('\r')) {
        secret.chop(1);
    }
    // Measured after the line ends are gone; a failed read leaves no bytes and is refused here
    // too.
    if (secret.size() < shortestKey) {
        refuseKey(u"the archive key file %1 holds %2 bytes; an archive key needs "
                  u"at least %3 (for example: head -c 32 /dev/urandom | base64 > %1)"_s.arg(path)
                      .arg(secret.size())
                      .arg(shortestKey));
    }
    ArchiveKey key;
    // The id must be taken before the secret is moved away.
    key.id = keyIdOf(secret);
    key.secret = std::move(secret);
    key.file = path;
    return key;
}

QString archiveAmountText(const QVariant& amount) {
    if (amount.isNull()) {
        return QString();
    }
    bool ok = false;
    double value = amount.toDouble(&ok);
    if (!ok) {
        return amount.toString();
    }
    if (value == 0) {
        value = 0; // one zero, whatever sign a backend kept
    }
    // Two decimals are used only if they read back as the same double: 1234.5 gives "1234.50". The
    // sum 0.1 + 0.2 does not equal 0.30, so it gives "0.30000000000000004"; 17 digits tell any two
    // doubles apart.
    const QString fixed = QString::number(value, 'f', 2);
    return fixed.toDouble() == value ? fixed : QString::number(value, 'g', 17);
}

QByteArray archiveDigestInput(const ArchiveFields& entry, const QString& previousDigest) {
    QByteArray out;
    // The order and the leading label are part of the format: moving, adding or dropping a field
    // changes every digest made from then on, and stored ones no longer match.
    for (const QString& field :
         {u"tavorin-archive-v2"_s, previousDigest, QString::number(entry.number), entry.issuedAt,
          entry.admission, entry.hospitalNumber, entry.patientName, entry.reportKind,
          entry.templateName, entry.caption, entry.userId, entry.userName,
          archiveAmountText(entry.amountDue), entry.content}) {
        appendField(out, field);
    }
    return out;
}

QString chainedDigest(const ArchiveFields& entry, const QString& previousDigest,
                      const ArchiveKey& key) {
    const QByteArray input = archiveDigestInput(entry, previousDigest);
    if (!key.isSet()) {
        return chainedPrefix +
               QString::fromLatin1(
                   QCryptographicHash::hash(input, QCryptographicHash::Sha256).toHex());
    }
    // The key id stands outside the hashed input, so it can be read before the secret is used.
    return keyedPrefix + key.id + QLatin1Char(':') +
           QString::fromLatin1(
               QMessageAuthenticationCode::hash(input, key.secret, QCryptographicHash::Sha256)
                   .toHex());
}

DigestScheme digestSchemeOf(const QString& digest) {
    if (isLowerHex(digest, 64)) {
        return DigestScheme::Content;
    }
    if (digest.startsWith(chainedPrefix) &&
        isLowerHex(QStringView(digest).mid(chainedPrefix.size()), 64)) {
        return DigestScheme::Chained;
    }
    // The total length, 77 characters, is tested first, so at() below stays in range.
    if (digest.startsWith(keyedPrefix) && digest.size() == keyedPrefix.size() + 8 + 1 + 64 &&
        isLowerHex(QStringView(digest).mid(keyedPrefix.size(), 8), 8) &&
        digest.at(keyedPrefix.size() + 8) == u':' &&
        isLowerHex(QStringView(digest).mid(keyedPrefix.size() + 9), 64)) {
        return DigestScheme::Keyed;
    }
    return DigestScheme::Unknown;
}

QString digestKeyId(const QString& digest) {
    return digestSchemeOf(digest) == DigestScheme::Keyed ? digest.mid(keyedPrefix.size(), 8)
                                                         : QString();
}

EntryCheck checkArchiveEntry(const ArchiveFields& entry, const QString& previousDigest,
                             const QString& digest, const ArchiveKey& key) {
    switch (digestSchemeOf(digest)) {
    case DigestScheme::Content:
        return contentDigestOf(entry.content) == digest ? EntryCheck::Matches : EntryCheck::Changed;
    case DigestScheme::Chained:
        // An empty key is passed even when the caller has one, because this digest was made
        // without it.
        return chainedDigest(entry, previousDigest, ArchiveKey()) == digest ? EntryCheck::Matches
                                                                            : EntryCheck::Changed;
    case DigestScheme::Keyed:
        if (!key.isSet()) {
            return EntryCheck::NeedsKey;
        }
        // Compared before the HMAC, which under another key would differ and look like a changed
        // entry.
        if (digestKeyId(digest) != key.id) {
            return EntryCheck::OtherKey;
        }
        return chainedDigest(entry, previousDigest, key) == digest ? EntryCheck::Matches
                                                                   : EntryCheck::Changed;
    case DigestScheme::Unknown:
        break;
    }
    // A digest of no known shape counts as a change, so a damaged one does not pass.
    return EntryCheck::Changed;
}

} // namespace tavorin
