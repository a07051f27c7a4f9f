/*
 * Checks that a large batch of lines is taken over at once but freed in bounded slices, by
 * explicit steps or from the event loop, while a small batch is freed immediately.
 */
#include "widgets/linedisposer.h"

#include "tests/support/wait.h"

#include <gtest/gtest.h>

#include <memory>

namespace veltrane {
namespace {

TextLines linesOf(int count) {
    TextLines lines;
    for (int i = 0; i < count; ++i)
        lines.push_back(TextLine{QStringLiteral("line %1").arg(i), LineEnd::Lf, nullptr, 0});
    return lines;
}

TEST(LineDisposer, FreesManyLinesOneSliceAtATime) {
    LineDisposer disposer;
    TextLines lines = linesOf(5000);
    disposer.dispose(std::move(lines));
    EXPECT_TRUE(lines.empty()) << "the lines are the disposer's now";
    ASSERT_EQ(disposer.pendingLines(), 5000) << "many lines are not freed at once";

    int steps = 0;
    qsizetype pending = disposer.pendingLines();
    while (!disposer.idle()) {
        disposer.step();
        ++steps;
        EXPECT_LT(disposer.pendingLines(), pending);
        EXPECT_GE(disposer.pendingLines(), pending - LineDisposer::kSliceLines);
        pending = disposer.pendingLines();
        // Ends the test if stepping never reaches idle.
        ASSERT_LT(steps, 100);
    }
    // Whole-number division: this holds while the slice size divides 5000 evenly, since a
    // remainder would need one more step.
    EXPECT_EQ(steps, 5000 / LineDisposer::kSliceLines);
    EXPECT_FALSE(disposer.step());
}

TEST(LineDisposer, FewLinesAreFreedAtOnce) {
    LineDisposer disposer;
    disposer.dispose(linesOf(15));
    EXPECT_TRUE(disposer.idle());
}

TEST(LineDisposer, EventLoopFreesEverythingInTurn) {
    LineDisposer disposer;
    // Two batches queue up together, and neither is freed before the event loop runs.
    disposer.dispose(linesOf(3000));
    disposer.dispose(linesOf(2000));
    EXPECT_EQ(disposer.pendingLines(), 5000);
    EXPECT_TRUE(test::waitFor([&] { return disposer.idle(); }));
}

} // namespace
} // namespace veltrane
