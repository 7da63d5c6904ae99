// Formats a million amounts with the display mask of every amount column, against
// snprintf with the grouping done by hand: the floor of writing the same texts in C.
#include "values/Values.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// "%.2f" then thousands separators inserted by hand.
size_t groupedByHand(double value, char* out) {
    // The largest amount drawn here, just under five million, is 12 characters once grouped
    // (5,000,000.00), so this array and the caller's 80-byte buffer have ample room.
    char plain[64];
    const int n = std::snprintf(plain, sizeof plain, "%.2f", value);
    const char* digits = plain;
    size_t o = 0;
    if (*digits == '-') {
        out[o++] = '-';
        ++digits;
    }
    // strchr finds the point because the value is finite and the program stays in the C locale it
    // starts in; a decimal comma would give a null pointer here.
    const char* point = std::strchr(digits, '.');
    const int integerDigits = static_cast<int>(point - digits);
    for (int i = 0; i < integerDigits; ++i) {
        // A comma goes in when the digits still to come are a multiple of three: for 1234567.89
        // that is before i = 1 (six left) and i = 4 (three left), giving 1,234,567.89. The test i
        // > 0 keeps 123456.00 from starting with a comma.
        if (i > 0 && (integerDigits - i) % 3 == 0) {
            out[o++] = ',';
        }
        out[o++] = digits[i];
    }
    // Both lengths count from plain, so a minus sign cancels out: -1234.50 has n = 8 and its point
    // at 5, leaving 3. The copy takes one byte more for the terminating zero.
    const size_t rest = static_cast<size_t>(n) - static_cast<size_t>(point - plain);
    std::memcpy(out + o, point, rest + 1);
    return o + rest;
}

} // namespace

int main() {
    const int count = 1'000'000;
    // The fixed seed gives the same amounts on every run.
    std::mt19937_64 random(42);
    std::uniform_real_distribution<double> amounts(-50'000.0, 5'000'000.0);
    std::vector<double> values(count);
    for (double& v : values) {
        v = amounts(random);
    }
    const QString mask = u"#,###,##0.00"_s;

    // Summing the lengths and printing them keeps the formatting from being optimised away.
    size_t ourChars = 0;
    auto start = std::chrono::steady_clock::now();
    for (double v : values) {
        ourChars += static_cast<size_t>(tavorin::formatWithMask(v, mask).size());
    }
    const double ours = millisecondsSince(start);

    size_t peerChars = 0;
    char buffer[80];
    start = std::chrono::steady_clock::now();
    for (double v : values) {
        peerChars += groupedByHand(v, buffer);
    }
    const double peer = millisecondsSince(start);

    std::fprintf(stderr, "formatted %zu / %zu characters\n", ourChars, peerChars);
    std::printf("{\"benchmark\": \"Format #,###,##0.00 x 1M amounts\", \"ours\": %.2f, "
                "\"peer\": %.2f, \"unit\": \"ms\", \"peer_name\": \"snprintf %%.2f + grouping by "
                "hand\", \"target\": \"ratio <= 3\", \"max_ratio\": 3}\n",
                ours, peer);
    return 0;
}
