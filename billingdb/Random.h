#pragma once

#include <QtGlobal>
#include <cstdint>

namespace tavorin {

// A small deterministic generator (SplitMix64): the same seed gives the same hospital on
// every machine and library version, which std::rand and the standard distributions do not
// promise.
class Random {
public:
    explicit Random(quint64 seed) : m_state(seed * 0x9E3779B97F4A7C15ull + 0x1234567ull) {}

    quint64 next() {
        quint64 z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    // A whole number from low to high, both included.
    int between(int low, int high) {
        if (high <= low) {
            return low;
        }
        const quint64 span = quint64(qint64(high) - qint64(low) + 1);
        return int(qint64(low) + qint64(next() % span));
    }

    // True with the given probability (0 to 1).
    bool chance(double probability) {
        return double(next() >> 11) * (1.0 / 9007199254740992.0) < probability;
    }

    template <typename C> const auto& pick(const C& items) {
        return items[between(0, int(std::size(items)) - 1)];
    }

private:
    quint64 m_state;
};

} // namespace tavorin
