#pragma once

#include <QString>
#include <QVector>
#include <optional>

namespace tavorin {

// The ODBC connection text "Key=value;Key={value};". A value that holds ';', '{', '}' or
// surrounding blanks is wrapped in braces with '}' doubled, so a password can never add a
// key of its own. Keys compare case-insensitively.
class ConnectionText {
public:
    struct Entry {
        QString key;
        QString value;
    };

    ConnectionText() = default;
    // Throws a ComponentError naming the position of a malformed part (an unclosed brace).
    static ConnectionText parse(const QString& text);

    // The value as it must be written after "Key=".
    static QString quote(const QString& value);

    // The text with the value of every password field of a connection text in it
    // replaced by "********": "PWD=" and "Password=" (a braced, quoted or plain value)
    // and the password of a "scheme://user:password@host" address. Nothing else changes,
    // whatever the password is: a driver's own words are never searched for it.
    static QString maskPasswords(const QString& text);

    std::optional<QString> value(const QString& key) const;
    QString valueOr(const QString& key, const QString& fallback = QString()) const;
    void set(const QString& key, const QString& value);
    void remove(const QString& key);
    const QVector<Entry>& entries() const { return m_entries; }
    QString toString() const; // always ends with ";"
    // The text exactly as parse() was given it: what goes to an ODBC driver manager.
    const QString& original() const { return m_original; }

private:
    QVector<Entry> m_entries;
    QString m_original;
};

} // namespace tavorin
