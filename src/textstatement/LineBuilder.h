#pragma once

#include <QString>
#include <QStringView>

namespace tavorin {

// Builds one fixed-width statement line field by field. Amount and count fields are
// right-aligned to their column's right edge; a figure wider than its column keeps every
// digit and takes the room from the blanks to its left, so the right edge and the line
// width stay. A bill must never print a figure with its last digits cut off.
class LineBuilder {
public:
    LineBuilder();
    LineBuilder& add(const QString& text);
    LineBuilder& add(QStringView text);
    // The text made exactly width wide (LeftJustify), written in place.
    LineBuilder& left(QStringView text, int width);
    LineBuilder& blanks(int count);
    LineBuilder& repeat(QChar c, int count);
    // The text right-aligned in width characters (RightJustify when it fits).
    LineBuilder& right(const QString& figure, int width);
    LineBuilder& right(QStringView figure, int width);
    // The line made exactly width wide (LeftJustify), except that a figure kept whole is
    // never cut: when no blanks were left to take, the line grows instead.
    QString finish(int width);
    const QString& text() const { return m_text; }

private:
    QString m_text;
    int m_keepUpTo = 0;
};

} // namespace tavorin
