/*
 * Finds the box, in fractions of the grid, around the bricks a render method cannot skip. The
 * method picks one channel of the four-byte occupancy texels and a threshold. One scan, x fastest,
 * then tracks the lowest and highest kept brick index per axis.
 */
#include "OccupiedBox.h"

#include "BrickGrid.h"
#include "RenderMethods.h"

#include <algorithm>

namespace {

// The channel of BrickGrid::occupancy that decides `method`'s skipping and
// the smallest byte that keeps a brick.
struct Rule {
    int channel;
    std::uint8_t keepFrom;
};

Rule ruleFor(int method)
{
    switch (method) {
    case RenderMethods::MaximumIntensity3D:
    case RenderMethods::AverageIntensity3D:
        return {2, 1}; // B: skipped only where the largest value is 0
    case RenderMethods::Isosurface3D:
        return {1, 128}; // G
    default:
        return {0, 128}; // R
    }
}

} // namespace

OccupiedBox OccupiedBox::forMethod(const std::vector<std::uint8_t>& occupancy, int method)
{
    const Rule rule = ruleFor(method);
    constexpr int n = BrickGrid::kBricksPerAxis;
    // Inverted start values let the first kept brick set both ends; last stays -1 when none is
    // kept.
    std::array<int, 3> first{n, n, n};
    std::array<int, 3> last{-1, -1, -1};
    std::size_t at = std::size_t(rule.channel);
    for (int k = 0; k < n; ++k)
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i, at += 4) {
                // Texels past the end of a short vector count as empty.
                if (at >= occupancy.size() || occupancy[at] < rule.keepFrom)
                    continue;
                const std::array<int, 3> b{i, j, k};
                for (int a = 0; a < 3; ++a) {
                    first[std::size_t(a)] = std::min(first[std::size_t(a)], b[std::size_t(a)]);
                    last[std::size_t(a)] = std::max(last[std::size_t(a)], b[std::size_t(a)]);
                }
            }
    OccupiedBox box;
    if (last[0] < 0)
        return box;
    for (std::size_t a = 0; a < 3; ++a) {
        // last is inclusive, hence the + 1 below: bricks 2 to 4 span 2/n to 5/n before kMargin.
        box.low[a] = float(first[a]) / float(n) - kMargin;
        box.high[a] = float(last[a] + 1) / float(n) + kMargin;
    }
    return box;
}
