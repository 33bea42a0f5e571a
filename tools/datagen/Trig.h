#pragma once

// Sine and cosine from +, −, ×, ÷ only. The C library's versions may differ
// in the last bit between releases, and a last bit can move a voxel across a
// rounding boundary; these give the same result wherever IEEE doubles do.
// Absolute error below 1e-13 for |x| up to a few thousand.
class Trig {
  public:
    static constexpr double kPi = 3.14159265358979323846;

    static double sin(double x);
    static double cos(double x);
};
