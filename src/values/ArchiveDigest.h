#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

// The statement archive's digests. An entry's digest covers every field of the entry and
// the digest of the entry before it, so that an entry changed, removed or put in between is
// found by walking the archive in number order; with an archive key it is an HMAC that
// nobody without the key can make again. billingdb/SCHEMA.md spells the encoding out for
// an auditor's own script.
namespace tavorin {

// Every field of one archive entry, as the archive holds it.
struct ArchiveFields {
    qint64 number = 0;
    QString issuedAt;
    QString admission;
    QString hospitalNumber;
    QString patientName;
    QString reportKind;
    QString templateName;
    QString caption;
    QString userId;
    QString userName;
    QVariant amountDue; // null, or the amount as a number
    QString content;
};

// The archive key: the secret of a protected file and the short id that digests made with
// it carry, so that the wrong key is told from a changed entry.
struct ArchiveKey {
    QByteArray secret;
    QString id; // 8 hex digits
    QString file;
    bool isSet() const { return !secret.isEmpty(); }
};

// Reads the key of a file that only its owner may read or write (as a password file):
// the file's bytes without a final line end, at least 16 of them. An unsafe, unreadable,
// empty or short file is an error naming the file (never the key).
ArchiveKey readArchiveKey(const QString& path);

// The amount as the digest encodes it: two decimals, empty for none. An amount that is
// no whole number of centavos is encoded with every digit, which no entry was made with.
QString archiveAmountText(const QVariant& amount);

// The bytes an entry's digest is taken of: each field as its UTF-8 byte count in decimal,
// a colon and the bytes.
QByteArray archiveDigestInput(const ArchiveFields& entry, const QString& previousDigest);

// "v2:" and the hex SHA-256 of the input, or with a key "v2h:", its id, ":" and the hex
// HMAC-SHA-256.
QString chainedDigest(const ArchiveFields& entry, const QString& previousDigest,
                      const ArchiveKey& key);

enum class DigestScheme {
    Content, // the first archives: SHA-256 of the content alone, no chain
    Chained, // "v2:"
    Keyed,   // "v2h:"
    Unknown,
};
DigestScheme digestSchemeOf(const QString& digest);
// The key id a keyed digest names; empty for any other.
QString digestKeyId(const QString& digest);

enum class EntryCheck {
    Matches,
    Changed,  // its fields (or its digest) are not what it was issued with
    NeedsKey, // keyed, and no key was given
    OtherKey, // keyed with another key than the one given
};
// Checks one entry against its own digest (a content digest against its content).
EntryCheck checkArchiveEntry(const ArchiveFields& entry, const QString& previousDigest,
                             const QString& digest, const ArchiveKey& key);

} // namespace tavorin
