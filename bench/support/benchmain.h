#pragma once

#include <functional>
#include <initializer_list>

namespace veltrane::bench {

enum class App { Widgets, Core };

// The benchmarks' main(): runs what is registered inside a Qt application.
// Widgets run on the offscreen platform unless QT_QPA_PLATFORM names
// another. `beforeRun` runs once Google Benchmark has taken its arguments.
int runBenchmarks(int argc, char** argv, App app = App::Widgets,
                  const std::function<void()>& beforeRun = {});

// Takes the benchmark's own whole-second options (`--seconds=N` and the
// like, one entry per option) out of argv before the benchmark library sees
// it: each found sets its value, at least 1.
struct SecondsOption {
    const char* prefix; // such as "--seconds="
    int* value;
};
void takeSecondsOptions(int& argc, char** argv, std::initializer_list<SecondsOption> options);

} // namespace veltrane::bench
