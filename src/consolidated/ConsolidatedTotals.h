#pragma once

#include <QString>
#include <array>

namespace tavorin {

// The 26 totals of the consolidated statement, each named after the first revenue code
// that feeds it; MISC takes what no code claims.
enum class ConsolidatedTotal {
    X1,
    X2,
    X3,
    X4,
    X5,
    X6,
    X7,
    X8,
    X9,
    Y1,
    Y2,
    Y3,
    Y4,
    Y5,
    Y6,
    MISC,
    MD,
    Z1,
    Z2,
    Z3,
    Z4,
    Z5,
    Z6,
    Z7,
    Z8,
    CP,
};

class ConsolidatedTotals {
public:
    static constexpr int count = static_cast<int>(ConsolidatedTotal::CP) + 1;

    double& operator[](ConsolidatedTotal total) { return m_values[index(total)]; }
    double operator[](ConsolidatedTotal total) const { return m_values[index(total)]; }
    void add(ConsolidatedTotal total, double amount) { m_values[index(total)] += amount; }

    static QString name(ConsolidatedTotal total);

private:
    static std::size_t index(ConsolidatedTotal total) { return static_cast<std::size_t>(total); }
    std::array<double, count> m_values{};
};

} // namespace tavorin
