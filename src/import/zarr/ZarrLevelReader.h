#pragma once

#include "IntensityMapping.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <utility>

class ZarrImage;

// One level of an OME-Zarr image read into the viewer's 16-bit block (see
// Volume.h), mapped onto 0…4095, and where it lies.
struct ZarrLevelVolume {
    QByteArray block;
    IntensityMapping mapping;
    std::array<double, 3> spacing; // x, y, z
    std::array<double, 3> origin;  // the first voxel's centre
    QString unit;                  // of spacing and origin; empty when the store names none
};

// Reads a level, decoding its chunks on every core: each thread decodes a
// chunk into a buffer of its own and moves its voxels into their place in
// the block, so the level is held once (no second full copy).
//
// The default mapping needs the data's range before any voxel is mapped.
// Types of at most 16 bits are read once, kept as their 16-bit words in the
// block while the range is taken, and then mapped in place through a table
// of 65536 entries. Wider types (32-bit integers, floats) are decoded
// twice: a first pass takes the range, the second maps; decoding is the
// price, no memory. With a window, every type is read once.
class ZarrLevelReader {
public:
    // The bytes reading `level` needs at most, from its metadata alone: the
    // block, and per thread a chunk's file and its decoded chunk. For the
    // caller to check against AvailableMemory before anything is allocated.
    static std::uint64_t bytesNeeded(const ZarrImage& image, int level);

    // Time point `timePoint` (0 without a time axis) of `level`, through
    // `window` when given (the caller's, or the store's `omero` window),
    // the data's own finite minimum…maximum otherwise. Throws ZarrError for
    // a side longer than 65535 voxels, a time point out of range, and any
    // chunk that cannot be read (ZarrStore, ZarrCodec).
    static ZarrLevelVolume read(const ZarrImage& image, int level, int timePoint,
                                std::optional<std::pair<double, double>> window);

    // Time points 0 … `count` − 1 of `level` into `blocks` (the caller's
    // memory, `count` blocks one after another, each of blockBytes), with
    // one mapping over them all, which is returned. Throws as read does.
    static IntensityMapping readInto(const ZarrImage& image, int level, int count,
                                     std::optional<std::pair<double, double>> window,
                                     unsigned char* blocks);
    // One block of `level`: its header and voxels.
    static std::uint64_t blockBytes(const ZarrImage& image, int level);
};
