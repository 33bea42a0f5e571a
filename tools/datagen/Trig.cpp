#include "Trig.h"

#include <cmath>

namespace {

// Taylor series on [−π/2, π/2], enough terms for double precision there.
double sinNearZero(double x)
{
    const double x2 = x * x;
    double term = x;
    double sum = x;
    for (int n = 1; n <= 10; ++n) {
        term = -term * x2 / ((2.0 * n) * (2.0 * n + 1.0));
        sum += term;
    }
    return sum;
}

} // namespace

double Trig::sin(double x)
{
    // std::floor is exact, so the reduction is as deterministic as the rest.
    const double twoPi = 2.0 * kPi;
    x -= twoPi * std::floor(x / twoPi + 0.5); // now in [−π, π]
    if (x > kPi / 2.0)
        x = kPi - x;
    else if (x < -kPi / 2.0)
        x = -kPi - x;
    return sinNearZero(x);
}

double Trig::cos(double x)
{
    return sin(x + kPi / 2.0);
}
