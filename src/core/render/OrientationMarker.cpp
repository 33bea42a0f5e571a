/*
 * Builds the marker's rotation as a product of one matrix per angle, turns three fixed patient
 * directions with it and orders them by depth. The arrows take their matrix from turn, so the
 * order of rotations is set in one place.
 */
#include "OrientationMarker.h"

#include "PatientView.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

using Matrix = std::array<double, 9>;

Matrix product(const Matrix& a, const Matrix& b)
{
    // The entries must start at zero, because the loops add into them.
    Matrix m{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 3; ++k)
                m[std::size_t(3 * r + c)] += a[std::size_t(3 * r + k)] * b[std::size_t(3 * k + c)];
    return m;
}

// glRotatef's matrix: a right-handed turn of `degrees` about a unit axis.
Matrix rotation(double degrees, int axis)
{
    const double a = degrees * std::numbers::pi / 180;
    const double c = std::cos(a);
    const double s = std::sin(a);
    switch (axis) {
    case 0:
        return {1, 0, 0, 0, c, -s, 0, s, c};
    case 1:
        return {c, 0, s, 0, 1, 0, -s, 0, c};
    default:
        return {c, -s, 0, s, c, 0, 0, 0, 1};
    }
}

} // namespace

std::array<double, 9> OrientationMarker::turn(float latitude, float longitude, float orientation)
{
    // The rightmost factor acts on a vector first, so the stand-up turn comes before orientation,
    // longitude and latitude. Rotations do not commute: reordering these products changes the
    // picture.
    Matrix m = rotation(latitude, 0);
    m = product(m, rotation(longitude, 1));
    m = product(m, rotation(orientation, 2));
    return product(m, rotation(PatientView::kStandUpDegrees, 0));
}

std::array<OrientationMarker::Arrow, 3> OrientationMarker::arrows(float latitude, float longitude,
                                                                  float orientation)
{
    const Matrix m = turn(latitude, longitude, orientation);
    // Right, anterior and superior in the box's LPS axes.
    const std::array<std::array<double, 3>, 3> towards = {{{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}}};
    const char* letters = "RAS";
    std::array<Arrow, 3> out;
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& d = towards[i];
        out[i].letter = QLatin1Char(letters[i]);
        // Each matrix row gives one screen coordinate. With all angles 0, superior lands at y = 1
        // and anterior at depth 1, up to rounding.
        out[i].x = m[0] * d[0] + m[1] * d[1] + m[2] * d[2];
        out[i].y = m[3] * d[0] + m[4] * d[1] + m[5] * d[2];
        out[i].depth = m[6] * d[0] + m[7] * d[1] + m[8] * d[2];
    }
    // The smallest depth is the farthest; equal depths keep the order R, A, S.
    std::stable_sort(out.begin(), out.end(),
                     [](const Arrow& a, const Arrow& b) { return a.depth < b.depth; });
    return out;
}
