#include "Material.h"

#include <cmath>

namespace {

// 1 well inside (d ≤ −kEdgeReach), 0 well outside, erfc in between: the step
// of a boundary at d = 0 blurred by a Gaussian of kEdgeSigma. At the cut it
// is 3·10⁻⁵, which no 12-bit intensity resolves.
double inside(double d)
{
    if (d >= Material::kEdgeReach)
        return 0.0;
    if (d <= -Material::kEdgeReach)
        return 1.0;
    return 0.5 * std::erfc(d / (Material::kEdgeSigma * std::sqrt(2.0)));
}

} // namespace

double Material::density(double d) const
{
    const double outer = inside(d);
    if (outer <= 0.0)
        return 0.0;
    const double depth = inside(d + shellThickness);
    return outer * (shell + (interior - shell) * depth);
}
