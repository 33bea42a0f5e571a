/*
 * Builds a voxel grid of densities from solid parts and converts it to 16-bit intensities. Each
 * part is first merged into a temporary distance field over its own clipped box, then turned into
 * densities that are combined with the grid by maximum. Because of that maximum, the order in
 * which parts are added does not affect the result. Noise scales what is already in the grid, so
 * it belongs after the last part.
 */
#include "DensityVolume.h"

#include "Noise.h"

#include <algorithm>
#include <cmath>

namespace {

// Far enough outside for every material to give air.
constexpr double kFar = 1e9;

} // namespace

DensityVolume::DensityVolume(int nx, int ny, int nz)
    : nx_(nx), ny_(ny), nz_(nz), values_(std::size_t(nx) * std::size_t(ny) * std::size_t(nz), 0.0f)
{
}

// Gives half-open index ranges although the box is inclusive: 2.3 to 5.0 becomes 3 to 6, covering
// voxels 3, 4 and 5. Clamping happens before the cast, so a box reaching outside the grid still
// yields valid indices.
DensityVolume::Range DensityVolume::voxelsIn(const Box& box) const
{
    const double lo[3] = {box.lo.x, box.lo.y, box.lo.z};
    const double hi[3] = {box.hi.x, box.hi.y, box.hi.z};
    const int extent[3] = {nx_, ny_, nz_};
    Range range{};
    for (int axis = 0; axis < 3; ++axis) {
        range.lo[axis] =
            static_cast<int>(std::clamp(std::ceil(lo[axis]), 0.0, double(extent[axis])));
        range.hi[axis] =
            static_cast<int>(std::clamp(std::floor(hi[axis]) + 1.0, 0.0, double(extent[axis])));
    }
    return range;
}

void DensityVolume::unitePrimitive(const Part& part, const Primitive& primitive,
                                   const Range& partRange, std::vector<double>& distances) const
{
    // The primitive's box grows by the part's margin, then is cut to the part's range so that no
    // index falls outside `distances`.
    const Range r = voxelsIn(primitive.bounds().expanded(part.margin()));
    const int lo[3] = {std::max(r.lo[0], partRange.lo[0]), std::max(r.lo[1], partRange.lo[1]),
                       std::max(r.lo[2], partRange.lo[2])};
    const int hi[3] = {std::min(r.hi[0], partRange.hi[0]), std::min(r.hi[1], partRange.hi[1]),
                       std::min(r.hi[2], partRange.hi[2])};
    const std::size_t sx = std::size_t(partRange.hi[0] - partRange.lo[0]);
    const std::size_t sy = std::size_t(partRange.hi[1] - partRange.lo[1]);
    for (int k = lo[2]; k < hi[2]; ++k)
        for (int j = lo[1]; j < hi[1]; ++j)
            for (int i = lo[0]; i < hi[0]; ++i) {
                // Offsets are relative to the part's range, x fastest. With sx = 10 and sy = 4,
                // offset (2, 1, 3) gives 2 + 10 * (1 + 4 * 3) = 132.
                const std::size_t at =
                    std::size_t(i - partRange.lo[0]) +
                    sx * (std::size_t(j - partRange.lo[1]) + sy * std::size_t(k - partRange.lo[2]));
                distances[at] = part.unite(distances[at],
                                           primitive.distance({double(i), double(j), double(k)}));
            }
}

void DensityVolume::add(const Part& part)
{
    const Range range = voxelsIn(part.bounds());
    if (range.isEmpty())
        return;
    // The part's distance field over its own box: every primitive is united
    // into it before any density is taken, so overlaps have no inner shells.
    std::vector<double> distances(range.count(), kFar);
    for (const Primitive& primitive : part.primitives())
        unitePrimitive(part, primitive, range, distances);
    // Walks in the same x-fastest order as unitePrimitive; the increment sits in the loop header
    // so that `continue` also advances it.
    std::size_t at = 0;
    for (int k = range.lo[2]; k < range.hi[2]; ++k)
        for (int j = range.lo[1]; j < range.hi[1]; ++j)
            for (int i = range.lo[0]; i < range.hi[0]; ++i, ++at) {
                if (distances[at] >= kFar)
                    continue;
                const float value = static_cast<float>(
                    part.density(distances[at], {double(i), double(j), double(k)}));
                float& voxel = values_[index(i, j, k)];
                voxel = std::max(voxel, value);
            }
}

void DensityVolume::addNoise(std::uint64_t seed, double amplitude)
{
    const Noise noise(seed);
    for (int k = 0; k < nz_; ++k)
        for (int j = 0; j < ny_; ++j)
            for (int i = 0; i < nx_; ++i) {
                float& voxel = values_[index(i, j, k)];
                // Scaling only filled voxels keeps air at exactly zero.
                if (voxel > 0.0f)
                    voxel = static_cast<float>(voxel * (1.0 + amplitude * noise.white(i, j, k)));
            }
}

std::vector<std::uint16_t> DensityVolume::quantized() const
{
    std::vector<std::uint16_t> voxels(values_.size());
    std::transform(values_.begin(), values_.end(), voxels.begin(), [](float v) {
        // Limits the value before rounding half up, so 1234.5 becomes 1235.
        const double clamped = std::clamp(double(v), 0.0, double(kMaxIntensity));
        return static_cast<std::uint16_t>(std::floor(clamped + 0.5));
    });
    return voxels;
}
