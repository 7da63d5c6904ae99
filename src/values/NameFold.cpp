#include "values/NameFold.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace tavorin {

namespace {

// Each plain capital with the accented letters, both cases, that compare as it.
struct FoldedLetters {
    char plain;
    const char16_t* accented;
};

constexpr FoldedLetters foldedLetters[] = {
    {'A', u"ÁáÀàÂâÄäÃãÅå"}, {'C', u"Çç"},           {'E', u"ÉéÈèÊêËë"}, {'I', u"ÍíÌìÎîÏï"},
    {'N', u"Ññ"},           {'O', u"ÓóÒòÔôÖöÕõØø"}, {'U', u"ÚúÙùÛûÜü"}, {'Y', u"ÝýŸÿ"},
};

} // namespace

QString foldName(const QString& text) {
    QString folded;
    folded.reserve(text.size());
    for (const QChar c : text) {
        QChar out = c;
        for (const FoldedLetters& letters : foldedLetters) {
            if (QStringView(letters.accented).contains(c)) {
                out = QLatin1Char(letters.plain);
                break;
            }
        }
        // The letters A to Z only, as SQLite's upper() folds them: a capital the other
        // side would not fold is never made here.
        if (out >= QLatin1Char('a') && out <= QLatin1Char('z')) {
            out = QChar(out.unicode() - 'a' + 'A');
        }
        folded += out;
    }
    return folded;
}

QString nameFoldSql(const QString& expression, bool postgres) {
    if (!postgres) {
        // A REPLACE for each letter nests deeper than SQLite's parser takes: the embedded
        // data layer gives the procedures foldName itself.
        return u"tavorin_fold(%1)"_s.arg(expression);
    }
    QString from;
    QString to;
    for (const FoldedLetters& letters : foldedLetters) {
        const QString accented = QString::fromUtf16(letters.accented);
        from += accented;
        to += QString(accented.size(), QLatin1Char(letters.plain));
    }
    return u"upper(translate((%1), '%2', '%3'))"_s.arg(expression, from, to);
}

} // namespace tavorin
