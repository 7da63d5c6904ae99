/*
 * Maintains the hash table behind indexOf: adds newly met values, enlarges the table, and drops it
 * for a column that repeats too little. Slots name their key bytes by offset, so m_bytes may move
 * as it grows.
 */
#include "data/RepeatedValues.h"

namespace tavorin {

void RepeatedValues::remember(Kind kind, const char* bytes, int size, quint32 hash, quint32 index) {
    if (m_kept >= kMost) {
        return;
    }
    // Counts the value about to go in: the 33rd gives 66 against 64 slots and grows first. The
    // empty slots end every probe loop.
    if (qsizetype(m_slots.size()) < 2 * (m_kept + 1)) {
        grow();
    }
    Slot slot;
    slot.hash = hash;
    slot.index = index;
    slot.offset = quint32(m_bytes.size());
    slot.size = quint8(size);
    slot.kind = kind;
    m_bytes.insert(m_bytes.end(), bytes, bytes + size);
    const std::size_t mask = m_slots.size() - 1;
    std::size_t at = hash & mask;
    while (m_slots[at].index != 0) {
        at = (at + 1) & mask;
    }
    m_slots[at] = slot;
    ++m_kept;
}

void RepeatedValues::grow() {
    std::vector<Slot> old;
    old.swap(m_slots);
    // Doubling from 64 keeps the size a power of two, as the mask requires.
    m_slots.assign(old.empty() ? 64 : old.size() * 2, Slot());
    const std::size_t mask = m_slots.size() - 1;
    for (const Slot& slot : old) {
        if (slot.index == 0) {
            continue;
        }
        std::size_t at = slot.hash & mask;
        while (m_slots[at].index != 0) {
            at = (at + 1) & mask;
        }
        m_slots[at] = slot;
    }
}

void RepeatedValues::judgeStretch() {
    // A full table finds what it holds, but a column past it keeps meeting new values: both
    // are judged by what the stretch found.
    if (m_found * kFewest < m_looked) {
        // After 512 look-ups, 63 finds (504) end the looking up; 64 (512) keep it.
        m_lookingUp = false;
        std::vector<Slot>().swap(m_slots);
        std::vector<char>().swap(m_bytes);
        m_kept = 0;
    }
    m_looked = 0;
    m_found = 0;
}

} // namespace tavorin
