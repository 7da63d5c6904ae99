#pragma once

#include <QString>
#include <QStringView>
#include <QtGlobal>
#include <utility>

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

// A line whose fields sit at fixed columns, written in place into one buffer made blank and
// as wide as the line once. A field before the last that does not fit its column is not
// written and is reported, so that the caller can build that line with LineBuilder; the last
// field follows LineBuilder's rule for a figure wider than its column.
class FixedLine {
public:
    explicit FixedLine(int width);
    // The text from column `at` (from 0), cut to width: LineBuilder::left's field.
    void left(int at, QStringView text, int width);
    // The text ending at column at + width - 1; false, and nothing written, when it is wider.
    bool right(int at, QStringView text, int width);
    // The line's last field, right-aligned in width from column at, with nothing written after
    // it: what LineBuilder::right and finish make of it after the same fields, a figure wider
    // than its column taking room from the blanks to its left and the line growing only when
    // there are too few.
    void last(int at, QStringView figure, int width);
    // last() of groupedCentsText(cents), written without a text of its own.
    void lastCents(int at, qint64 cents, int width);
    // The line; the writer is empty afterwards.
    QString take() { return std::move(m_line); }

private:
    QString m_line;
};

// The amount of a cent count as groupedAmountText writes it: "-1,234.50", "0.05", "0.00".
QString groupedCentsText(qint64 cents);

} // namespace tavorin
