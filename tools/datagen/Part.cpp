/*
 * Folds the distances of several primitives into one, then turns that distance into a density with
 * optional grain. The bounds must reach as far as the blending and the blurred edge do, or voxels
 * would be cut off.
 */
#include "Part.h"

#include <algorithm>
#include <cmath>

Part::Part(Material material, double blend) : material_(material), blend_(blend) {}

Part& Part::add(Primitive primitive)
{
    primitives_.push_back(std::move(primitive));
    return *this;
}

Part& Part::grained(std::uint64_t seed, double amplitude, double frequency)
{
    grain_ = Grain{Noise(seed), amplitude, frequency};
    return *this;
}

double Part::margin() const
{
    return blend_ + Material::kEdgeReach + 1.0;
}

Box Part::bounds() const
{
    // A low corner above the high one marks a part without primitives as an empty box.
    if (primitives_.empty())
        return {{1.0, 1.0, 1.0}, {0.0, 0.0, 0.0}};
    Box box = primitives_.front().bounds();
    for (const Primitive& primitive : primitives_)
        box = Box::unite(box, primitive.bounds());
    return box.expanded(margin());
}

double Part::unite(double current, double d) const
{
    if (blend_ <= 0.0)
        return std::min(current, d);
    // Polynomial smooth minimum: equals min() once the two differ by blend_.
    const double h = std::max(blend_ - std::fabs(current - d), 0.0) / blend_;
    // Equal distances dip the most: with blend_ = 2, h is 1 and the result drops by 0.5.
    return std::min(current, d) - h * h * blend_ * 0.25;
}

double Part::density(double d, Vec3 p) const
{
    const double value = material_.density(d);
    if (!grain_ || value <= 0.0)
        return value;
    return value * (1.0 + grain_->amplitude * grain_->noise.smooth(p * grain_->frequency));
}
