#pragma once

#include <QtGlobal>
#include <cstring>
#include <vector>

namespace tavorin {

// The distinct values of one result column, found again by their kind and bytes: a long
// result repeats its codes, names, dates and prices row after row, and each repeat then
// names the index its first one was given. The row before's value is tried first, since a
// column sorted or grouped by its value repeats it in runs, and a run costs no hash. Only
// short values are kept (a long text is seldom a repeat), and only so many; a column whose
// values do not repeat (a reference number) is given up on once a stretch of rows shows it,
// so that it costs no lookup a row.
//
// Index 0 is never given out: the caller keeps it for the null.
class RepeatedValues {
public:
    // A value's kind is part of its key: the integer 5 and the text "5" are two values.
    enum class Kind : quint8 { Integer = 1, Real, Text };
    static constexpr int kLongest = 64;

    // The index of the value of this kind and bytes; a value not met before (or one not
    // looked up: too long, or the column given up on) gets the index make() returns, which
    // must be new and not 0.
    template <typename Make>
    quint32 indexOf(Kind kind, const char* bytes, int size, const Make& make) {
        if (size > kLongest) {
            return make();
        }
        if (m_lastIndex != 0 && kind == m_lastKind && size == m_lastSize &&
            std::memcmp(bytes, m_lastBytes, std::size_t(size)) == 0) {
            return m_lastIndex;
        }
        quint32 index = 0;
        if (m_lookingUp) {
            const quint32 hash = hashOf(kind, bytes, size);
            index = find(kind, bytes, size, hash);
            if (index == 0) {
                index = make();
                remember(kind, bytes, size, hash, index);
            } else {
                ++m_found;
            }
            if (++m_looked == kStretch) {
                judgeStretch();
            }
        } else {
            index = make();
        }
        m_lastKind = kind;
        m_lastSize = size;
        std::memcpy(m_lastBytes, bytes, std::size_t(size));
        m_lastIndex = index;
        return index;
    }

    // The number of values kept for looking up, and whether the column is still looked up:
    // for the tests of when a column is given up on.
    qsizetype keptCount() const { return m_kept; }
    bool lookingUp() const { return m_lookingUp; }

    // The most values a column keeps, and the rows of the stretch after which a column whose
    // values were found again in fewer than one look-up of kStretch / kFewest is given up on.
    static constexpr qsizetype kMost = 4096;
    static constexpr int kStretch = 512;
    static constexpr int kFewest = 8;

private:
    struct Slot {
        quint32 hash = 0;
        quint32 index = 0; // 0: an empty slot
        quint32 offset = 0;
        quint8 size = 0;
        Kind kind = Kind::Integer;
    };

    static quint32 hashOf(Kind kind, const char* bytes, int size) {
        // A multiply-and-shift mix eight bytes at a time: the keys are short and come from
        // the database, not from anyone who could choose them to collide.
        quint64 h = (quint64(size) << 8 | quint64(kind)) * 0x9E3779B97F4A7C15ULL;
        while (size >= 8) {
            quint64 k = 0;
            std::memcpy(&k, bytes, 8);
            h = (h ^ k) * 0xBF58476D1CE4E5B9ULL;
            h ^= h >> 31;
            bytes += 8;
            size -= 8;
        }
        if (size > 0) {
            quint64 k = 0;
            std::memcpy(&k, bytes, std::size_t(size));
            h = (h ^ k) * 0x94D049BB133111EBULL;
        }
        h ^= h >> 29;
        h *= 0xBF58476D1CE4E5B9ULL;
        return quint32(h >> 32);
    }

    quint32 find(Kind kind, const char* bytes, int size, quint32 hash) const {
        if (m_slots.empty()) {
            return 0;
        }
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
            const Slot& slot = m_slots[at];
            if (slot.index == 0) {
                return 0;
            }
            if (slot.hash == hash && slot.kind == kind && slot.size == size &&
                std::memcmp(m_bytes.data() + slot.offset, bytes, std::size_t(size)) == 0) {
                return slot.index;
            }
        }
    }

    void remember(Kind kind, const char* bytes, int size, quint32 hash, quint32 index);
    void judgeStretch();
    void grow();

    // Open addressing, at most half full; the keys' bytes one after another in m_bytes.
    std::vector<Slot> m_slots;
    std::vector<char> m_bytes;
    qsizetype m_kept = 0;
    bool m_lookingUp = true;
    int m_looked = 0; // look-ups of the current stretch
    int m_found = 0;  // of them, the values found again
    // The value the last cell read, by its key, and its index; 0 before the first.
    Kind m_lastKind = Kind::Integer;
    int m_lastSize = 0;
    quint32 m_lastIndex = 0;
    char m_lastBytes[kLongest] = {};
};

} // namespace tavorin
