#include "textstatement/LineBuilder.h"

#include "textstatement/TextPrimitives.h"

#include <algorithm>

namespace tavorin {

LineBuilder& LineBuilder::add(const QString& text) {
    m_text += text;
    return *this;
}

LineBuilder::LineBuilder() {
    // A listing line is 120 characters: grown in place, never reallocated field by field.
    m_text.reserve(128);
}

LineBuilder& LineBuilder::blanks(int count) {
    return repeat(QLatin1Char(' '), count);
}

LineBuilder& LineBuilder::repeat(QChar c, int count) {
    if (count > 0)
        m_text.resize(m_text.size() + count, c);
    return *this;
}

LineBuilder& LineBuilder::right(const QString& figure, int width) {
    if (figure.size() <= width) {
        m_text += RightJustify(figure, width);
        return *this;
    }
    // Take the missing room from the runs of blanks to the left, nearest first. Every run
    // keeps one blank, so the figure never runs into the field before it (a quantity of 1
    // before 1,234,567.89 must not read as 11,234,567.89); blanks at the start of the line
    // may all go.
    qsizetype excess = figure.size() - width;
    qsizetype pos = m_text.size();
    while (excess > 0 && pos > 0) {
        qsizetype runEnd = pos;
        while (runEnd > 0 && m_text.at(runEnd - 1) != QLatin1Char(' '))
            --runEnd;
        qsizetype runStart = runEnd;
        while (runStart > 0 && m_text.at(runStart - 1) == QLatin1Char(' '))
            --runStart;
        const qsizetype run = runEnd - runStart;
        const qsizetype spare = runStart == 0 ? run : run - 1;
        const qsizetype take = std::min(excess, std::max<qsizetype>(spare, 0));
        m_text.remove(runEnd - take, take);
        excess -= take;
        pos = runStart;
    }
    m_text += figure;
    m_keepUpTo = static_cast<int>(m_text.size());
    return *this;
}

QString LineBuilder::finish(int width) const {
    return LeftJustify(m_text, std::max(width, m_keepUpTo));
}

} // namespace tavorin
