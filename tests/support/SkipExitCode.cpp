// ctest learns that a test skipped from its exit code, not from the "[  SKIPPED ]" text:
// when a suite's set-up fails, googletest prints that text for every test of the suite
// and the failure would pass for a skip. A run whose every selected test skipped, and in
// which nothing failed, exits with the code the test properties name as a skip.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kSkipExitCode = 77;

class SkipExitCode : public ::testing::EmptyTestEventListener {
    void OnTestProgramEnd(const ::testing::UnitTest& unit) override {
        if (!unit.Failed() && unit.test_to_run_count() > 0 &&
            unit.skipped_test_count() == unit.test_to_run_count()) {
            std::fflush(nullptr);
            std::exit(kSkipExitCode); // static destructors and the leak check still run
        }
    }
};

const bool registered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new SkipExitCode);
    return true;
}();

} // namespace
