// The column store's finding of a value met before: by kind and bytes, the row before's value
// first, and never a value for another's.

#include "data/RepeatedValues.h"

#include <QByteArray>
#include <QString>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace tavorin;

namespace {

using Kind = RepeatedValues::Kind;

// A column read cell by cell: each new value gets the next index, and what it was is kept by
// index, so a test can ask which value a cell was given.
class Column {
public:
    quint32 read(Kind kind, const std::string& bytes) {
        return m_repeated.indexOf(kind, bytes.data(), int(bytes.size()), [&] {
            m_made.emplace_back(kind, bytes);
            return quint32(m_made.size());
        });
    }
    quint32 integer(qint64 v) { return read(Kind::Integer, bytesOf(v)); }
    quint32 real(double v) { return read(Kind::Real, bytesOf(v)); }
    quint32 text(const std::string& t) { return read(Kind::Text, t); }

    // The value an index was made for.
    std::pair<Kind, std::string> made(quint32 index) const { return m_made.at(index - 1); }
    std::size_t madeCount() const { return m_made.size(); }
    const RepeatedValues& repeated() const { return m_repeated; }

    template <typename T> static std::string bytesOf(T v) {
        std::string bytes(sizeof v, '\0');
        std::memcpy(bytes.data(), &v, sizeof v);
        return bytes;
    }

private:
    RepeatedValues m_repeated;
    std::vector<std::pair<Kind, std::string>> m_made;
};

// Each cell of a column, in order, and whether it must be a value made before (the index of
// the earlier cell that made it) or a new one (-1).
TEST(RepeatedValues, EachCellIsGivenItsOwnValueAndARepeatTheFirstOnesIndex) {
    const std::string nul("A\0B", 3);
    const std::string nulOther("A\0C", 3);
    const std::string longText(RepeatedValues::kLongest + 1, 'x');
    const std::string longest(RepeatedValues::kLongest, 'y');
    struct Cell {
        Kind kind;
        std::string bytes;
        int sameAs; // the earlier cell whose value this one is, or -1 for a new value
    };
    const std::vector<Cell> cells = {
        /* 0 */ {Kind::Text, "A", -1},
        /* 1 */ {Kind::Text, "A", 0}, // a run
        /* 2 */ {Kind::Text, "B", -1},
        /* 3 */ {Kind::Text, "A", 0},   // a repeat after a different text
        /* 4 */ {Kind::Text, "", -1},   // the empty text is a value of its own
        /* 5 */ {Kind::Text, "", 4},    // and repeats
        /* 6 */ {Kind::Text, "AB", -1}, // the row before's is a prefix of it
        /* 7 */ {Kind::Text, "A", 0},   // and it one of the row before's
        /* 8 */ {Kind::Text, nul, -1},  // a NUL inside the text counts
        /* 9 */ {Kind::Text, nulOther, -1},
        /* 10 */ {Kind::Text, "A", 0},
        /* 11 */ {Kind::Text, nul, 8},
        /* 12 */ {Kind::Integer, Column::bytesOf(qint64(5)), -1},
        /* 13 */ {Kind::Text, "5", -1}, // the same value in another kind is another value
        /* 14 */ {Kind::Real, Column::bytesOf(5.0), -1},
        /* 15 */ {Kind::Integer, Column::bytesOf(qint64(5)), 12},
        // Eight bytes of text that are the bytes of an integer are still a text.
        /* 16 */ {Kind::Text, Column::bytesOf(qint64(5)), -1},
        /* 17 */ {Kind::Integer, Column::bytesOf(qint64(5)), 12},
        /* 18 */ {Kind::Real, Column::bytesOf(0.0), -1},
        /* 19 */ {Kind::Real, Column::bytesOf(-0.0), -1}, // they print apart
        /* 20 */ {Kind::Real, Column::bytesOf(0.0), 18},
        /* 21 */ {Kind::Text, longest, -1}, // the longest text that is kept
        /* 22 */ {Kind::Text, "B", 2},
        /* 23 */ {Kind::Text, longest, 21},
        /* 24 */ {Kind::Text, longText, -1}, // a longer one is never looked up
        /* 25 */ {Kind::Text, "B", 2},
        /* 26 */ {Kind::Text, longText, -1},
        /* 27 */ {Kind::Text, "\xc3\x84\xc3\x96", -1},
        /* 28 */ {Kind::Text, "\xc3\x84\xc3\x97", -1},
        /* 29 */ {Kind::Text, "\xc3\x84\xc3\x96", 27},
    };
    Column column;
    std::vector<quint32> indices;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        SCOPED_TRACE(i);
        const Cell& cell = cells[i];
        const std::size_t before = column.madeCount();
        const quint32 index = column.read(cell.kind, cell.bytes);
        indices.push_back(index);
        ASSERT_NE(index, 0u) << "0 is the null's";
        EXPECT_EQ(column.made(index), std::make_pair(cell.kind, cell.bytes));
        if (cell.sameAs >= 0) {
            EXPECT_EQ(index, indices[std::size_t(cell.sameAs)]);
            EXPECT_EQ(column.madeCount(), before) << "a repeat makes no value";
        } else {
            EXPECT_EQ(column.madeCount(), before + 1);
        }
    }
}

