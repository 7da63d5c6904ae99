#include "textstatement/LineBuilder.h"

#include <algorithm>
#include <iterator>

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

namespace {

// The amount of a cent count as groupedAmountText writes it, written from the right into its
// own buffer: two decimals, the point, the whole part grouped by threes (at least "0"), the
// sign of a nonzero amount. 19 digits, 6 commas, the sign and the point at most.
class CentsFigure {
public:
    explicit CentsFigure(qint64 cents) {
        // The magnitude without negating the count: the most negative one has no positive
        // twin.
        const bool negative = cents < 0;
        auto digit = [negative](qint64 value) {
            return char16_t(u'0' + (negative ? -(value % 10) : value % 10));
        };
        qint64 rest = cents;
        m_figure[--m_start] = digit(rest);
        rest /= 10;
        m_figure[--m_start] = digit(rest);
        rest /= 10;
        m_figure[--m_start] = u'.';
        int grouped = 0;
        do {
            if (grouped == 3) {
                m_figure[--m_start] = u',';
                grouped = 0;
            }
            m_figure[--m_start] = digit(rest);
            rest /= 10;
            ++grouped;
        } while (rest != 0);
        if (negative) {
            m_figure[--m_start] = u'-';
        }
    }
    QStringView text() const {
        return QStringView(m_figure + m_start, qsizetype(std::size(m_figure)) - m_start);
    }

private:
    char16_t m_figure[32];
    int m_start = int(std::size(m_figure));
};

} // namespace

FixedLine::FixedLine(int width) : m_line(std::max(width, 0), QLatin1Char(' ')) {}

void FixedLine::left(int at, QStringView text, int width) {
    const qsizetype room = std::min<qsizetype>(width, m_line.size() - at);
    if (at < 0 || room <= 0) {
        return;
    }
    std::copy_n(text.data(), std::min(text.size(), room), m_line.data() + at);
}

bool FixedLine::right(int at, QStringView text, int width) {
    if (text.size() > width || at < 0 || at + width > m_line.size()) {
        return false;
    }
    std::copy_n(text.data(), text.size(), m_line.data() + at + width - text.size());
    return true;
}

void FixedLine::last(int at, QStringView figure, int width) {
    const qsizetype lineWidth = m_line.size();
    at = std::clamp<int>(at, 0, int(lineWidth));
    // The line so far is its first `at` characters; room is taken from their runs of blanks
    // as LineBuilder::right takes it, nearest first, each run keeping one blank unless it
    // starts the line.
    QChar* d = m_line.data();
    qsizetype end = at;
    qsizetype excess = figure.size() - width;
    qsizetype pos = at;
    while (excess > 0 && pos > 0) {
        qsizetype runEnd = pos;
        while (runEnd > 0 && d[runEnd - 1] != QLatin1Char(' ')) {
            --runEnd;
        }
        qsizetype runStart = runEnd;
        while (runStart > 0 && d[runStart - 1] == QLatin1Char(' ')) {
            --runStart;
        }
        const qsizetype run = runEnd - runStart;
        const qsizetype spare = runStart == 0 ? run : run - 1;
        const qsizetype take = std::min(excess, std::max<qsizetype>(spare, 0));
        std::copy(d + runEnd, d + end, d + runEnd - take);
        end -= take;
        excess -= take;
        pos = runStart;
    }
    if (excess < 0) {
        // A figure narrower than its column: blanks before it, as in any right field.
        end -= excess;
    }
    const qsizetype size = end + figure.size();
    if (size > lineWidth) {
        m_line.resize(size);
        d = m_line.data();
    }
    std::fill(d + std::min<qsizetype>(end, at), d + end, QLatin1Char(' '));
    std::copy_n(figure.data(), figure.size(), d + end);
    std::fill(d + size, d + m_line.size(), QLatin1Char(' '));
}

void FixedLine::lastCents(int at, qint64 cents, int width) {
    CentsFigure figure(cents);
    last(at, figure.text(), width);
}

QString groupedCentsText(qint64 cents) {
    return CentsFigure(cents).text().toString();
}

} // namespace tavorin
