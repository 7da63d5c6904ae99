#include "data/ConnectionText.h"

#include "values/ComponentError.h"

namespace tavorin::data {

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
    return ComponentError(ComponentError::Application,
                          QStringLiteral("The connection text is malformed at character %1: %2.")
                              .arg(position + 1)
                              .arg(why));
}

} // namespace

QString ConnectionText::quote(const QString& value) {
    if (!needsBraces(value)) {
        return value;
    }
    QString doubled = value;
    doubled.replace(QLatin1Char('}'), QStringLiteral("}}"));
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
            throw malformed(QStringLiteral("a key without \"=\""), keyStart);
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
                throw malformed(QStringLiteral("a \"{\" without its \"}\""), open);
            }
            while (i < n && text[i] == QLatin1Char(' ')) {
                ++i;
            }
            if (i < n && text[i] != QLatin1Char(';')) {
                throw malformed(QStringLiteral("text after a braced value"), i);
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
        text = QStringLiteral(";");
    }
    return text;
}

} // namespace tavorin::data
