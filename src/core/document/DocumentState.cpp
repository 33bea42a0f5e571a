/*
 * Decides whether two snapshots hold the same bits, comparing settings first and then the 2D and
 * 3D points. Because bits are compared and not values, 0.0 and -0.0 count as different.
 */
#include "DocumentState.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace {

// The kinds must match before the values are read: integer 1 and real 1.0 differ.
bool sameCoordinate(const PointCoordinate& a, const PointCoordinate& b)
{
    if (a.isReal() != b.isReal())
        return false;
    return a.isReal() ? std::bit_cast<std::uint64_t>(a.realValue()) ==
                            std::bit_cast<std::uint64_t>(b.realValue())
                      : a.integerValue() == b.integerValue();
}

// Alpha counts too. The cast compiles only while Rgba has the size of four 32-bit words.
bool sameColour(const Rgba& a, const Rgba& b)
{
    return std::bit_cast<std::array<std::uint32_t, 4>>(a) ==
           std::bit_cast<std::array<std::uint32_t, 4>>(b);
}

} // namespace

bool DocumentState::sameSettings(const SettingsSet& a, const SettingsSet& b)
{
    // Four-byte fields only: no padding to compare.
    static_assert(sizeof(SettingsSet) == kSettingCount * 4);
    return std::memcmp(&a, &b, sizeof(SettingsSet)) == 0;
}

bool DocumentState::samePoints(const TransferFunction::PointList& a,
                               const TransferFunction::PointList& b)
{
    // Equal sizes make the shared index valid for both lists; the same points in another order
    // differ.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!sameCoordinate(a[i].x, b[i].x) || !sameCoordinate(a[i].y, b[i].y) ||
            !sameColour(a[i].color, b[i].color))
            return false;
    return true;
}

bool DocumentState::sameAs(const DocumentState& other) const
{
    return sameSettings(settings, other.settings) && samePoints(points2D, other.points2D) &&
           samePoints(points3D, other.points3D);
}
