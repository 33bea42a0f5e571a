/*
 * Steps a 64-bit state by a fixed odd constant and scrambles it into output; unsigned wraparound
 * is part of the arithmetic.
 */
#include "SplitMix64.h"

std::uint64_t SplitMix64::mix(std::uint64_t z)
{
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

std::uint64_t SplitMix64::next()
{
    state_ += 0x9e3779b97f4a7c15ULL;
    return mix(state_);
}

double SplitMix64::uniform()
{
    // The largest result is 1 − 2⁻⁵³, so 1 never occurs.
    return static_cast<double>(next() >> 11) * 0x1.0p-53;
}

double SplitMix64::uniform(double lo, double hi)
{
    return lo + (hi - lo) * uniform();
}
