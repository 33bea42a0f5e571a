#include "Material.h"

#include <algorithm>

namespace {

// 0 at `from`, 1 at `to` (either order), smooth in between.
double smoothstep(double from, double to, double x)
{
    const double t = std::clamp((x - from) / (to - from), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

} // namespace

double Material::density(double d) const
{
    const double half = 0.5 * kEdgeWidth;
    const double inside = smoothstep(half, -half, d);
    if (inside <= 0.0)
        return 0.0;
    const double depth = smoothstep(-shellThickness + half, -shellThickness - half, d);
    return inside * (shell + (interior - shell) * depth);
}
