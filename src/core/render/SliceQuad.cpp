/*
 * Builds the slice rectangle in two stages: a square in whole pixels around the window centre,
 * then a stretch by the volume's extents that adjusts the texture range to match. inputFor only
 * collects values, so compute depends on nothing but its Input.
 */
#include "SliceQuad.h"

#include "SettingsSet.h"
#include "Truncation.h"
#include "ViewingDirection.h"

#include <algorithm>
#include <limits>

namespace {

// Narrows by clamping, so an oversized coordinate stays at the edge of the 32-bit range instead of
// wrapping to the other sign.
std::int32_t saturated(std::int64_t value)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

} // namespace

bool SliceQuad::axisExtents(std::int32_t direction, const VolumeStatistics& volume, float* a,
                            float* b)
{
    // The test must come before of(), which would silently substitute the fallback entry. On
    // false, a and b are left untouched.
    if (!ViewingDirection::inTable(direction))
        return false;
    const ViewingDirection& d = ViewingDirection::of(direction);
    const std::array<float, 3> extents = {volume.size_x, volume.size_y, volume.size_z};
    *a = extents[std::size_t(d.s)];
    *b = extents[std::size_t(d.t)];
    return true;
}

SliceQuad::Input SliceQuad::inputFor(const SettingsSet& settings, std::uint32_t w, std::uint32_t h,
                                     const VolumeStatistics& volume)
{
    Input in;
    in.w = w;
    in.h = h;
    in.zoom = settings.zoom2DSlider;
    in.offsetX = settings.offsetX2DSlider;
    in.offsetY = settings.offsetY2DSlider;
    in.direction = settings.directionPopUp;
    in.volume = volume;
    return in;
}

SliceQuad SliceQuad::compute(const Input& in)
{
    SliceQuad q;
    q.H = 1.0f / in.zoom;
    q.tx = 0.5f + in.offsetX;
    q.ty = 0.5f + in.offsetY;

    // Unsigned arithmetic, every halving rounded down.
    q.cx = in.w >> 1;
    q.cy = in.h >> 1;
    std::uint32_t ex = 0;
    std::uint32_t ey = 0;
    // The longer side sets both half-extents: 800 by 600 has its centre at (400, 300), and ey =
    // 300 + 200 / 2 = 400 equals ex.
    if (in.w > in.h) {
        ex = q.cx;
        ey = q.cy + (in.w - in.h) / 2;
    } else {
        ex = q.cx + (in.h - in.w) / 2;
        ey = q.cy;
    }
    q.ex = saturated(ex);
    q.ey = saturated(ey);

    float a = 0;
    float b = 0;
    if (axisExtents(in.direction, in.volume, &a, &b)) {
        const float c = in.volume.size_max / in.volume.size_min;
        const float ca = c * a;
        const float cb = c * b;
        const float stretchedX = float(ex) * ca;
        const float stretchedY = float(ey) * cb;
        q.ex = truncToInt32(stretchedX);
        q.ey = truncToInt32(stretchedY);
        // s and t share H, so the aspect ratio comes from the pixels alone. With ca = 2 and cb =
        // 1, a half-size of 400 by 400 becomes 800 by 400 and H doubles.
        q.H = q.H * std::max(ca, cb);
    }

    // The sums are formed in 64 bits because a centre plus a half-width can exceed 32 bits, and an
    // unsigned centre would wrap when left or bottom is negative.
    const std::int64_t left = std::int64_t(q.cx) - q.ex;
    const std::int64_t right = std::int64_t(q.cx) + q.ex;
    const std::int64_t bottom = std::int64_t(q.cy) - q.ey;
    const std::int64_t top = std::int64_t(q.cy) + q.ey;
    const float s0 = q.tx - q.H;
    const float s1 = q.tx + q.H;
    const float t0 = q.ty - q.H;
    const float t1 = q.ty + q.H;
    q.vertices = {{
        {saturated(left), saturated(bottom), s0, t0},
        {saturated(right), saturated(bottom), s1, t0},
        {saturated(right), saturated(top), s1, t1},
        {saturated(left), saturated(top), s0, t1},
    }};
    return q;
}
