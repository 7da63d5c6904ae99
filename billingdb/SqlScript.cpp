/*
 * Cuts a script into statements in one pass from left to right. Quoted texts, comments and
 * dollar-quoted bodies are each copied whole into the current statement, so a semicolon is seen as
 * an end just outside them: a; b 'x;y' gives a and b 'x;y'. An unclosed one runs to the end of the
 * script.
 */
#include "SqlScript.h"

using namespace Qt::StringLiterals;

namespace tavorin {

QStringList splitSqlStatements(const QString& script) {
    QStringList statements;
    QString current;
    const qsizetype n = script.size();
    qsizetype i = 0;
    auto flush = [&] {
        const QString s = current.trimmed();
        if (!s.isEmpty()) {
            statements.append(s);
        }
        current.clear();
    };
    while (i < n) {
        const QChar c = script.at(i);
        if (c == u'\'' || c == u'"') {
            // A doubled quote inside a quoted text is part of it.
            qsizetype j = i + 1;
            while (j < n) {
                if (script.at(j) == c) {
                    if (j + 1 < n && script.at(j + 1) == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            current += script.mid(i, j - i + 1);
            i = j + 1;
        } else if (c == u'-' && i + 1 < n && script.at(i + 1) == u'-') {
            // The newline is left for the next round to copy; without it the comment would swallow
            // the line that follows.
            qsizetype j = script.indexOf(u'\n', i);
            if (j < 0) {
                j = n;
            }
            current += script.mid(i, j - i);
            i = j;
        } else if (c == u'/' && i + 1 < n && script.at(i + 1) == u'*') {
            qsizetype j = script.indexOf(u"*/"_s, i + 2);
            j = j < 0 ? n : j + 2;
            current += script.mid(i, j - i);
            i = j;
        } else if (c == u'$') {
            // $tag$ ... $tag$ (the tag may be empty)
            qsizetype j = i + 1;
            while (j < n && (script.at(j).isLetterOrNumber() || script.at(j) == u'_')) {
                ++j;
            }
            // A digit after the dollar means a parameter such as $1, not a tag. The closing tag
            // must match in full, so $$ inside a $body$ text does not end it.
            if (j < n && script.at(j) == u'$' && !(j > i + 1 && script.at(i + 1).isDigit())) {
                const QString tag = script.mid(i, j - i + 1);
                qsizetype end = script.indexOf(tag, j + 1);
                end = end < 0 ? n : end + tag.size();
                current += script.mid(i, end - i);
                i = end;
            } else {
                current += c;
                ++i;
            }
        } else if (c == u';') {
            flush();
            ++i;
        } else {
            current += c;
            ++i;
        }
    }
    flush();
    return statements;
}

} // namespace tavorin
