#include "data/ConnectionText.h"

#include "values/ComponentError.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace tavorin {

namespace {

bool needsBraces(const QString& value) {
    if (value.isEmpty()) {
        return false;
    }
    if (value.front().isSpace() || value.back().isSpace()) {
        return true;
    }
    return value.contains(QLatin1Char(';')) || value.contains(QLatin1Char('{')) ||
           value.contains(QLatin1Char('}'));
}

ComponentError malformed(const QString& why, qsizetype position) {
    return ComponentError(
        ComponentError::Application,
        u"The connection text is malformed at character %1: %2."_s.arg(position + 1).arg(why));
}

const QString passwordMask = u"********"_s;

bool isKeyCharacter(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// Where the value of a password field starting at `from` ends (one past its last
// character). A braced value ends at its lone "}", a quoted one at its unescaped "'";
// either runs to the end of the text when it is never closed, so a cut-off text
// shows none of it. A plain value ends at ";" or the end of the line.
qsizetype valueEnd(const QString& text, qsizetype from) {
    const qsizetype n = text.size();
    if (from < n && text[from] == QLatin1Char('{')) {
        for (qsizetype i = from + 1; i < n; ++i) {
            if (text[i] == QLatin1Char('}')) {
                if (i + 1 < n && text[i + 1] == QLatin1Char('}')) {
                    ++i;
                    continue;
                }
                return i + 1;
            }
        }
        return n;
    }
    if (from < n && text[from] == QLatin1Char('\'')) {
        for (qsizetype i = from + 1; i < n; ++i) {
            if (text[i] == QLatin1Char('\\')) {
                ++i;
            } else if (text[i] == QLatin1Char('\'')) {
                return i + 1;
            }
        }
        return n;
    }
    qsizetype i = from;
    while (i < n && text[i] != QLatin1Char(';') && text[i] != QLatin1Char('\n') &&
           text[i] != QLatin1Char('\r')) {
        ++i;
    }
    return i;
}

// The start of the value of a "PWD=" or "Password=" field whose key starts at `at`, or
// -1 when no such key starts there.
qsizetype passwordValueAt(const QString& text, qsizetype at) {
    if (at > 0 && isKeyCharacter(text[at - 1])) {
        return -1;
    }
    for (const QLatin1String key : {QLatin1String("pwd"), QLatin1String("password")}) {
        if (QStringView(text).mid(at, key.size()).compare(key, Qt::CaseInsensitive) != 0) {
            continue;
        }
        qsizetype i = at + key.size();
        while (i < text.size() && text[i] == QLatin1Char(' ')) {
            ++i;
        }
        if (i >= text.size() || text[i] != QLatin1Char('=')) {
            return -1;
        }
        ++i;
        while (i < text.size() && text[i] == QLatin1Char(' ')) {
            ++i;
        }
        return i;
    }
    return -1;
}

// The password of "scheme://user:password@host" addresses.
QString maskAddressPasswords(const QString& text) {
    static const QRegularExpression address(
        uR"(([A-Za-z][A-Za-z0-9+.-]*://[^\s:/@;]*):([^\s/@;]*)@)"_s);
    QString out;
    qsizetype last = 0;
    for (auto it = address.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(text).mid(last, m.capturedStart(2) - last);
        out += passwordMask;
        last = m.capturedEnd(2);
    }
    out += QStringView(text).mid(last);
    return out;
}

} // namespace

QString ConnectionText::maskPasswords(const QString& text) {
    QString out;
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype value = passwordValueAt(text, i);
        if (value < 0) {
            out += text[i];
            ++i;
            continue;
        }
        out += QStringView(text).mid(i, value - i);
        out += passwordMask;
        i = valueEnd(text, value);
    }
    return maskAddressPasswords(out);
}

QString ConnectionText::quote(const QString& value) {
    if (!needsBraces(value)) {
        return value;
    }
    QString doubled = value;
    doubled.replace(QLatin1Char('}'), u"}}"_s);
    return QLatin1Char('{') + doubled + QLatin1Char('}');
}

ConnectionText ConnectionText::parse(const QString& text) {
    ConnectionText result;
    result.m_original = text;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        // Skip separators and blanks between pairs.
        while (i < n && (text[i] == QLatin1Char(';') || text[i] == QLatin1Char(' '))) {
            ++i;
        }
        if (i >= n) {
            break;
        }
        const qsizetype keyStart = i;
        while (i < n && text[i] != QLatin1Char('=') && text[i] != QLatin1Char(';')) {
            ++i;
        }
        if (i >= n || text[i] != QLatin1Char('=')) {
            throw malformed(u"a key without \"=\""_s, keyStart);
        }
        Entry entry;
        entry.key = text.mid(keyStart, i - keyStart).trimmed();
        ++i; // '='
        if (i < n && text[i] == QLatin1Char('{')) {
            const qsizetype open = i;
            ++i;
            bool closed = false;
            while (i < n) {
                if (text[i] == QLatin1Char('}')) {
                    if (i + 1 < n && text[i + 1] == QLatin1Char('}')) {
                        entry.value += QLatin1Char('}');
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                entry.value += text[i];
                ++i;
            }
            if (!closed) {
                throw malformed(u"a \"{\" without its \"}\""_s, open);
            }
            while (i < n && text[i] == QLatin1Char(' ')) {
                ++i;
            }
            if (i < n && text[i] != QLatin1Char(';')) {
                throw malformed(u"text after a braced value"_s, i);
            }
        } else {
            const qsizetype valueStart = i;
            while (i < n && text[i] != QLatin1Char(';')) {
                ++i;
            }
            entry.value = text.mid(valueStart, i - valueStart);
        }
        result.m_entries.append(entry);
    }
    return result;
}

std::optional<QString> ConnectionText::value(const QString& key) const {
    for (const Entry& e : m_entries) {
        if (e.key.compare(key, Qt::CaseInsensitive) == 0) {
            return e.value;
        }
    }
    return std::nullopt;
}

QString ConnectionText::valueOr(const QString& key, const QString& fallback) const {
    return value(key).value_or(fallback);
}

void ConnectionText::set(const QString& key, const QString& value) {
    for (Entry& e : m_entries) {
        if (e.key.compare(key, Qt::CaseInsensitive) == 0) {
            e.value = value;
            return;
        }
    }
    m_entries.append({key, value});
}

void ConnectionText::remove(const QString& key) {
    m_entries.removeIf(
        [&](const Entry& e) { return e.key.compare(key, Qt::CaseInsensitive) == 0; });
}

QString ConnectionText::toString() const {
    QString text;
    for (const Entry& e : m_entries) {
        text += e.key + QLatin1Char('=') + quote(e.value) + QLatin1Char(';');
    }
    if (text.isEmpty()) {
        text = u";"_s;
    }
    return text;
}

} // namespace tavorin
