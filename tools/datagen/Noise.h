#pragma once

#include "Vec3.h"

#include <cstdint>

// Deterministic noise keyed by a seed: the same value for the same lattice
// point on every run and every platform.
class Noise {
  public:
    explicit Noise(std::uint64_t seed) : seed_(seed) {}

    // Independent value in [−1, 1) per integer lattice point.
    double white(int i, int j, int k) const;
    // Smooth value noise in [−1, 1]: lattice values blended with a smoothstep,
    // one feature per unit.
    double smooth(Vec3 p) const;
    // Sum of `octaves` smooth layers, each at twice the frequency and half the
    // amplitude of the one before; stays within [−1, 1].
    double fractal(Vec3 p, int octaves) const;

  private:
    std::uint64_t seed_;
};
