// Every way a front-end can misuse the C interface, each with the code, the error number
// and the text it must get back. Each row runs in a process of its own (ctest runs them
// one by one), and that process ends without closing the component: the end must be
// clean too.

#include "FrontEnd.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <thread>

namespace {

using namespace frontend;

// SetUpTestSuite fills this before a row runs. The rows' lambdas read it only when called, so the
// table below can be built at start-up, while the string is still empty.
std::string& server() {
    static std::string s;
    return s;
}

// The check is recorded but does not stop the row. The pointer starts as null, so a creation that
// fails without writing to it hands null on to the caller.
TavorinObject* create(const char* progId) {
    TavorinObject* o = nullptr;
    EXPECT_EQ(TavorinCreateObject(progId, &o), TAVORIN_OK) << TavorinErrorDescription(nullptr);
    return o;
}

// The caller must keep the returned object for as long as it needs the connection: a statement
// asked for after its release gets error 3704.
TavorinObject* openConnection() {
    TavorinObject* connection = create("prjTavorin.clsOpenConnection");
    EXPECT_EQ(call(connection, "EstablishedConnection",
                   {text(server().c_str()), text("PatientData"), text("")})
                  .value,
              "True");
    return connection;
}

// A summary statement of the reference admission, shown unattended.
Outcome showStatement(TavorinObject* soa, const char* user) {
    // The caller owns soa and releases it. That lets a row run the same request on a new object,
    // through statement(), or on one made before the component was closed.
    put(soa, "HospitalNumber", text("H000001"));
    put(soa, "AdmissionNumber", text("A000001"));
    put(soa, "UserId", text(user));
    put(soa, "SortingType", i2(1));
    put(soa, "SummaryOnly", boolean(true));
    return call(soa, "Show_Statement");
}

Outcome statement(const char* user) {
    TavorinObject* soa = create("prjTavorin.clsSOA");
    // The outcome is taken before the release, because a call through the handle afterwards would
    // report the released object instead.
    const Outcome o = showStatement(soa, user);
    TavorinRelease(soa);
    return o;
}

// A value a request property refuses; the property keeps the value it had.
Outcome refusedPut(const char* property, TavorinVariant value, const char* unchanged) {
    TavorinObject* soa = create("prjTavorin.clsSOA");
    // The outcome is kept before the property is read back, so the result of that get cannot
    // replace the error under test. The object is new, so the unchanged value is the property's
    // initial one, such as "i2:0" for SortingType.
    const Outcome o = put(soa, property, value);
    EXPECT_EQ(get(soa, property).value, unchanged) << property << " is left alone";
    TavorinRelease(soa);
    return o;
}

// A call without an object of its own: its error is read with a null object.
Outcome withoutObject(int rc) {
    // The failing call is written as this function's argument, so it has finished before the body
    // reads the error it left behind.
    return {rc, TavorinErrorNumber(nullptr), TavorinErrorDescription(nullptr), ""};
}

Outcome onWorkerThread(const std::function<Outcome()>& misuse) {
    Outcome o;
    std::thread worker([&] { o = misuse(); });
    // The join also makes it valid to read o on this thread, since the worker has finished writing
    // it.
    worker.join(); // the main thread waits here, serving nothing
    return o;
}

// One row of the table: the lambda commits the misuse and returns an Outcome, and the other fields
// are what GetsItsCodeNumberAndText compares with it.
struct Misuse {
    const char* name;
    std::function<Outcome()> misuse;
    int rc;
    int32_t number;
    const char* textHas; // a part of the error text
    const char* value;   // the value that came back, or nullptr for any
};

// Only the lambdas are stored here, and none runs until its own test does. A row must therefore
// create everything it needs itself and cannot count on what another row did.
const Misuse misuses[] = {
    {"CallThroughAReleasedObject",
     [] {
         TavorinObject* soa = create("prjTavorin.clsSOA");
         TavorinRelease(soa);
         return get(soa, "UserId");
     },
     TAVORIN_E_RELEASED, 91, "was released (TavorinRelease) and no longer exists", "(empty)"},
    {"ReleaseTwice",
     [] {
         TavorinObject* master = create("prjTavorin.clsMaster");
         TavorinRelease(master);
         TavorinRelease(master);
         // Made after both releases, so that a new object which took over the old handle's
         // identity would be noticed: the call through master would then reach it and succeed
         // instead of reporting a released object.
         TavorinObject* other = create("prjTavorin.clsMaster");
         const Outcome o = call(master, "OpenMasterFile", {text("H000001"), boolean(false)});
         // The new object is untouched by the stale handle.
         EXPECT_EQ(get(other, "LastName").rc, TAVORIN_OK);
         TavorinRelease(other);
         return o;
     },
     TAVORIN_E_RELEASED, 91, "no longer exists", "(empty)"},
    {"NaNSortingType", [] { return refusedPut("SortingType", r8(std::nan("")), "i2:0"); },
     TAVORIN_E_TYPEMISMATCH, 13, "SortingType takes a short, not \"nan\"", "(empty)"},
    {"InfiniteSortingType",
     [] { return refusedPut("SortingType", r8(std::numeric_limits<double>::infinity()), "i2:0"); },
     TAVORIN_E_TYPEMISMATCH, 6, "does not fit a short", "(empty)"},
    {"NaNForABoolean", [] { return refusedPut("OutputToPrinter", r8(std::nan("")), "False"); },
     TAVORIN_E_TYPEMISMATCH, 13, "OutputToPrinter takes a Boolean", "(empty)"},
    {"UnattendedMaybe",
     [] {
         // A known value is set first, so that the refusal has something to preserve. "yes" is
         // kept as "1", which is why the row expects "1" back after "maybe" is refused.
         EXPECT_EQ(TavorinSetRunSetting("Unattended", "yes"), TAVORIN_OK);
         Outcome o = withoutObject(TavorinSetRunSetting("Unattended", "maybe"));
         // Zero-filled, so that a read which writes nothing gives an empty string, and the
         // comparison with "1" fails.
         char kept[8] = {0};
         TavorinGetRunSetting("Unattended", kept, sizeof kept);
         o.value = kept;
         return o;
     },
     TAVORIN_E_TYPEMISMATCH, 13, "Unattended takes 1 or 0", "1"},
    {"UnregisteredProgId",
     [] {
         TavorinObject* o = nullptr;
         return withoutObject(TavorinCreateObject("prjTavorin.clsNothing", &o));
     },
     TAVORIN_E_NOTREGISTERED, 429,
     "Register the component with `tavorin register`, or by calling DllRegisterServer", ""},
    {"StatementAfterTheConnectionIsReleased",
     [] {
         // The connection is opened and released in one step, so the statement that follows finds
         // a connection that existed but is closed.
         TavorinRelease(openConnection());
         return statement("MISUSE1");
     },
     TAVORIN_E_EXCEPTION, 3704, "closed", "(empty)"},
    {"NullForATextArgument",
     [] {
         TavorinObject* master = create("prjTavorin.clsMaster");
         // A typed Null is a different case from a text of no length: it must be refused with
         // error 94, and the message must name the parameter.
         const Outcome o = call(master, "OpenMasterFile", {typed(TAVORIN_VT_NULL), boolean(false)});
         TavorinRelease(master);
         return o;
     },
     TAVORIN_E_TYPEMISMATCH, 94, "ParamHospitalNumber", "(empty)"},
    {"NoObjectAtAll",
     [] {
         Outcome o;
         // The C function is called directly, with no result to fill in. Only rc is set; the
         // number and text stay as a default Outcome has them.
         o.rc = TavorinInvoke(nullptr, "UserId", TAVORIN_INVOKE_PROPERTYGET, nullptr, 0, nullptr);
         return o;
     },
     TAVORIN_E_INVALIDARG, 0, "", ""},
    {"MasterLookupFromAWorkerThread",
     [] {
         // Opened on the main thread and held until the worker has joined, so the lookup uses a
         // connection that another thread made.
         TavorinObject* connection = openConnection();
         const Outcome o = onWorkerThread([] {
             TavorinObject* master = create("prjTavorin.clsMaster");
             const Outcome found =
                 call(master, "OpenMasterFile", {text("H000001"), boolean(false)});
             EXPECT_EQ(get(master, "HospitalNumber").value, "\"H000001\"");
             TavorinRelease(master);
             return found;
         });
         TavorinRelease(connection);
         return o;
     },
     TAVORIN_OK, 0, "", "True"},
    {"StatementFromAWorkerThreadWhileTheMainThreadWaits",
     [] {
         TavorinObject* connection = openConnection();
         // The main thread is blocked in join while the statement is produced. If the component
         // needed that thread to serve the call, this row would never end.
         const Outcome o = onWorkerThread([] { return statement("MISUSE2"); });
         TavorinRelease(connection);
         return o;
     },
     TAVORIN_OK, 0, "", "(empty)"},
    {"ObjectsMadeAndReleasedOnTwoThreadsAtOnce",
     [] {
         // Failures are counted instead of checked on the spot. Each thread has a counter of its
         // own, so the two never write to the same int. Odd rounds make a clsSOA and even ones a
         // clsMaster, 100 of each per thread.
         auto churn = [](int* failures) {
             for (int i = 0; i < 200; ++i) {
                 TavorinObject* o = nullptr;
                 *failures +=
                     TavorinCreateObject(i % 2 ? "prjTavorin.clsSOA" : "prjTavorin.clsMaster",
                                         &o) != TAVORIN_OK;
                 *failures += put(o, "HospitalNumber", text("H000002")).rc != TAVORIN_OK;
                 TavorinRelease(o);
             }
         };
         int first = 0;
         int second = 0;
         std::thread a(churn, &first);
         std::thread b(churn, &second);
         a.join();
         b.join();
         // The sum of the failures stands in for the return code, so a single failed call on
         // either thread makes the row differ from TAVORIN_OK.
         return Outcome{first + second, 0, "", ""};
     },
     TAVORIN_OK, 0, "", ""},
    {"StatementAfterUninitializeAndAnObjectFromBefore",
     [] {
         // This object is made before the component is closed and first used after it is opened
         // again, so the handle has to outlive TavorinUninitialize.
         TavorinObject* before = create("prjTavorin.clsSOA");
         TavorinRelease(openConnection());
         EXPECT_EQ(TavorinUninitialize(), TAVORIN_OK);
         EXPECT_EQ(TavorinUninitialize(), TAVORIN_OK) << "twice is harmless";
         // A new connection has to be open before either statement, because the earlier one was
         // released before the component was closed.
         TavorinObject* connection = openConnection();
         EXPECT_EQ(statement("MISUSE3").rc, TAVORIN_OK);
         const Outcome o = showStatement(before, "MISUSE4");
         TavorinRelease(before);
         TavorinRelease(connection);
         return o;
     },
     TAVORIN_OK, 0, "", "(empty)"},
};

// GoogleTest finds this overload through the namespace of Misuse. Without it, a parameter would be
// printed as raw bytes.
void PrintTo(const Misuse& m, std::ostream* out) {
    *out << m.name;
}

class MisuseTable : public ::testing::TestWithParam<Misuse> {
protected:
    // Runs once per process before the row. The database address and the registration must both be
    // in place before the first create() or openConnection().
    static void SetUpTestSuite() {
        const auto folder = scratchFolder("tavorin-misuse");
        server() = makeDatabase(folder);
        ASSERT_EQ(TavorinRegisterServer(TAVORIN_MODULE_FILE), TAVORIN_OK)
            << TavorinErrorDescription(nullptr);
        ASSERT_EQ(TavorinSetRunSetting("Unattended", "1"), TAVORIN_OK);
    }
};

TEST_P(MisuseTable, GetsItsCodeNumberAndText) {
    const Misuse& m = GetParam();
    const Outcome o = m.misuse();
    EXPECT_EQ(o.rc, m.rc) << o;
    EXPECT_EQ(o.number, m.number) << o;
    EXPECT_NE(o.description.find(m.textHas), std::string::npos) << o;
    // A null or zero-length value skips the comparison. "(empty)" is ordinary text and is compared
    // as it stands.
    if (m.value != nullptr && *m.value != '\0') {
        EXPECT_EQ(o.value, m.value) << o;
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, MisuseTable, ::testing::ValuesIn(misuses),
                         [](const ::testing::TestParamInfo<Misuse>& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, and they must be unique, so a new row's name has to keep to
                             // that.
                             return std::string(info.param.name);
                         });

} // namespace
