// Every call the component makes exists in the embedded catalog, takes its parameters in the
// component's order and returns exactly the columns the component reads.
#include "BillingCalls.h"
#include "SqliteCatalog.h"
#include "support/TestDatabase.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using tavorin::testing::ComponentCall;
using tavorin::testing::EmbeddedFolder;

class BillingProcedureContract : public ::testing::TestWithParam<ComponentCall> {
protected:
    static void SetUpTestSuite() {
        s_db = new EmbeddedFolder;
        tavorin::GeneratorOptions options;
        options.patients = 10;
        options.seed = 7;
        tavorin::createDemoDatabase(s_db->path(), options);
    }
    static void TearDownTestSuite() {
        delete s_db;
        s_db = nullptr;
    }
    inline static EmbeddedFolder* s_db = nullptr;
};

TEST_P(BillingProcedureContract, ReturnsTheColumnsTheComponentReads) {
    const ComponentCall& call = GetParam();
    SqliteCatalog catalog(s_db->path());
    const auto result =
        catalog.call(QLatin1String(call.database), QLatin1String(call.name), call.params);
    EXPECT_EQ(result.columns, call.columns);
    if (!call.columns.isEmpty()) {
        // The sample admission has a row for every lookup.
        EXPECT_FALSE(result.rows.isEmpty()) << call.name;
    }
}

INSTANTIATE_TEST_SUITE_P(BillingEveryCall, BillingProcedureContract,
                         ::testing::ValuesIn(billingCalls()), [](const auto& info) {
                             return tavorin::testing::callCaseName(info.param);
                         });

TEST(BillingProcedureCatalog, NamesCompareWithoutCaseAndEveryDatabaseHasItsCatalog) {
    EmbeddedFolder db;
    tavorin::createEmptyDatabase(db.path());
    SqliteCatalog catalog(db.path());
    EXPECT_NO_THROW(catalog.call(u"Billing"_s, u"SP_BILLING_SEARCH_BILLING_OFFICIALS"_s));
    EXPECT_TRUE(catalog.procedureNames(u"Station"_s).isEmpty());
    EXPECT_TRUE(catalog.procedureNames(u"Build_file"_s).isEmpty());
    // The text statement's procedures live in the default database, not in Billing.
    EXPECT_EQ(catalog.procedureNames(QString()).size(), 3);
    EXPECT_FALSE(catalog.procedureNames(u"Billing"_s)
                     .contains(u"sp_Search_For_Patient_Transactions_Specific_Department"_s));
}

} // namespace
