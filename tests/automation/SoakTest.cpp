// A long-running front-end, through the C interface only: thousands of objects created,
// called and released over all three classes, text statements, master lookups and
// refused calls mixed in, from the main thread and two worker threads at once; then the
// component is closed, opened again and the whole round repeated. The process ends
// without closing the component, as careless hosts do.
//
// Every call must give what the same call gives alone, no call may hang or end the
// process, and the memory must level off (the resident size is printed at the start and
// the end of every round).

#include "FrontEnd.h"

#include <array>
#include <cmath>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace frontend;

constexpr int Rounds = 3;
constexpr int ThreadsPerRound = 3; // the main thread and two workers
constexpr int OperationsPerThread = 400;
// One in this many operations is a text statement; they are the slow ones.
constexpr int StatementEvery = 40;

long residentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

TavorinObject* create(const char* progId) {
    TavorinObject* o = nullptr;
    const int rc = TavorinCreateObject(progId, &o);
    EXPECT_EQ(rc, TAVORIN_OK) << progId << ": " << TavorinErrorDescription(nullptr);
    return o;
}

// Each operation creates its objects, calls them and releases them, and writes down every
// outcome. Only members that keep their values in the object are set, except the
// statement's own request, which every thread sets alike: the request state is shared by
// design, so the outcome does not depend on which thread came last.
using Operation = std::function<std::string(int thread)>;

std::string masterLookup(const char* hospitalNumber, bool basicOnly) {
    TavorinObject* master = create("prjTavorin.clsMaster");
    std::ostringstream out;
    out << call(master, "OpenMasterFile", {text(hospitalNumber), boolean(basicOnly)});
    for (const char* property :
         {"HospitalNumber", "LastName", "FirstName", "Town", "Sex", "SeniorCitizen", "BirthDate"}) {
        out << property << get(master, property);
    }
    TavorinRelease(master);
    return out.str();
}

std::string requestRoundTrip() {
    TavorinObject* soa = create("prjTavorin.clsSOA");
    std::ostringstream out;
    out << put(soa, "HospitalCompany", text("SAN LORENZO MEDICAL CENTER"))
        << put(soa, "SortingType", r8(3.5)) << put(soa, "RoomRate", i4(1500))
        << put(soa, "DetailedOnly", boolean(true));
    for (const char* property : {"HospitalCompany", "SortingType", "RoomRate", "DetailedOnly"}) {
        out << property << get(soa, property);
    }
    out << call(soa, "EstablishedConnection", {text("sqlite:/nowhere"), text("PatientData")});
    TavorinRelease(soa);
    return out.str();
}

std::string refusedCalls() {
    TavorinObject* soa = create("prjTavorin.clsSOA");
    TavorinObject* master = create("prjTavorin.clsMaster");
    std::ostringstream out;
    out << put(soa, "SortingType", text("four")) << put(soa, "SortingType", r8(std::nan("")))
        << put(soa, "SortingType", i4(40000)) << put(soa, "RoomRate", typed(TAVORIN_VT_NULL))
        << call(soa, "PrintEverything") << call(master, "OpenMasterFile", {text("H000001")})
        << get(soa, "SortingType");
    TavorinRelease(master);
    out << call(master, "OpenMasterFile", {text("H000001"), boolean(false)});
    TavorinRelease(master); // twice: harmless
    TavorinRelease(soa);
    return out.str();
}

std::string statement(int thread) {
    TavorinObject* soa = create("prjTavorin.clsSOA");
    const std::string user = "SOAK" + std::to_string(thread);
    std::ostringstream out;
    out << put(soa, "HospitalNumber", text("H000001"))
        << put(soa, "AdmissionNumber", text("A000001")) << put(soa, "UserId", text(user.c_str()))
        << put(soa, "SortingType", i2(1)) << put(soa, "SummaryOnly", boolean(true))
        << "Show_Statement" << call(soa, "Show_Statement") << "SummaryOnly"
        << get(soa, "SummaryOnly");
    TavorinRelease(soa);
    return out.str();
}

const std::vector<Operation>& operations() {
    static const std::vector<Operation> list = {
        [](int) { return masterLookup("H000001", false); },  [](int) { return requestRoundTrip(); },
        [](int) { return masterLookup(" h000002 ", true); }, [](int) { return refusedCalls(); },
        [](int) { return masterLookup("H999999", false); }, // no such patient
        [](int) { return masterLookup("H000003", false); },
    };
    return list;
}

// The statement's outcome does not name the thread (its user id is not echoed back).
constexpr int StatementOperation = -1;

std::string run(int operation, int thread) {
    return operation == StatementOperation ? statement(thread)
                                           : operations()[static_cast<size_t>(operation)](thread);
}

