#pragma once

#include <QCoreApplication>

#include <cstdint>

namespace veltrane::fuzz {

// The application a target runs in when what it drives posts events or owns
// timers, made once before the first input. No target needs a widget.
inline void startApplication(const char* name) {
    static int argc = 1;
    static char* argv[] = {const_cast<char*>(name), nullptr};
    new QCoreApplication(argc, argv);
}

// Delivers posted events round by round, including those posted while a
// round runs, until a round changes nothing that `activity` counts. Timers
// are never polled, so a run depends on its input alone and a saved input
// replays the same way. Gives the number of rounds, or -1 when `maxRounds`
// went by without a quiet one.
template <typename Activity> int deliverPosted(Activity activity, int maxRounds) {
    for (int round = 1; round <= maxRounds; ++round) {
        const std::uint64_t before = activity();
        QCoreApplication::sendPostedEvents();
        if (activity() == before)
            return round;
    }
    return -1;
}

} // namespace veltrane::fuzz
