#pragma once

#include "Rgba.h"

#include <vector>

// A colour gradient along [0, 1]: colour stops at locations, component-wise
// linear interpolation between adjacent stops, the end stops' colours beyond
// them. Stops are kept in the order given; the transfer function hands them
// over in list order, which is left-to-right order for every list an editor
// makes.
class Gradient {
public:
    struct Stop {
        float location;
        Rgba color;

        bool operator==(const Stop&) const = default;
    };

    Gradient() = default;
    explicit Gradient(std::vector<Stop> stops);

    const std::vector<Stop>& stops() const { return stops_; }

    // The colour at `location`. Between stops i and i + 1 (the first pair
    // whose range holds the location) each component is blended with the
    // weights (l1 - location) / (l1 - l0) and (location - l0) / (l1 - l0),
    // in single precision, the same arithmetic as the transfer function's
    // opacity. A pair of stops at one location gives the second stop's
    // colour. Outside the stops (and for NaN) the colour of the nearer end
    // stop, the last one for NaN; opaque white without stops.
    Rgba colorAt(float location) const;

private:
    std::vector<Stop> stops_;
};
