#include "VolumeStatistics.h"

#include <QtEndian>

#include <algorithm>
#include <vector>

namespace {

inline std::uint16_t voxelAt(const unsigned char* voxels, std::size_t index)
{
    return qFromLittleEndian<std::uint16_t>(voxels + 2 * index);
}

// One step of a column's running mean: the sum is kept in single precision,
// each term (v << 4) / 65535 is formed and added in double precision.
inline float accumulate(float sum, std::uint16_t v)
{
    return static_cast<float>(static_cast<double>(sum) +
                              static_cast<double>(static_cast<unsigned>(v) << 4) / 65535.0);
}

} // namespace

VolumeStatistics VolumeStatistics::compute(std::uint16_t x, std::uint16_t y, std::uint16_t z,
                                           const unsigned char* voxels)
{
    VolumeStatistics s;
    s.size_max = static_cast<float>(std::max({x, y, z}));
    s.size_min = static_cast<float>(std::min({x, y, z}));
    s.size_x = static_cast<float>(x) / s.size_max;
    s.size_y = static_cast<float>(y) / s.size_max;
    s.size_z = static_cast<float>(z) / s.size_max;
    s.maxsum = maxsumSequential(x, y, z, voxels);
    return s;
}

float VolumeStatistics::maxsumSequential(std::uint16_t x, std::uint16_t y, std::uint16_t z,
                                         const unsigned char* voxels)
{
    // The term of every possible voxel value, computed once: a lookup replaces
    // a division per voxel and yields the very same doubles.
    static const std::vector<double> terms = [] {
        std::vector<double> t(65536);
        for (unsigned v = 0; v < t.size(); ++v)
            t[v] = static_cast<double>(v << 4) / 65535.0;
        return t;
    }();
    // Every column's sum receives its terms in k order, exactly as in the
    // column-by-column definition, so the rounding of each sum is the same;
    // only the interleaving between columns differs, which does not matter.
    const std::size_t slice = std::size_t(x) * y;
    std::vector<float> sums(slice, 0.0f);
    const double* term = terms.data();
    const unsigned char* p = voxels;
    for (std::size_t k = 0; k < z; ++k) {
        for (std::size_t c = 0; c < slice; ++c, p += 2)
            sums[c] = static_cast<float>(static_cast<double>(sums[c]) +
                                         term[qFromLittleEndian<std::uint16_t>(p)]);
    }
    // All sums are non-negative and none is NaN, so the largest value does not
    // depend on the order in which the columns are compared.
    float maxsum = 0.0f;
    for (float sum : sums)
        if (sum > maxsum)
            maxsum = sum;
    return maxsum / static_cast<float>(z);
}

float VolumeStatistics::maxsumColumnOrder(std::uint16_t x, std::uint16_t y, std::uint16_t z,
                                          const unsigned char* voxels)
{
    float maxsum = 0.0f;
    for (std::size_t i = 0; i < x; ++i) {
        for (std::size_t j = 0; j < y; ++j) {
            float sum = 0.0f;
            for (std::size_t k = 0; k < z; ++k)
                sum = accumulate(sum, voxelAt(voxels, i + std::size_t(x) * (j + std::size_t(y) * k)));
            if (sum > maxsum)
                maxsum = sum;
        }
    }
    return maxsum / static_cast<float>(z);
}
