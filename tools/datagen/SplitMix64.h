#pragma once

#include <cstdint>

// The splitmix64 generator: a fixed sequence for a given seed on every
// platform and library version, unlike the standard distributions.
class SplitMix64 {
  public:
    explicit SplitMix64(std::uint64_t seed) : state_(seed) {}

    std::uint64_t next();
    // Uniform in [0, 1), 53 random bits.
    double uniform();
    // Uniform in [lo, hi).
    double uniform(double lo, double hi);

    // The splitmix64 output function on its own: a good 64-bit mixer.
    static std::uint64_t mix(std::uint64_t z);

  private:
    std::uint64_t state_;
};
