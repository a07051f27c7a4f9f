#pragma once

#include "core/console.h"
#include "link/serialcontrol.h"
#include "ui/veltrane.h"
#include "widgets/datapanel.h"

#include <QString>

#include <functional>
#include <memory>

namespace veltrane::bench {

// The console's real window, shown (on whatever platform the benchmark runs
// under, normally offscreen), driven through its controls as a user would.
class ConsoleRig {
public:
    // With no control given the window has the real serial port, and Comm1
    // maps to `device`; the other entries to paths that do not exist.
    explicit ConsoleRig(std::unique_ptr<SerialControl> comm = nullptr, const QString& device = {});
    ~ConsoleRig();
    ConsoleRig(const ConsoleRig&) = delete;
    ConsoleRig& operator=(const ConsoleRig&) = delete;

    Veltrane& window() { return *window_; }
    Console& console() { return window_->console(); }
    SerialControl& comm() { return window_->comm(); }
    DataPanel& TextData();

    // A click on a button or check box, by its name; done once the request
    // it makes is out (after a stream it waits for the line to go quiet).
    void click(const char* name);
    void setText(const char* name, const QString& text);
    // The user picks Comm1 in the list; true when the port opened.
    bool chooseComm1();

private:
    std::unique_ptr<Veltrane> window_;
};

// Runs the event loop for `ms`, sleeping while nothing happens.
void settle(int ms);

// Runs the event loop until `done()` holds, looking every few milliseconds,
// or until `ms` have passed; gives `done()`.
bool waitUntil(const std::function<bool()>& done, int ms);

} // namespace veltrane::bench
