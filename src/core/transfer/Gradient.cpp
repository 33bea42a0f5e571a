/*
 * Finds a colour by scanning for the first adjacent pair of stops that encloses the location and
 * blending all four components with the same two weights. Locations that no pair encloses fall
 * through to the end stops.
 */
#include "Gradient.h"

#include <utility>

namespace {

Rgba blend(const Rgba& left, float leftWeight, const Rgba& right, float rightWeight)
{
    return {
        left.r * leftWeight + right.r * rightWeight, left.g * leftWeight + right.g * rightWeight,
        left.b * leftWeight + right.b * rightWeight, left.a * leftWeight + right.a * rightWeight};
}

Rgba between(const Gradient::Stop& left, const Gradient::Stop& right, float location)
{
    // Two stops at one location: 0 / 0 has no meaning, the later stop wins.
    if (left.location == right.location)
        return right.color;
    // Stops at 0.25 and 0.75 give inv = 2, so location 0.5 weighs each colour by 0.5.
    const float inv = 1.0f / (right.location - left.location);
    return blend(left.color, (right.location - location) * inv, right.color,
                 (location - left.location) * inv);
}

} // namespace

Gradient::Gradient(std::vector<Stop> stops) : stops_(std::move(stops)) {}

Rgba Gradient::colorAt(float location) const
{
    if (stops_.empty())
        return {1, 1, 1, 1};
    // The first match wins: with stops at 0, 0.5, 0.5 and 1, location 0.5 takes the second stop's
    // colour.
    for (std::size_t i = 0; i + 1 < stops_.size(); ++i) {
        const Stop& left = stops_[i];
        const Stop& right = stops_[i + 1];
        if (left.location <= location && location <= right.location)
            return between(left, right, location);
    }
    if (location <= stops_.front().location)
        return stops_.front().color;
    return stops_.back().color;
}
