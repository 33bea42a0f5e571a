#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

// What a file's header announces, read before any voxel is: the extents of
// every dimension, the pixel and its component. Decides whether the image
// can become a volume and how much memory reading it takes, so that nothing
// is allocated for a file that would be refused.
struct AnnouncedImage {
    static constexpr std::uint64_t kMaxExtent = 65535;

    std::vector<std::uint64_t> extents; // per dimension, x first
    QString pixelType;                  // ITK's name: "scalar", "rgb", "vector", ...
    unsigned components = 1;
    QString componentType; // "uint8" … "float64"; empty for one Quenfar does not read (long double)
    unsigned componentSize = 0; // bytes
    // The reader can read the first volume of a 4D file alone; otherwise it
    // reads the whole file and keeps the first volume.
    bool readsFirstVolumeAlone = false;
    // The reader reads into a buffer of its own and copies from it
    // (niftilib under ITK's NIfTI reader): what it reads is held twice.
    bool readerCopies = false;

    // Why the image is not a volume to show, in words naming what was
    // found ("an RGB image", "a 2D image of 512 × 512", "an image of
    // 70000 × 4 × 4, longer than 65535 voxels on a side"); nothing when it
    // is one: a scalar image of three dimensions, or of four (the first
    // volume is read) or more whose extents past the fourth are all 1.
    std::optional<QString> refusal() const;

    // Voxels of the first volume.
    std::uint64_t volumeVoxels() const;
    // Time points: the fourth extent, 1 for a 3D image.
    std::uint64_t timePoints() const;

    // The most memory the reading holds at once, in bytes, saturating: the
    // file's pixels as read (`readComponentSize` bytes a component, for a
    // reader that converts), all time points when they cannot be read
    // alone, the reader's own copy of what it reads, beside the 16-bit
    // voxels made from them.
    std::uint64_t bytesToRead(unsigned readComponentSize) const;
    // The same for every time point kept: all time points' pixels as read,
    // the reader's copy of them, and the 16-bit voxels of each. For a 3D
    // image, bytesToRead.
    std::uint64_t bytesToReadAll(unsigned readComponentSize) const;

    // "512 × 512 × 300"
    QString extentsText() const;
};
