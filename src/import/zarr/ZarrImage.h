#pragma once

#include "ZarrArrayMetadata.h"
#include "ZarrMultiscales.h"
#include "ZarrStore.h"

#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

// An OME-Zarr image (a group with `multiscales`) or a bare Zarr v2 array,
// opened: every level's `.zarray` read and checked against the axes, no
// chunk read yet. What a caller needs to choose a level: each level's
// extents, its spacing and origin, and the memory reading it takes.
class ZarrImage {
public:
    // `path` is the store's folder or a path inside it (a level's folder,
    // a chunk, a metadata file): the nearest folder upwards that holds an
    // OME-NGFF group is opened, or else the nearest bare array. Throws
    // ZarrError when there is none, for a Zarr v3 store (named), and for
    // metadata that is malformed or not read (see ZarrArrayMetadata,
    // ZarrMultiscales), or a channel axis of more than one channel.
    static ZarrImage open(const QString& path);

    const ZarrStore& store() const { return store_; }
    const ZarrMultiscales& multiscales() const { return multiscales_; }
    int levelCount() const { return int(levels_.size()); }
    const ZarrArrayMetadata& level(int index) const { return levels_[std::size_t(index)]; }
    // The level's folder relative to the store's ("" for a bare array).
    QString levelPath(int index) const;
    int timePoints() const;

    // x, y, z of a level, in voxels.
    std::array<std::int64_t, 3> extents(int index) const;
    // The distance between voxel centres along x, y, z, and the first
    // voxel's centre, in the spatial axes' unit.
    std::array<double, 3> spacing(int index) const;
    std::array<double, 3> origin(int index) const;
    // The x axis's unit ("micrometer"), empty when none is given.
    QString unit() const;

    // The finest level whose reading fits `availableBytes` (see
    // ZarrLevelReader::bytesNeeded) and whose every side is at most
    // `maxSide` voxels (the graphics card's 3D texture limit, and at most
    // 65535 for the volume's header); none when not even the coarsest does.
    std::optional<int> finestFitting(std::uint64_t availableBytes, std::int64_t maxSide) const;
    // "level 2 of 5, ¼ resolution" (1-based; "full resolution" for the
    // first).
    QString levelText(int index) const;

private:
    ZarrImage(ZarrStore store, ZarrMultiscales multiscales)
        : store_(std::move(store)), multiscales_(std::move(multiscales))
    {
    }

    void readLevels();
    void checkChannels() const;

    ZarrStore store_;
    ZarrMultiscales multiscales_;
    std::vector<ZarrArrayMetadata> levels_;
};
