/*
 * Writes the elements of a decoded chunk, or one constant in their place, into the volume's 16-bit
 * voxels, or only gathers their range. copy() and fill() first pick an operation from the mode and
 * a C++ type from the data type, then run a sweep instantiated for that pair, so these choices are
 * made once per call and not per voxel. The sweeps compute positions and the operation decides
 * what becomes of each value. Place and target are not checked here, so the caller must keep them
 * inside both buffers.
 */
#include "ZarrChunkCopy.h"

#include "IntensityMapping.h"

#include <QtEndian>
#include <bit>
#include <cstring>
#include <type_traits>

namespace {

// The unsigned integer as wide as T, so that the byte order of floating types can be turned on
// plain integers before the bits are taken as a number.
template <typename T>
using Word = std::conditional_t<
    sizeof(T) == 1, std::uint8_t,
    std::conditional_t<sizeof(T) == 2, std::uint16_t,
                       std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>>>;

template <typename T, bool BigEndian> T load(const char* bytes)
{
    Word<T> word;
    // Copied rather than read through a cast pointer, which would break C++'s alignment and
    // aliasing rules.
    std::memcpy(&word, bytes, sizeof word);
    if constexpr (sizeof(T) > 1)
        word = BigEndian ? qFromBigEndian(word) : qFromLittleEndian(word);
    return std::bit_cast<T>(word);
}

void store(unsigned char* voxels, std::int64_t index, std::uint16_t value)
{
    // Voxel words are little-endian whatever the machine; word `index` begins at byte 2 * index.
    qToLittleEndian(value, voxels + 2 * index);
}

// What happens to each voxel, one struct per mode; the sweeps below are
// instantiated for each, so that the per-voxel work is inlined.
struct RawOp {
    unsigned char* voxels;
    ZarrChunkCopy::Range* range;
    template <typename T> void operator()(std::int64_t index, T value) const
    {
        // withType() instantiates this for the wide types too, where the body is empty: in Raw
        // mode they would leave voxels and range untouched.
        if constexpr (sizeof(T) <= 2) {
            // The offset keeps the order of signed values: -32768 becomes 0, 0 becomes 32768 and
            // 32767 becomes 65535.
            store(voxels, index,
                  std::is_signed_v<T> ? std::uint16_t(int(value) + 32768) : std::uint16_t(value));
            // The range is dereferenced without a test, here and in RangeOp, so these modes need
            // one; MappedOp does without, but needs a mapping.
            range->add(double(value));
        }
    }
};

struct MappedOp {
    unsigned char* voxels;
    const IntensityMapping* mapping;
    template <typename T> void operator()(std::int64_t index, T value) const
    {
        store(voxels, index, mapping->map(double(value)));
    }
};

struct RangeOp {
    ZarrChunkCopy::Range* range;
    template <typename T> void operator()(std::int64_t, T value) const
    {
        range->add(double(value));
    }
};

template <typename T, bool BigEndian, typename Op>
void sweep(const char* chunk, const ZarrChunkCopy::Place& p, const ZarrChunkCopy::Target& t,
           const Op& op)
{
    for (std::int64_t z = 0; z < p.count[2]; ++z)
        for (std::int64_t y = 0; y < p.count[1]; ++y) {
            // Strides count elements, hence the factor sizeof(T). With x fastest in a chunk 16
            // wide and 8 high the strides are 1, 16 and 128, so z = 1, y = 2 begins at element
            // 160, byte 320 for int16.
            const char* row =
                chunk + std::size_t(p.offset + z * p.stride[2] + y * p.stride[1]) * sizeof(T);
            // The row's first voxel in the volume. Width 100, height 50, start (10, 20, 3), z = 0
            // and y = 1 give (3 * 50 + 21) * 100 + 10 = 17110.
            const std::int64_t out =
                ((p.start[2] + z) * t.height + p.start[1] + y) * t.width + p.start[0];
            const std::size_t step = std::size_t(p.stride[0]) * sizeof(T);
            for (std::int64_t x = 0; x < p.count[0]; ++x)
                op(out + x, load<T, BigEndian>(row + std::size_t(x) * step));
        }
}

// Visits the same voxels as sweep(), but with no chunk to read it needs neither stride nor offset.
template <typename T, typename Op>
void fillSweep(T value, const ZarrChunkCopy::Place& p, const ZarrChunkCopy::Target& t, const Op& op)
{
    for (std::int64_t z = 0; z < p.count[2]; ++z)
        for (std::int64_t y = 0; y < p.count[1]; ++y) {
            const std::int64_t out =
                ((p.start[2] + z) * t.height + p.start[1] + y) * t.width + p.start[0];
            for (std::int64_t x = 0; x < p.count[0]; ++x)
                op(out + x, value);
        }
}

// Calls `f` with a value of the type's C++ type (any value: only its type
// counts).
template <typename F> void withType(ZarrDataType::Kind kind, const F& f)
{
    using Kind = ZarrDataType::Kind;
    switch (kind) {
    case Kind::UInt8:
        return f(std::uint8_t{});
    case Kind::UInt16:
        return f(std::uint16_t{});
    case Kind::Int16:
        return f(std::int16_t{});
    case Kind::UInt32:
        return f(std::uint32_t{});
    case Kind::Int32:
        return f(std::int32_t{});
    case Kind::Float32:
        return f(float{});
    case Kind::Float64:
        return f(double{});
    }
}

template <typename F>
void withOp(ZarrChunkCopy::Mode mode, unsigned char* voxels, const IntensityMapping* mapping,
            ZarrChunkCopy::Range* range, const F& f)
{
    switch (mode) {
    case ZarrChunkCopy::Mode::Raw:
        return f(RawOp{voxels, range});
    case ZarrChunkCopy::Mode::Mapped:
        return f(MappedOp{voxels, mapping});
    case ZarrChunkCopy::Mode::Range:
        return f(RangeOp{range});
    }
}

} // namespace

void ZarrChunkCopy::copy(const char* chunk, const Place& place, const Target& target,
                         Range* range) const
{
    withOp(mode_, target.voxels, mapping_, range, [&](const auto& op) {
        withType(type_.kind(), [&](auto sample) {
            using T = decltype(sample);
            // Byte order becomes a template argument here, which spares load() a test per element.
            if (type_.bigEndian())
                sweep<T, true>(chunk, place, target, op);
            else
                sweep<T, false>(chunk, place, target, op);
        });
    });
}

void ZarrChunkCopy::fill(double value, const Place& place, const Target& target, Range* range) const
{
    withOp(mode_, target.voxels, mapping_, range, [&](const auto& op) {
        withType(type_.kind(), [&](auto sample) {
            using T = decltype(sample);
            // The value must fit T, which ZarrArrayMetadata::checkFillValue() has established for
            // the integer types.
            fillSweep(static_cast<T>(value), place, target, op);
        });
    });
}

// Must stay the same conversion as RawOp's: an int16 of -5 becomes 32763. The value has to fit the
// type, as the casts do not clamp.
std::uint16_t ZarrChunkCopy::rawWord(ZarrDataType::Kind kind, double value)
{
    return kind == ZarrDataType::Kind::Int16 ? std::uint16_t(int(value) + 32768)
                                             : std::uint16_t(value);
}

// Undoes rawWord(): for int16 the word 32763 gives -5 again, while unsigned words are their own
// value.
double ZarrChunkCopy::rawValue(ZarrDataType::Kind kind, std::uint16_t word)
{
    return kind == ZarrDataType::Kind::Int16 ? double(int(word) - 32768) : double(word);
}
