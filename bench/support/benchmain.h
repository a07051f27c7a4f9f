#pragma once

#include <functional>

namespace veltrane::bench {

enum class App { Widgets, Core };

// The benchmarks' main(): runs what is registered inside a Qt application.
// Widgets run on the offscreen platform unless QT_QPA_PLATFORM names
// another. `beforeRun` runs once Google Benchmark has taken its arguments.
int runBenchmarks(int argc, char** argv, App app = App::Widgets,
                  const std::function<void()>& beforeRun = {});

} // namespace veltrane::bench
