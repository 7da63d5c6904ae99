// Operations the platform's data access library refuses, with its numbers and texts.

#include "support/TestDatabase.h"

#include "data/Connection.h"
#include "data/Recordset.h"
#include "values/ComponentError.h"

#include <functional>
#include <gtest/gtest.h>

using namespace tavorin;
using namespace tavorin;
using tavorin::testing::BackendKind;
using tavorin::testing::TestDatabase;

namespace {

// The expected texts are matched as prefixes, so a description may add details after them.
const char* const closedText = "Operation is not allowed when the object is closed.";
const char* const openText = "Operation is not allowed when the object is open.";

// Each table entry runs one forbidden call and expects an exception with the given number and
// opening text. The entries share two connections, one open and one never opened, and build their
// own recordsets, so no recordset state passes from one entry to the next.
TEST(DataAccessErrorTest, RefusedOperationsCarryTheirNumberAndText) {
    TestDatabase db(BackendKind::Sqlite);
    // The procedure returns a single row with a single column, which is why one moveNext() is
    // enough to reach the end in the cases below.
    db.defineProcedure("Billing", "sp_test_one", {"SELECT 'x' AS Value"}, "");
    Connection open;
    open.open(db.connectionText());
    // This connection has to stay unopened, because every case about a closed connection relies on
    // it.
    Connection never;

    const struct {
        const char* what;
        // The actions capture the test's locals by reference, so they may only run while this test
        // is on the stack.
        std::function<void()> action;
        int number;
        const char* text;
    } cases[] = {
        {"query before any open",
         [&] {
             Recordset rs;
             rs.open(Statement::procedure("Billing", "sp_test_one"), never);
         },
         ComponentError::DataAccess, closedText},
        {"execute on a closed connection",
         [&] { never.execute(Statement::procedure("Billing", "sp_test_one")); },
         ComponentError::DataAccess, closedText},
        {"default database of a closed connection", [&] { never.setDefaultDatabase("x"); },
         ComponentError::DataAccess, closedText},
        {"close a closed connection", [&] { never.close(); }, ComponentError::DataAccess,
         closedText},
        {"open an open connection", [&] { open.open(db.connectionText()); },
         ComponentError::DataAccess, openText},
        {"reopen an open recordset",
         [&] {
             Recordset rs;
             rs.open(Statement::procedure("Billing", "sp_test_one"), open);
             // The first open succeeds and this one is refused: a recordset must be closed before
             // it is opened again.
             rs.open(Statement::procedure("Billing", "sp_test_one"), open);
         },
         ComponentError::DataAccess, openText},
        {"eof of a closed recordset", [&] { Recordset().eof(); }, ComponentError::DataAccess,
         closedText},
        {"count of a closed recordset", [&] { Recordset().recordCount(); },
         ComponentError::DataAccess, closedText},
        {"field of a closed recordset", [&] { Recordset().field("Value"); },
         ComponentError::DataAccess, closedText},
        {"close a closed recordset", [&] { Recordset().close(); }, ComponentError::DataAccess,
         closedText},
        {"unknown field",
         [&] {
             Recordset rs;
             rs.open(Statement::procedure("Billing", "sp_test_one"), open);
             rs.field("NoSuchColumn");
         },
         3265, "Item cannot be found in the collection"},
        {"field past the last row",
         [&] {
             Recordset rs;
             rs.open(Statement::procedure("Billing", "sp_test_one"), open);
             rs.moveNext();
             // There is no current row any more, so even an existing column cannot be read.
             rs.field("Value");
         },
         3021, "Either BOF or EOF is True"},
        {"move past the end",
         [&] {
             Recordset rs;
             rs.open(Statement::procedure("Billing", "sp_test_one"), open);
             rs.moveNext();
             // The first call steps off the only row, which is allowed. This one starts at the end
             // and has nowhere to go.
             rs.moveNext();
         },
         3021, "Either BOF or EOF is True"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.action();
            // Recording the failure without returning lets the remaining cases run.
            ADD_FAILURE() << "no error";
        } catch (const ComponentError& e) {
            EXPECT_EQ(e.number(), c.number);
            EXPECT_TRUE(e.description().startsWith(c.text)) << e.description().toStdString();
        }
    }
    // The recordset cases listed after the refused open also depend on this connection still
    // working.
    EXPECT_TRUE(open.isOpen()) << "a refused reopen leaves the connection as it was";
}

// The error must quote the requested name, so a misspelled column can be found from the message
// alone.
TEST(DataAccessErrorTest, UnknownFieldErrorNamesTheColumn) {
    TestDatabase db(BackendKind::Sqlite);
    db.defineProcedure("Billing", "sp_test_one", {"SELECT 'x' AS Value"}, "");
    Connection c;
    c.open(db.connectionText());
    Recordset rs;
    rs.open(Statement::procedure("Billing", "sp_test_one"), c);
    try {
        rs.field("PatientNam");
        FAIL();
    } catch (const ComponentError& e) {
        EXPECT_TRUE(e.description().contains("PatientNam")) << e.description().toStdString();
    }
    // The recordset is still open and can be closed and opened again.
    rs.close();
    // Reopening works only because of the close() before it; otherwise the call would fail with
    // the text for an open object.
    rs.open(Statement::procedure("Billing", "sp_test_one"), c);
    // The column was defined as Value, so this also shows that lookup ignores case. The first row
    // is current right after opening, with no moveNext() needed.
    EXPECT_EQ(rs.field("VALUE").toString(), "x");
}

} // namespace
