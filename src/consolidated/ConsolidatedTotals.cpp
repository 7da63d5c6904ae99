/*
 * Gives a total its text name by enum position.
 */
#include "consolidated/ConsolidatedTotals.h"

namespace tavorin {

QString ConsolidatedTotals::name(ConsolidatedTotal total) {
    // Keep the enum's order: MISC has value 15 and reads names[15]. A missing entry would leave a
    // null pointer at the end.
    static const char* const names[count] = {
        "X1", "X2", "X3",   "X4", "X5", "X6", "X7", "X8", "X9", "Y1", "Y2", "Y3", "Y4",
        "Y5", "Y6", "MISC", "MD", "Z1", "Z2", "Z3", "Z4", "Z5", "Z6", "Z7", "Z8", "CP",
    };
    return QString::fromLatin1(names[index(total)]);
}

} // namespace tavorin
