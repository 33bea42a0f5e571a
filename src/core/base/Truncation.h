#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

// Conversion to a 32-bit signed integer by truncation toward zero. Values a
// document can hold (huge, infinite, NaN) would make the plain conversion
// undefined; they saturate instead, NaN giving 0.
inline std::int32_t truncToInt32(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= double(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    if (value <= double(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}
