#pragma once

#include "ZarrCodec.h"

#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class Volume;

// Writes a 16-bit volume as an OME-Zarr 0.4 pyramid: level "0" the voxels
// as stored ("<u2", the spacing as its scale), each further level halving
// every axis (ZarrHalving) until the largest side is at most 256; chunks
// of `chunk`³ stored at full size, "/" between a key's indices, chunks that
// hold only 0 (the fill value) left out. The store is written into a
// temporary folder beside the target and renamed into place when whole; on
// failure or cancel that folder is removed and the target is as it was.
class ZarrPyramidWriter {
public:
    static constexpr std::int64_t kLargestCoarseSide = 256;

    struct Source {
        const unsigned char* voxels; // x·y·z little-endian 16-bit words, x fastest; non-owning
        std::array<std::int64_t, 3> size;
        std::array<double, 3> spacing{1.0, 1.0, 1.0}; // x, y, z
        std::array<double, 3> origin{0.0, 0.0, 0.0};
        QString unit; // an OME-NGFF unit ("millimeter"), or empty for none
        // The display window written as `omero.channels[0].window`: the
        // viewer's own voxels give 0…4095, so that the store reopens with
        // the voxels it was written from. None writes no `omero`.
        std::optional<std::pair<double, double>> window = std::nullopt;

        // The viewer's volume as it is held (its voxels, extents and
        // spacing), with the window 0…4095; the volume must hold its voxels
        // while the store is written.
        static Source of(const Volume& volume);
    };

    struct Options {
        int chunk = 64; // 1…1024
        ZarrCodec::Writing compressor = ZarrCodec::Writing::BloscZstd;
    };

    // Every level's x, y, z as write makes them, finest first.
    static std::vector<std::array<std::int64_t, 3>>
    levelSizes(const std::array<std::int64_t, 3>& size);

    // Called with the fraction done (0…1) between batches of chunks, on the
    // calling thread; returning false cancels.
    using Progress = std::function<bool(double fraction)>;

    // True when written, false when cancelled. Throws ZarrError with the
    // system's reason when the store cannot be written, and when the
    // target exists but is no Zarr store (a folder of other things is not
    // replaced).
    static bool write(const Source& source, const QString& target, const Options& options,
                      const Progress& progress);
};
