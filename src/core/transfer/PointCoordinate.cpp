/*
 * Converts the stored number on demand, with isReal_ choosing which of the two fields is read; the
 * conversions leave the stored value unchanged.
 */
#include "PointCoordinate.h"

#include "Truncation.h"

#include <limits>

std::int32_t PointCoordinate::toInt32() const
{
    if (isReal_)
        return truncToInt32(real_);
    // The limits are tested before the cast, which would otherwise keep only the low bits:
    // 4294967297 would become 1.
    if (integer_ > std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    if (integer_ < std::numeric_limits<std::int32_t>::min())
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(integer_);
}

float PointCoordinate::toFloat() const
{
    return isReal_ ? static_cast<float>(real_) : static_cast<float>(integer_);
}

double PointCoordinate::toDouble() const
{
    return isReal_ ? real_ : static_cast<double>(integer_);
}
