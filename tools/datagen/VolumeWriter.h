#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Writes a volume as a ".dat.bz2" file: the little-endian header of three
// 16-bit extents and the 16-bit voxels, x fastest, held as one bzip2 stream
// (blocks of 100k, so that they inflate in parallel). Every failure throws std::runtime_error naming the file.
class VolumeWriter {
  public:
    // The uncompressed ".dat" bytes. `voxels` must hold nx·ny·nz values.
    static std::vector<char> serialize(std::uint16_t nx, std::uint16_t ny, std::uint16_t nz,
                                       const std::vector<std::uint16_t>& voxels);
    static std::vector<char> compress(const std::vector<char>& data);
    // Writes `data` to a temporary file beside `path` and renames it into
    // place, so that an interrupted run never leaves a partial file at `path`.
    static void writeAtomically(const std::filesystem::path& path, const std::vector<char>& data);
};
