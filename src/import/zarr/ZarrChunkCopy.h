#pragma once

#include "ZarrDataType.h"

#include <array>
#include <cmath>
#include <cstdint>

class IntensityMapping;

// Moves one decoded chunk's voxels to their place in the volume's 16-bit
// voxel array (x fastest), converting each from the chunk's dtype and byte
// order on the way. Three ways, for the reader's passes:
//   Raw     a type of at most 16 bits stored as its 16-bit word (int16
//           offset by 32768), for a table to map afterwards;
//   Mapped  each value through an IntensityMapping;
//   Range   nothing written, only the finite minimum and maximum taken.
class ZarrChunkCopy {
public:
    enum class Mode { Raw, Mapped, Range };

    // The finite values seen.
    struct Range {
        double low = HUGE_VAL;
        double high = -HUGE_VAL;
        void add(double value)
        {
            // NaN fails both comparisons; infinities are no range.
            if (std::isfinite(value)) {
                low = value < low ? value : low;
                high = value > high ? value : high;
            }
        }
        void merge(const Range& other)
        {
            add(other.low);
            add(other.high);
        }
    };

    // The part of a chunk inside the volume, and how to find it.
    struct Place {
        std::array<std::int64_t, 3> start;  // x, y, z of the chunk's first voxel
        std::array<std::int64_t, 3> count;  // voxels inside the volume along x, y, z
        std::array<std::int64_t, 3> stride; // in elements of the decoded chunk, along x, y, z
        std::int64_t offset;                // element of the chunk's (t, c) plane's first voxel
    };

    // The volume's voxel array: `voxels` of width × height × depth 16-bit
    // words, written where `place` says and nowhere else.
    struct Target {
        unsigned char* voxels;
        std::int64_t width;
        std::int64_t height;
    };

    ZarrChunkCopy(ZarrDataType type, Mode mode, const IntensityMapping* mapping)
        : type_(type), mode_(mode), mapping_(mapping)
    {
    }

    // From a decoded chunk.
    void copy(const char* chunk, const Place& place, const Target& target, Range* range) const;
    // An absent chunk: every voxel of its place takes `value` (the fill
    // value, which the metadata checked fits the type).
    void fill(double value, const Place& place, const Target& target, Range* range) const;

    // The 16-bit word Raw stores for a value of the type (at most 16 bits).
    static std::uint16_t rawWord(ZarrDataType::Kind kind, double value);
    // The value a Raw word stands for.
    static double rawValue(ZarrDataType::Kind kind, std::uint16_t word);

private:
    ZarrDataType type_;
    Mode mode_;
    const IntensityMapping* mapping_; // non-owning; used in Mapped mode only
};
