/*
 * Turns a volume's voxels into little-endian 16-bit words holding the viewer's intensities.
 * mappingOf comes first: it sweeps the voxels for their finite range and settles the mapping,
 * which store or storeTurned then applies in a second sweep. The sweeps run in chunks of voxel
 * indices: the writing ones fill just the words of their own range and need no lock, while the
 * range sweep merges its chunks' results under a mutex.
 */
#include "IntensityConversion.h"

#include "ParallelChunks.h"
#include "SourceIntensities.h"

#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <mutex>
#include <type_traits>
#include <utility>

namespace {

// Chunks of the conversion's sweeps: large enough that a thread's start
// is paid many times over.
constexpr std::size_t kVoxelsPerChunk = std::size_t(1) << 18;

// The smallest and largest finite value, in the source type; NaN and
// infinities are skipped. Low above high when there is none.
template <class T> std::pair<double, double> finiteRange(const T* voxels, std::size_t count)
{
    std::mutex merge;
    // The range starts inverted, +∞ above −∞, so the first chunk merged replaces both ends and a
    // volume without a finite value returns low above high.
    double low = std::numeric_limits<double>::infinity();
    double high = -low;
    ParallelChunks::run(count, kVoxelsPerChunk, [&](std::size_t begin, std::size_t end) {
        // Kept in T, so the loop compares voxels without converting each one. The largest value
        // starts from lowest(), not min(), which for floating types is the smallest positive
        // normal number.
        T chunkLow = std::numeric_limits<T>::max();
        T chunkHigh = std::numeric_limits<T>::lowest();
        bool any = false;
        for (std::size_t i = begin; i < end; ++i) {
            const T v = voxels[i];
            if constexpr (std::is_floating_point_v<T>)
                if (!std::isfinite(v))
                    continue;
            chunkLow = std::min(chunkLow, v);
            chunkHigh = std::max(chunkHigh, v);
            any = true;
        }
        if (!any)
            return;
        // Taken once per chunk, not per voxel, so threads seldom wait for each other.
        const std::lock_guard lock(merge);
        // Beyond 2^53 a 64-bit integer is rounded on its way to double, so the ends of such a
        // range can differ slightly from the voxels' values.
        low = std::min(low, double(chunkLow));
        high = std::max(high, double(chunkHigh));
    });
    return {low, high};
}

} // namespace

template <class T>
IntensityMapping IntensityConversion::mappingOf(const T* voxels, std::size_t count,
                                                const QString& sourceType, bool integer,
                                                const ImportOptions& options)
{
    auto [low, high] = finiteRange(voxels, count);
    // The inverted range becomes 0…0, whose scale is 0: map then gives 0 for each voxel, +∞
    // included, since ∞ × 0 is NaN and fails its test for above 0.
    if (low > high) // no finite value at all
        low = high = 0.0;
    const IntensityMapping own(sourceType, IntensityMapping::Kind::DataRange, low, high);
    // A window equal to the data's own range is no choice of its own: it stays a DataRange, and
    // its text gets no "(window)".
    if (!options.window || *options.window == IntensityWindow{own.low(), own.high()})
        return own;
    // Documents saved when integer data within 0…4095 was kept as stored
    // keep the range 0…4095, and with it the voxels they were saved with.
    if (integer && low >= 0.0 && high <= IntensityMapping::kMaxIntensity &&
        *options.window == IntensityWindow{0.0, double(IntensityMapping::kMaxIntensity)})
        return IntensityMapping::asStored(sourceType, low, high);
    return IntensityMapping(sourceType, IntensityMapping::Kind::Window, options.window->first,
                            options.window->second);
}

template <class T>
void IntensityConversion::store(const T* voxels, std::size_t count, const IntensityMapping& mapping,
                                unsigned char* out)
{
    // The type test keeps floating data on the mapping path whatever the kind. The plain cast fits
    // only integers within 0…4095, which mappingOf checks before it gives AsStored.
    const bool asStored =
        std::is_integral_v<T> && mapping.kind() == IntensityMapping::Kind::AsStored;
    ParallelChunks::run(count, kVoxelsPerChunk, [&](std::size_t begin, std::size_t end) {
        if (asStored) {
            for (std::size_t i = begin; i < end; ++i)
                qToLittleEndian<std::uint16_t>(std::uint16_t(voxels[i]), out + 2 * i);
        } else {
            for (std::size_t i = begin; i < end; ++i)
                qToLittleEndian<std::uint16_t>(mapping.map(double(voxels[i])), out + 2 * i);
        }
    });
}

