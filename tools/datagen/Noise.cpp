/*
 * Hashes integer lattice points with the seed into repeatable values and builds continuous noise
 * from them. The smooth layer blends the eight corners of the cell around a point, and the fractal
 * sum stacks such layers. No state changes between calls, so evaluation order cannot alter a
 * result.
 */
#include "Noise.h"

#include "SplitMix64.h"

#include <cmath>

namespace {

double fade(double t)
{
    return t * t * (3.0 - 2.0 * t);
}

double lerp(double a, double b, double t)
{
    return a + (b - a) * t;
}

} // namespace

double Noise::white(int i, int j, int k) const
{
    // Weyl-style spread of the three coordinates by large odd constants, then
    // one strong mix; neighbouring points share no visible pattern.
    const std::uint64_t key = seed_ +
                              std::uint64_t(static_cast<std::uint32_t>(i)) * 0x9e3779b97f4a7c15ULL +
                              std::uint64_t(static_cast<std::uint32_t>(j)) * 0xc2b2ae3d27d4eb4fULL +
                              std::uint64_t(static_cast<std::uint32_t>(k)) * 0x165667b19e3779f9ULL;
    // The top 53 bits times 2⁻⁵² lie in [0, 2), so subtracting 1 gives [−1, 1).
    return static_cast<double>(SplitMix64::mix(key) >> 11) * 0x1.0p-52 - 1.0;
}

double Noise::smooth(Vec3 p) const
{
    // floor, unlike a bare cast, rounds negatives down: −0.25 falls in cell −1 at fraction 0.75.
    const double fx = std::floor(p.x);
    const double fy = std::floor(p.y);
    const double fz = std::floor(p.z);
    const int i = static_cast<int>(fx);
    const int j = static_cast<int>(fy);
    const int k = static_cast<int>(fz);
    const double tx = fade(p.x - fx);
    const double ty = fade(p.y - fy);
    const double tz = fade(p.z - fz);
    double layer[2];
    for (int dz = 0; dz < 2; ++dz) {
        const double a = lerp(white(i, j, k + dz), white(i + 1, j, k + dz), tx);
        const double b = lerp(white(i, j + 1, k + dz), white(i + 1, j + 1, k + dz), tx);
        layer[dz] = lerp(a, b, ty);
    }
    return lerp(layer[0], layer[1], tz);
}

double Noise::fractal(Vec3 p, int octaves) const
{
    double sum = 0.0;
    double amplitude = 1.0;
    double total = 0.0;
    for (int o = 0; o < octaves; ++o) {
        sum += amplitude * smooth(p);
        total += amplitude;
        amplitude *= 0.5;
        // The offset keeps the lattices of successive octaves apart.
        p = p * 2.0 + Vec3{17.31, 5.17, 9.73};
    }
    // Dividing by the summed amplitudes (1.5 for two octaves) keeps the range; zero octaves yield
    // 0.
    return total > 0.0 ? sum / total : 0.0;
}
