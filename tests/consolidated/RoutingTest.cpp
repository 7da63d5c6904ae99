/*
 * Checks to which total a transaction row of the consolidated statement is added, and which values
 * count as an amount. Each routing case holds the raw column values of one row; transaction()
 * feeds them through the same column reader interface a query would use, and the routed total is
 * compared with the expected one. The cases follow the order of the routing rules, because an
 * earlier rule hides the later ones. The values are QVariants on purpose, since the outcome can
 * depend on whether a column holds a null, an empty text, a number or a Boolean.
 */
#include "consolidated/ConsolidatedAggregation.h"
#include "values/ComponentError.h"

#include <QMap>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using namespace tavorin;
using T = ConsolidatedTotal;

namespace {

// One transaction row as the search procedure returns it. Columns left unset are nulls.
struct RoutingCase {
    // Printed with a failure, so it should say what sets the case apart from its neighbours.
    const char* what;
    QVariant revenue;
    // The same item can count under one code and not under another: S1 gives Z1 with the code SS,
    // but with an unlisted code only SS1 to SS4 are shown to count, and S1 ends in MISC.
    QVariant item;
    // Compared as text once the blanks are trimmed: " 110 " matches 110 and the number 114 matches
    // "114", but "0114" does not.
    QVariant location;
    QVariant hemorequest;
    // Looked at for unlisted codes, after the item and before Lgrp: with "p" here and "D" in Lgrp
    // the row goes to MD, not Z6.
    QVariant drCr;
    // For the code CP an empty text differs from a null and from a single blank: just the empty
    // text gives T::CP, the other two give Z5.
    QVariant lgrp;
    // No value means that the row is added to no total at all, which is not the same as MISC. SS
    // with an item outside its list ends this way, even when DrCr and Lgrp would have matched for
    // an unlisted code.
    std::optional<T> expected;
};

// Turns a case into the value the router takes, going through ConsolidatedTransaction::read so
// that its handling of nulls, types and blanks is covered too.
ConsolidatedTransaction transaction(const RoutingCase& c) {
    const QMap<QString, QVariant> columns{
        {u"RevenueID"_s, c.revenue},       {u"ItemID"_s, c.item}, {u"LocationID"_s, c.location},
        {u"hemorequest"_s, c.hemorequest}, {u"DrCr"_s, c.drCr},   {u"Lgrp"_s, c.lgrp},
    };
    // The lambda refers to the local map, so it must not be kept beyond this call.
    return ConsolidatedTransaction::read([&](const QString& name) {
        // A column asked for under another name would otherwise come back as a null and could
        // still route to a plausible total. EXPECT is used because ASSERT cannot return from a
        // function that gives a value.
        EXPECT_TRUE(columns.contains(name)) << "unexpected column " << name.toStdString();
        return columns.value(name);
    });
}

// Defined above routingCases because objects at namespace scope are initialised in the order of
// their definitions within a file, and the table copies this one.
const QVariant null;
// s("") is an empty text and not a null, a difference that the Lgrp cases rely on.
QVariant s(const char* text) {
    return QString::fromUtf8(text);
}

// The code is trimmed and its case ignored, so " or " counts as OR, but a blank inside, as in "P
// H", makes it an unlisted code. When a rule is added or moved, a case is needed for the rows that
// both the old and the new rule would match, as with NS at 22: hemorequest 1 gives X7, although
// the location alone would give MISC.
const RoutingCase routingCases[] = {
    // line 1
    {"X1", s("X1"), null, null, 0, null, null, T::X1},
    {"room and board", s("RA"), s("RB1"), s("5"), 0, s("D"), s(""), T::X1},
    // line 2 and its locations
    {"pharmacy at 114", s("PH"), null, s("114"), 0, null, null, T::MISC},
    {"pharmacy at 0114 is no 114", s("PH"), null, s("0114"), 0, null, null, T::X2},
    {"PC at 93", s("PC"), null, s("93"), 0, null, null, T::X8},
    {"X2 at 109", s("X2"), null, s("109"), 0, null, null, T::X8},
    {"PH at 110 with blanks", s("PH"), null, s(" 110 "), 0, null, null, T::X8},
    {"PH at 113", s("PH"), null, s("113"), 0, null, null, T::Y5},
    {"PH at 103", s("PH"), null, s("103"), 0, null, null, T::X4},
    {"PH elsewhere", s("PH"), null, s("7"), 0, null, null, T::X2},
    {"PH at a numeric location 114", s("PH"), null, 114, 0, null, null, T::MISC},
    // line 3: the hemodialysis flag first, then the locations
    {"NS with hemorequest 1 at 22", s("NS"), null, s("22"), 1, null, null, T::X7},
    {"NS with hemorequest 1.0", s("NS"), null, s("5"), 1.0, null, null, T::X7},
    {"NS with a Boolean true is no request", s("NS"), null, s("22"), true, null, null, T::MISC},
    {"NS with a null request", s("NS"), null, s("5"), null, null, null, T::X3},
    {"NS with hemorequest 2", s("NS"), null, s("5"), 2, null, null, T::X3},
    {"CS at 22", s("CS"), null, s("22"), 0, null, null, T::MISC},
    {"CC at 100", s("CC"), null, s("100"), 0, null, null, T::X4},
    {"X3 at 30", s("X3"), null, s("30"), 0, null, null, T::X8},
    {"NS at 26", s("NS"), null, s("26"), 0, null, null, T::X8},
    {"NS at 43", s("NS"), null, s("43"), 0, null, null, T::X8},
    {"CS at 41", s("CS"), null, s("41"), 0, null, null, T::X7},
    {"CS at 31", s("CS"), null, s("31"), 0, null, null, T::Y5},
    {"CS at 36", s("CS"), null, s("36"), 0, null, null, T::X4},
    {"CS elsewhere", s("CS"), null, s("114"), 0, null, null, T::X3},
    // lines 4 to 15
    {"OR in lower case with blanks", s(" or "), null, s("22"), 1, null, null, T::X4},
    {"OS", s("OS"), null, null, 0, null, null, T::X4},
    {"RM", s("RM"), null, null, 0, null, null, T::X4},
    {"X4", s("X4"), null, null, 0, null, null, T::X4},
    {"X5", s("X5"), null, null, 0, null, null, T::X5},
    {"X6", s("X6"), null, null, 0, null, null, T::X6},
    {"DI", s("DI"), null, null, 0, null, null, T::X7},
    {"KS", s("KS"), null, null, 0, null, null, T::X7},
    {"X7", s("X7"), null, null, 0, null, null, T::X7},
    {"XR", s("XR"), null, null, 0, null, null, T::X8},
    {"US", s("US"), null, null, 0, null, null, T::X8},
    {"CT", s("CT"), null, null, 0, null, null, T::X8},
    {"NU", s("NU"), null, null, 0, null, null, T::X9},
    {"LB", s("LB"), null, null, 0, null, null, T::Y1},
    {"PT", s("PT"), null, null, 0, null, null, T::Y2},
    {"NE", s("NE"), null, null, 0, null, null, T::Y3},
    {"EL", s("EL"), null, null, 0, null, null, T::Y4},
    {"HS", s("HS"), null, null, 0, null, null, T::Y4},
    {"PA", s("PA"), null, null, 0, null, null, T::Y5},
    {"PN", s("PN"), null, null, 0, null, null, T::Y6},
    {"Y6", s("Y6"), null, null, 0, null, null, T::Y6},
    // line 16: only the twelve items count
    {"SS item SS1", s("SS"), s("SS1"), null, 0, null, null, T::Z1},
    {"SS item S5", s("SS"), s("S5"), null, 0, null, null, T::Z1},
    {"SS item s1 lower case", s("SS"), s(" s1"), null, 0, null, null, T::Z1},
    {"SS item SS2", s("SS"), s("SS2"), null, 0, null, null, T::Z2},
    {"SS item S8", s("SS"), s("S8"), null, 0, null, null, T::Z2},
    {"SS item S9", s("SS"), s("S9"), null, 0, null, null, T::Z2},
    {"SS item SS3", s("SS"), s("SS3"), null, 0, null, null, T::Z3},
    {"SS item S7", s("SS"), s("S7"), null, 0, null, null, T::Z3},
    {"SS item S3", s("SS"), s("S3"), null, 0, null, null, T::Z3},
    {"SS item SS4", s("SS"), s("SS4"), null, 0, null, null, T::Z4},
    {"SS item S6", s("SS"), s("S6"), null, 0, null, null, T::Z4},
    {"SS item S2", s("SS"), s("S2"), null, 0, null, null, T::Z4},
    {"SS with an unlisted item", s("SS"), s("S4"), null, 0, s("P"), s("D"), std::nullopt},
    {"SS without an item", s("SS"), null, null, 0, null, null, std::nullopt},
    // lines 17 to 21
    {"Z1", s("Z1"), null, null, 0, null, null, T::Z1},
    {"Z2", s("Z2"), null, null, 0, null, null, T::Z2},
    {"Z3", s("Z3"), null, null, 0, null, null, T::Z3},
    {"Z4", s("Z4"), null, null, 0, null, null, T::Z4},
    {"Z5", s("Z5"), null, null, 0, null, null, T::Z5},
    {"PY", s("PY"), null, null, 0, null, null, T::Z5},
    // line 22: the raw Lgrp against the empty text
    {"CP with an empty Lgrp", s("CP"), null, null, 0, null, s(""), T::CP},
    {"CP with a blank Lgrp", s("CP"), null, null, 0, null, s(" "), T::Z5},
    {"CP with a null Lgrp", s("CP"), null, null, 0, null, null, T::Z5},
    {"CP with Lgrp D", s("CP"), null, null, 0, null, s("D"), T::Z5},
    // lines 23 to 26
    {"Z6", s("Z6"), null, null, 0, null, null, T::Z6},
    {"CD", s("CD"), null, null, 0, null, null, T::Z6},
    {"Z7", s("Z7"), null, null, 0, null, null, T::Z7},
    {"PP", s("PP"), null, null, 0, null, null, T::Z7},
    {"Z8", s("Z8"), null, null, 0, null, null, T::Z8},
    {"QF", s("QF"), null, null, 0, null, null, T::Z8},
    {"MD", s("MD"), null, null, 0, s(""), null, T::MD},
    // line 27: any other code
    {"unlisted code, item SS1", s("DR"), s("SS1"), null, 0, s("P"), null, T::Z1},
    {"unlisted code, item SS2", s("DR"), s("SS2"), null, 0, null, null, T::Z2},
    {"unlisted code, item SS3", s("DR"), s("SS3"), null, 0, null, null, T::Z3},
    {"unlisted code, item SS4", s("DR"), s("SS4"), null, 0, null, null, T::Z4},
    {"unlisted code, item S1 goes on", s("DR"), s("S1"), null, 0, null, null, T::MISC},
    {"unlisted code, item S1, DrCr P", s("DR"), s("S1"), null, 0, s("P"), null, T::MD},
    {"unlisted code, DrCr lower-case p", s("DR"), null, null, 0, s("p"), s("D"), T::MD},
    {"unlisted code, Lgrp lower-case d", s("DR"), null, null, 0, s(""), s("d"), T::Z6},
    {"unlisted code, neither", s("DR"), null, null, 0, s("D"), s("X"), T::MISC},
    {"empty code", s(""), null, null, 0, null, null, T::MISC},
    {"null code", null, null, s("114"), 1, null, null, T::MISC},
    {"code that only resembles one", s("P H"), null, s("114"), 0, null, null, T::MISC},
};

void PrintTo(const RoutingCase& c, std::ostream* os) {
    *os << c.what;
}

class Routing : public testing::TestWithParam<RoutingCase> {};

TEST_P(Routing, RoutesTheRowToItsTotal) {
    const RoutingCase& c = GetParam();
    // As an example, NS at "22" with hemorequest 1 stops at the flag and yields X7; with a Boolean
    // true the flag does not match, the location decides, and the row yields MISC.
    const std::optional<T> total = routeConsolidatedTransaction(transaction(c));
    // This has to be an ASSERT: it ends the test when just one side has a value, so that
    // *c.expected below is not read from an empty optional.
    ASSERT_EQ(total.has_value(), c.expected.has_value())
        << c.what << ": got " << (total ? ConsolidatedTotals::name(*total).toStdString() : "none");
    if (total) {
        // The names are compared instead of the enumerators so that a failure shows readable
        // totals.
        EXPECT_EQ(ConsolidatedTotals::name(*total), ConsolidatedTotals::name(*c.expected))
            << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryLine, Routing, testing::ValuesIn(routingCases));

TEST(CountedAmount, NumbersCountAndOtherValuesFail) {
    EXPECT_DOUBLE_EQ(countedAmount(12.5), 12.5);
    // A text may carry a sign and thousands separators and still counts as a number.
    EXPECT_DOUBLE_EQ(countedAmount(u"-1,500.25"_s), -1500.25);
    EXPECT_DOUBLE_EQ(countedAmount(7), 7.0);
    try {
        countedAmount(QVariant());
        // FAIL returns from the test, so the text case further down does not run once a null has
        // been accepted.
        FAIL() << "a null amount was counted";
    } catch (const ComponentError& e) {
        EXPECT_EQ(e.number(), 94);
        // The error for a null names the column, since there is no value to show; the one for a
        // text quotes the value.
        EXPECT_TRUE(e.description().contains(u"Amount"_s));
    }
    try {
        countedAmount(u"abc"_s);
        FAIL() << "a text amount was counted";
    } catch (const ComponentError& e) {
        EXPECT_EQ(e.number(), 13);
        EXPECT_TRUE(e.description().contains(u"abc"_s));
    }
}

} // namespace