template <class T>
void IntensityConversion::storeTurned(const T* voxels, const AxisPermutation::Extents& fileExtents,
                                      const AxisPermutation& turn, const IntensityMapping& mapping,
                                      unsigned char* out)
{
    const bool asStored =
        std::is_integral_v<T> && mapping.kind() == IntensityMapping::Kind::AsStored;
    // Extents after the turn: they set the order of writing, while walk holds the jumps in the
    // file's voxels for one step along each turned axis.
    const AxisPermutation::Extents e = turn.turned(fileExtents);
    const AxisPermutation::Walk walk = turn.walk(fileExtents);
    const std::size_t count = e[0] * e[1] * e[2];
    // Chunks of the turned volume, read from the file's voxels with the
    // walk's steps: each chunk writes in order and reads with fixed strides.
    ParallelChunks::run(count, kVoxelsPerChunk, [&](std::size_t begin, std::size_t end) {
        // A chunk may begin in the middle of a row, so its first index is split into turned
        // coordinates. With extents 4 × 3 × 2 and begin 17: i = 17 % 4 = 1, j = 4 % 3 = 1, k = 17
        // / 12 = 1.
        std::size_t i = begin % e[0];
        std::size_t j = (begin / e[0]) % e[1];
        std::size_t k = begin / (e[0] * e[1]);
        const auto sourceOf = [&] {
            return walk.start + std::int64_t(i) * walk.step[0] + std::int64_t(j) * walk.step[1] +
                   std::int64_t(k) * walk.step[2];
        };
        std::int64_t source = sourceOf();
        for (std::size_t n = begin; n < end; ++n) {
            const T v = voxels[source];
            qToLittleEndian<std::uint16_t>(asStored ? std::uint16_t(v) : mapping.map(double(v)),
                                           out + 2 * n);
            // Within a row one addition finds the next voxel; the full sum is formed only where a
            // row ends.
            if (++i < e[0]) {
                source += walk.step[0];
                continue;
            }
            // Carries like an odometer, i into j and j into k. After the volume's last voxel k
            // equals e[2] and source may point outside the file's voxels, but the loop ends before
            // it is read.
            i = 0;
            if (++j == e[1]) {
                j = 0;
                ++k;
            }
            source = sourceOf();
        }
    });
}

// The templates' bodies are visible in this .cpp alone, so other sources link against the
// instantiations listed here. A pixel type left out compiles at its call and fails at the link.
#define QUENFAR_CONVERSION_OF(T)                                                                   \
    template IntensityMapping IntensityConversion::mappingOf<T>(                                   \
        const T*, std::size_t, const QString&, bool, const ImportOptions&);                        \
    template void IntensityConversion::store<T>(const T*, std::size_t, const IntensityMapping&,    \
                                                unsigned char*);                                   \
    template void IntensityConversion::storeTurned<T>(const T*, const AxisPermutation::Extents&,   \
                                                      const AxisPermutation&,                      \
                                                      const IntensityMapping&, unsigned char*);
QUENFAR_CONVERSION_OF(std::uint8_t)
QUENFAR_CONVERSION_OF(std::int8_t)
QUENFAR_CONVERSION_OF(std::uint16_t)
QUENFAR_CONVERSION_OF(std::int16_t)
QUENFAR_CONVERSION_OF(std::uint32_t)
QUENFAR_CONVERSION_OF(std::int32_t)
QUENFAR_CONVERSION_OF(std::uint64_t)
QUENFAR_CONVERSION_OF(std::int64_t)
QUENFAR_CONVERSION_OF(float)
QUENFAR_CONVERSION_OF(double)
#undef QUENFAR_CONVERSION_OF
