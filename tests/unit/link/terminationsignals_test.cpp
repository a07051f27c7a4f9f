// SIGINT and SIGTERM as both programs take them: into the event loop, once.
#include "link/terminationsignals.h"
#include "tests/support/wait.h"

#include <QObject>

#include <gtest/gtest.h>

#include <csignal>

using namespace veltrane;

namespace {

TEST(TerminationSignals, TheFirstRunsTheHandlerOnceBetweenEventsAndTheRestChangeNothing) {
    QObject context;
    int runs = 0;
    ASSERT_TRUE(onTerminationSignal(&context, [&runs] { ++runs; }));

    // Far more signals than a socket's buffer has room for bytes: a signal
    // handler that waited for room would never come back from raise().
    for (int i = 0; i < 20000; ++i)
        ASSERT_EQ(std::raise(i % 2 != 0 ? SIGINT : SIGTERM), 0);
    EXPECT_EQ(runs, 0) << "the handler ran inside the signal handler";

    EXPECT_TRUE(test::waitFor([&runs] { return runs > 0; }));
    ASSERT_EQ(std::raise(SIGTERM), 0);
    test::settle(100);
    EXPECT_EQ(runs, 1);
}

} // namespace
