// The walk over a whole search works out what each value of a column means once and reuses it
// for every row that repeats the value; what it sums must be what routing each row on its own
// sums, whatever the values' kinds and however the columns' repeats fall against each other.

#include "support/TestDatabase.h"

#include "consolidated/ConsolidatedAggregation.h"
#include "data/Connection.h"
#include "data/Recordset.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using namespace tavorin;
using tavorin::testing::BackendKind;
using tavorin::testing::TestDatabase;

namespace {

// Totals of a walk that routes every row on its own: each column read by name and each
// amount counted afresh, row after row.
ConsolidatedTotals routedRowByRow(Recordset& rs) {
    ConsolidatedTotals totals;
    for (; !rs.eof(); rs.moveNext()) {
        const ConsolidatedTransaction row =
            ConsolidatedTransaction::read([&rs](const QString& name) { return rs.field(name); });
        if (const std::optional<ConsolidatedTotal> total = routeConsolidatedTransaction(row)) {
            totals.add(*total, countedAmount(rs.field(u"Amount"_s)));
        }
    }
    return totals;
}

TEST(AggregationWalk, SumsWhatRoutingEachRowAloneSums) {
    TestDatabase db(BackendKind::Sqlite);
    // Every column cycles through its own values with its own period, so that each value
    // meets every value of the other columns; the values mix kinds and spellings of the
    // same code (a number, a text, blanks, lower case, a null, the empty text).
    db.defineProcedure(
        "Billing", "sp_test_ledger",
        {"WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 2999), "
         "rev(k, v) AS (VALUES (0, 'PH'), (1, 'CS'), (2, 'SS'), (3, 'CP'), (4, 'ZZ'), (5, ' ph'), "
         "(6, 'RA'), (7, 'NS'), (8, NULL), (9, 'MD'), (10, 'PC')), "
         "loc(k, v) AS (VALUES (0, '114'), (1, 114), (2, ' 93 '), (3, '22'), (4, NULL), (5, "
         "'36'), (6, 113.0)), "
         "item(k, v) AS (VALUES (0, 'SS1'), (1, 's5'), (2, 'SS3 '), (3, 'X9'), (4, NULL)), "
         "hemo(k, v) AS (VALUES (0, 1), (1, 0), (2, 1.0), (3, '1'), (4, NULL), (5, 'yes')), "
         "dc(k, v) AS (VALUES (0, 'D'), (1, 'P'), (2, 'c'), (3, NULL)), "
         "grp(k, v) AS (VALUES (0, ''), (1, NULL), (2, 'D'), (3, ' d'), (4, 'C'), (5, ' ')), "
         "amt(k, v) AS (VALUES (0, 100), (1, 12.5), (2, '7.25'), (3, -40), (4, ' 3 '), (5, "
         "0.1), (6, 1e3)) "
         "SELECT (SELECT v FROM rev WHERE k = i % 11) AS RevenueID, (SELECT v FROM item WHERE "
         "k = (i / 2) % 5) AS ItemID, (SELECT v FROM amt WHERE k = (i / 13) % 7) AS Amount, "
         "(SELECT v FROM loc WHERE k = (i / 3) % 7) AS LocationID, (SELECT v FROM hemo WHERE k "
         "= (i / 5) % 6) AS hemorequest, (SELECT v FROM dc WHERE k = (i / 7) % 4) AS DrCr, "
         "(SELECT v FROM grp WHERE k = (i / 11) % 6) AS Lgrp FROM n ORDER BY n.i"},
        "");
    Connection connection;
    connection.open(db.connectionText());
    const Statement search = Statement::procedure("Billing", "sp_test_ledger");

    Recordset walked;
    walked.open(search, connection);
    ASSERT_EQ(walked.recordCount(), 3000);
    ConsolidatedTotals totals;
    aggregateConsolidatedTransactions(walked, totals);
    EXPECT_TRUE(walked.eof());

    Recordset byRow;
    byRow.open(search, connection);
    const ConsolidatedTotals expected = routedRowByRow(byRow);
    int counted = 0;
    for (int t = 0; t < ConsolidatedTotals::count; ++t) {
        const auto total = static_cast<ConsolidatedTotal>(t);
        SCOPED_TRACE(ConsolidatedTotals::name(total).toStdString());
        EXPECT_EQ(totals[total], expected[total]);
        counted += expected[total] != 0.0;
    }
    EXPECT_GE(counted, 8) << "the ledger reaches too few totals to show anything";
}

} // namespace
