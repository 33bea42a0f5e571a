/*
 * Shrinks a 16-bit volume to half its sides by averaging blocks of up to eight voxels. The work is
 * split by output slices, so the threads write separate parts of the result and need no lock. The
 * input is only read.
 */
#include "ZarrHalving.h"

#include "ParallelChunks.h"

#include <QtEndian>
#include <algorithm>

std::array<std::int64_t, 3> ZarrHalving::halvedSize(const std::array<std::int64_t, 3>& size)
{
    // Adding 1 first rounds up: 5 gives 3, and a side of 1 stays 1.
    return {(size[0] + 1) / 2, (size[1] + 1) / 2, (size[2] + 1) / 2};
}

std::vector<unsigned char> ZarrHalving::halve(const unsigned char* voxels,
                                              const std::array<std::int64_t, 3>& size)
{
    const std::array<std::int64_t, 3> out = halvedSize(size);
    std::vector<unsigned char> result(std::size_t(2 * out[0] * out[1] * out[2]));
    const auto at = [&](std::int64_t x, std::int64_t y, std::int64_t z) {
        return std::uint32_t(
            qFromLittleEndian<std::uint16_t>(voxels + 2 * ((z * size[1] + y) * size[0] + x)));
    };
    ParallelChunks::run(std::size_t(out[2]), 1, [&](std::size_t begin, std::size_t end) {
        for (std::int64_t z = std::int64_t(begin); z < std::int64_t(end); ++z)
            for (std::int64_t y = 0; y < out[1]; ++y)
                for (std::int64_t x = 0; x < out[0]; ++x) {
                    // Eight words of 65535 sum to 524280, which 16 bits could not hold.
                    std::uint32_t sum = 0;
                    std::uint32_t count = 0;
                    // The cap leaves out missing neighbours: with size[0] = 5, x = 2 takes only i
                    // = 4. Since 2 * x < size[0], count is at least 1 for the division.
                    for (std::int64_t k = 2 * z; k < std::min(2 * z + 2, size[2]); ++k)
                        for (std::int64_t j = 2 * y; j < std::min(2 * y + 2, size[1]); ++j)
                            for (std::int64_t i = 2 * x; i < std::min(2 * x + 2, size[0]); ++i) {
                                sum += at(i, j, k);
                                ++count;
                            }
                    // Adding half of count rounds half up: 1 and 2 give (3 + 1) / 2 = 2.
                    const auto mean = std::uint16_t((sum + count / 2) / count);
                    qToLittleEndian(mean, result.data() + 2 * ((z * out[1] + y) * out[0] + x));
                }
    });
    return result;
}
