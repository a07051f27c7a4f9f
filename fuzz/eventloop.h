#pragma once

#include <QApplication>
#include <QCoreApplication>

#include <cstdint>

namespace veltrane::fuzz {

// Delivers posted events round by round, including those posted while a
// round runs, until a round changes nothing that `activity` counts. Timers
// and the window system are never polled, so a run depends on its input
// alone and a saved input replays the same way. Gives the number of rounds,
// or -1 when `maxRounds` went by without a quiet one.
template <typename Activity> int deliverPosted(Activity activity, int maxRounds) {
    for (int round = 1; round <= maxRounds; ++round) {
        const std::uint64_t before = activity();
        QCoreApplication::sendPostedEvents();
        if (activity() == before)
            return round;
    }
    return -1;
}

// The application a fuzz target runs in, made once before the first input;
// widgets run without a screen, on the offscreen platform.
enum class App { Core, Widgets };
inline void startApplication(const char* name, App app) {
    static int argc = 1;
    static char* argv[] = {const_cast<char*>(name), nullptr};
    if (app == App::Widgets) {
        // Set before the application reads it.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new QApplication(argc, argv);
        QApplication::setStyle(QStringLiteral("Fusion"));
    } else {
        new QCoreApplication(argc, argv);
    }
}

} // namespace veltrane::fuzz
