#include "textstatement/LineBuilder.h"

#include <algorithm>

namespace tavorin {

LineBuilder& LineBuilder::add(const QString& text) {
    m_text += text;
    return *this;
}

LineBuilder& LineBuilder::add(QStringView text) {
    m_text += text;
    return *this;
}

LineBuilder& LineBuilder::left(QStringView text, int width) {
    if (width <= 0) {
        return *this;
    }
    m_text += text.left(width);
    return blanks(width - static_cast<int>(std::min<qsizetype>(text.size(), width)));
}

LineBuilder::LineBuilder() {
    // A listing line is 120 characters: grown in place, never reallocated field by field.
    m_text.reserve(128);
}

LineBuilder& LineBuilder::blanks(int count) {
    return repeat(QLatin1Char(' '), count);
}

LineBuilder& LineBuilder::repeat(QChar c, int count) {
    if (count > 0) {
        m_text.resize(m_text.size() + count, c);
    }
    return *this;
}

LineBuilder& LineBuilder::right(const QString& figure, int width) {
    return right(QStringView(figure), width);
}

LineBuilder& LineBuilder::right(QStringView figure, int width) {
    if (figure.size() <= width) {
        blanks(width - static_cast<int>(figure.size()));
        m_text += figure;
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
        while (runEnd > 0 && m_text.at(runEnd - 1) != QLatin1Char(' ')) {
            --runEnd;
        }
        qsizetype runStart = runEnd;
        while (runStart > 0 && m_text.at(runStart - 1) == QLatin1Char(' ')) {
            --runStart;
        }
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

QString LineBuilder::finish(int width) {
    // LeftJustify, in the line's own buffer: the finished line is that buffer, not a copy.
    const int wide = std::max(width, m_keepUpTo);
    if (wide <= 0) {
        return QString();
    }
    if (m_text.size() > wide) {
        m_text.truncate(wide);
    } else if (m_text.size() < wide) {
        m_text.resize(wide, QLatin1Char(' '));
    }
    return m_text;
}

} // namespace tavorin
