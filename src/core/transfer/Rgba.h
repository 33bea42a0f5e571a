#pragma once

// A colour in the device-independent RGB space that the whole program uses,
// single-precision components normally in [0, 1]. Opacities computed by a
// transfer function may leave that range; consumers clamp where they must.
struct Rgba {
    float r = 0;
    float g = 0;
    float b = 0;
    float a = 1;

    bool operator==(const Rgba&) const = default;
};
