/*
 * Checks a text progress bar in two ways. The formatting is compared with a table of ranges and
 * needs no widget. The event filter is then tried on a real QProgressBar that is shown, moved and
 * hidden while a callback collects the bytes, so the QApplication has to be created first.
 */
#include "automation/TerminalProgress.h"

#include <QApplication>
#include <QProgressBar>
#include <gtest/gtest.h>

using tavorin::TerminalProgress;

namespace {

QApplication& application() {
    // QApplication keeps references to argc and argv, so both must outlive it.
    static int argc = 1;
    static char name[] = "terminal_progress_test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

TEST(TerminalProgress, TheBarShowsTheShareOfTheRange) {
    struct Case {
        int minimum, maximum, value;
        const char* expected;
    };
    const Case cases[] = {
        {0, 100, 0, "\r[..........]   0%"},
        {0, 100, 55, "\r[#####.....]  55%"},
        {0, 100, 100, "\r[##########] 100%"},
        {1, 3, 2, "\r[#####.....]  50%"},
        {0, 100, 150, "\r[##########] 100%"}, // out of range values are clamped
        {0, 100, -5, "\r[..........]   0%"},
        {5, 5, 5, "\r[..........]   0%"}, // an empty range draws nothing done
        {0, 2000000000, 1999999999, "\r[#########.]  99%"},
    };
    // Percent and cells both round down: 1999999999 of 2000000000 gives 99%, and 99% of 10 cells
    // fills 9.
    for (const Case& c : cases) {
        EXPECT_EQ(TerminalProgress::line(c.minimum, c.maximum, c.value, 10), QByteArray(c.expected))
            << c.minimum << ".." << c.maximum << " at " << c.value;
    }
}

TEST(TerminalProgress, FollowsABarFromShowToHideAndDrawsOnlyChanges) {
    application();
    QList<QByteArray> written;
    auto* progress = new TerminalProgress([&written](const QByteArray& t) { written << t; }, 4);
    qApp->installEventFilter(progress);

    QProgressBar bar;
    bar.setRange(0, 200);
    bar.setValue(0);
    bar.setValue(10); // before it shows: nobody follows it yet
    bar.show();
    bar.setValue(100);
    bar.setValue(101); // same percent? 50 -> 50: not drawn again
    bar.setValue(200);
    bar.hide();
    bar.setValue(0); // hidden again: no longer followed

    const QList<QByteArray> expected{"\r[##..]  50%", "\r[####] 100%", "\n"};
    EXPECT_EQ(written, expected);
    // Deleting the filter also detaches it from qApp, before the list its callback refers to goes
    // away.
    delete progress;
}

} // namespace