// A column of many distinct values that keep coming back: every value is found again however
// full the table has grown, and only the values past the most a column keeps are made twice.
TEST(RepeatedValues, ManyDistinctValuesAreFoundAgainUpToTheMostKept) {
    Column column;
    const int distinct = int(RepeatedValues::kMost) + 100;
    std::vector<quint32> first(std::size_t(distinct), 0);
    // Each value is met, then met again after a few others, so that the column is still
    // looked up (most look-ups find their value) when it passes the most it keeps.
    for (int round = 0; round < 3; ++round) {
        for (int v = 0; v < distinct; ++v) {
            SCOPED_TRACE(v);
            for (const int again : {v, v - 3}) {
                if (again < 0) {
                    continue;
                }
                const std::string text = "CODE" + std::to_string(again);
                const quint32 index = column.text(text);
                ASSERT_EQ(column.made(index).second, text);
                if (first[std::size_t(again)] == 0) {
                    first[std::size_t(again)] = index;
                } else if (again < RepeatedValues::kMost) {
                    EXPECT_EQ(index, first[std::size_t(again)]);
                } else {
                    EXPECT_NE(index, first[std::size_t(again)]) << "past the most kept";
                }
            }
        }
    }
    EXPECT_TRUE(column.repeated().lookingUp());
    EXPECT_EQ(column.repeated().keptCount(), RepeatedValues::kMost);
}

// A column whose values do not repeat (a reference number a row) stops being looked up after
// a stretch of rows, and each cell is still its own value; a run still shares its value.
TEST(RepeatedValues, AColumnThatDoesNotRepeatIsGivenUpOnAndStillReadsRight) {
    Column column;
    for (int i = 0; i < RepeatedValues::kStretch; ++i) {
        column.integer(1000 + i);
    }
    EXPECT_FALSE(column.repeated().lookingUp());
    EXPECT_EQ(column.repeated().keptCount(), 0);
    const quint32 a = column.integer(7);
    EXPECT_EQ(column.integer(7), a) << "a run needs no look-up";
    const quint32 b = column.integer(8);
    EXPECT_NE(b, a);
    const quint32 again = column.integer(7);
    EXPECT_NE(again, a) << "no longer looked up: made afresh";
    EXPECT_EQ(column.made(again), column.made(a));
    EXPECT_EQ(column.made(b).second, Column::bytesOf(qint64(8)));
}

// A column whose values repeat often enough is kept looked up, stretch after stretch.
TEST(RepeatedValues, AColumnThatRepeatsIsKeptLookedUp) {
    Column column;
    for (int i = 0; i < 20 * RepeatedValues::kStretch; ++i) {
        column.text("ITEM" + std::to_string(i % 101));
    }
    EXPECT_TRUE(column.repeated().lookingUp());
    EXPECT_EQ(column.madeCount(), 101u);
}

} // namespace