int operationAt(int thread, int i) {
    if (i % StatementEvery == thread) {
        return StatementOperation;
    }
    return (i + thread) % static_cast<int>(operations().size());
}

class Soak : public ::testing::Test {
protected:
    void SetUp() override {
        folder = scratchFolder("tavorin-soak");
        server = makeDatabase(folder);
        ASSERT_EQ(TavorinRegisterServer(TAVORIN_MODULE_FILE), TAVORIN_OK)
            << TavorinErrorDescription(nullptr);
    }

    // The run settings and the one connection of a round, from the main thread.
    TavorinObject* openRound() {
        EXPECT_EQ(TavorinSetRunSetting("Unattended", "1"), TAVORIN_OK);
        EXPECT_EQ(TavorinSetRunSetting("TextPath", (folder / "statement.txt").c_str()), TAVORIN_OK);
        EXPECT_EQ(TavorinSetRunSetting("ReportsWritten", "0"), TAVORIN_OK);
        TavorinObject* connection = create("prjTavorin.clsOpenConnection");
        const Outcome opened = call(connection, "EstablishedConnection",
                                    {text(server.c_str()), text("PatientData"), text("")});
        EXPECT_EQ(opened.value, "True") << opened;
        return connection;
    }

    int reportsWritten() {
        char buffer[32] = {0};
        EXPECT_GT(TavorinGetRunSetting("ReportsWritten", buffer, sizeof buffer), 0);
        return std::atoi(buffer);
    }

    std::filesystem::path folder;
    std::string server;
};

TEST_F(Soak, ThreadsAndRoundsGiveWhatEachCallGivesAlone) {
    // What every operation gives alone, on a quiet component.
    TavorinObject* connection = openRound();
    std::vector<std::string> alone;
    alone.reserve(operations().size());
    for (int op = 0; op < static_cast<int>(operations().size()); ++op) {
        alone.push_back(run(op, 0));
    }
    const std::string statementAlone = run(StatementOperation, 0);
    ASSERT_NE(statementAlone.find("Show_Statement{rc 0, error 0 \"\""), std::string::npos)
        << statementAlone;
    TavorinRelease(connection);
    ASSERT_EQ(TavorinUninitialize(), TAVORIN_OK);

    std::mutex lock;
    std::vector<std::string> mismatches;
    long secondRoundEnd = 0;
    for (int round = 0; round < Rounds; ++round) {
        const long start = residentKiB();
        connection = openRound();
        auto work = [&](int thread) {
            for (int i = 0; i < OperationsPerThread; ++i) {
                const int op = operationAt(thread, i);
                const std::string got = run(op, thread);
                const std::string& expected =
                    op == StatementOperation ? statementAlone : alone[static_cast<size_t>(op)];
                if (got != expected) {
                    std::lock_guard guard(lock);
                    std::string mismatch = "round " + std::to_string(round);
                    mismatch += ", thread " + std::to_string(thread);
                    mismatch += ", operation " + std::to_string(i);
                    mismatch += ":\n  got      " + got;
                    mismatch += "\n  expected " + expected;
                    mismatches.push_back(std::move(mismatch));
                }
            }
        };
        std::thread first(work, 1);
        std::thread second(work, 2);
        work(0);
        first.join();
        second.join();

        int statements = 0;
        for (int thread = 0; thread < ThreadsPerRound; ++thread) {
            for (int i = 0; i < OperationsPerThread; ++i) {
                statements += operationAt(thread, i) == StatementOperation ? 1 : 0;
            }
        }
        EXPECT_EQ(reportsWritten(), statements) << "round " << round;
        TavorinRelease(connection);
        const long end = residentKiB();
        std::printf("round %d: %d calls' worth of operations, %d statements; resident %ld KiB "
                    "at the start, %ld KiB at the end\n",
                    round, ThreadsPerRound * OperationsPerThread, statements, start, end);
        if (round == 1) {
            secondRoundEnd = end;
        }
        // The last round leaves the component open: the process ends without closing it.
        if (round + 1 < Rounds) {
            ASSERT_EQ(TavorinUninitialize(), TAVORIN_OK);
        }
    }
    for (size_t i = 0; i < mismatches.size() && i < 5; ++i) {
        ADD_FAILURE() << mismatches[i];
    }
    EXPECT_TRUE(mismatches.empty()) << mismatches.size() << " calls differed from the call alone";
    // The first rounds fill the allocator's caches (and a sanitizer's quarantine of freed
    // memory); from then on a round must leave the resident size about where it was. The
    // bound is generous: it catches a component that keeps its windows or its application
    // object per round, not the odd page.
    const long growth = residentKiB() - secondRoundEnd;
    std::printf("resident growth after the second round: %ld KiB\n", growth);
    EXPECT_LT(growth, 96 * 1024) << "KiB kept by the rounds after the second";
}

} // namespace
