#pragma once

#include <cstdio>
#include <cstdlib>

// A broken invariant ends the run at once: libFuzzer takes the abort as a
// crash and keeps the input that caused it. The message says what was
// expected, so a saved input can be read without a debugger.
#define FUZZ_CHECK(condition, ...)                                                                 \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: invariant broken: %s\n  ", __FILE__, __LINE__,            \
                         #condition);                                                              \
            std::fprintf(stderr, __VA_ARGS__);                                                     \
            std::fputc('\n', stderr);                                                              \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)
