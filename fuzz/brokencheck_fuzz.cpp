// A harness whose check every input breaks. The test suite replays it and
// expects the replay to fail: were a broken check to pass there, the seeds
// of every real harness would pass whatever their checks found.
#include "fuzz/fuzzcheck.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t*, std::size_t size) {
    FUZZ_CHECK(size == std::size_t(-1), "%zu bytes: every input breaks this check", size);
    return 0;
}
