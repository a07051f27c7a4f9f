#pragma once

#include <cstdint>

namespace veltrane::sim {

// SplitMix64: a tiny generator whose sequence is the same on every platform
// and standard library, so a seed always gives the same surface and faults.
class Rng {
public:
    explicit Rng(std::uint64_t seed) : state_(seed) {}

    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }

    // Uniform in [0, 1).
    double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

    // Uniform in [0, n); n must not be 0.
    std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(next() % n); }

private:
    std::uint64_t state_;
};

// One well-mixed value from a few integers: the surface texture at a lattice point.
inline std::uint64_t mix(std::uint64_t seed, std::int64_t a, std::int64_t b) {
    Rng r(seed ^ (static_cast<std::uint64_t>(a) * 0xD6E8FEB86659FD93ULL) ^
          (static_cast<std::uint64_t>(b) * 0xCA5A826395121157ULL));
    return r.next();
}

} // namespace veltrane::sim
