// The test programs of the report engine and the windows paint and lay out text, which
// needs a GUI application; this main makes one before the tests run.
#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
