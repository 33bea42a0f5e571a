#include "VolumeWriter.h"

#include <bzlib.h>
#include <climits>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace {

// Shifts rather than copies memory, so the order holds on any host: 4095 (0x0fff) becomes ff, 0f.
void appendLittleEndian(std::vector<char>& out, std::uint16_t value)
{
    out.push_back(static_cast<char>(value & 0xff));
    out.push_back(static_cast<char>(value >> 8));
}

} // namespace

std::vector<char> VolumeWriter::serialize(std::uint16_t nx, std::uint16_t ny, std::uint16_t nz,
                                          const std::vector<std::uint16_t>& voxels)
{
    // The cast makes the whole product std::size_t; three promoted 16-bit extents could overflow
    // int.
    if (voxels.size() != std::size_t(nx) * ny * nz)
        throw std::runtime_error("voxel count does not match the extents");
    std::vector<char> out;
    out.reserve(6 + 2 * voxels.size());
    appendLittleEndian(out, nx);
    appendLittleEndian(out, ny);
    appendLittleEndian(out, nz);
    for (std::uint16_t v : voxels)
        appendLittleEndian(out, v);
    return out;
}

std::vector<char> VolumeWriter::compress(const std::vector<char>& data)
{
    // Blocks of 100k, the smallest: the loader inflates a stream's blocks
    // on all cores, and the beetle's mostly empty voxels fill only three
    // blocks of 900k (against 22 of 100k, for 3 % more bytes).
    constexpr int kBlockSize100k = 1;
    if (data.size() > UINT_MAX / 2)
        throw std::runtime_error("volume too large for one bzip2 call");
    // libbz2's documented worst case: 1% larger plus 600 bytes.
    auto capacity = static_cast<unsigned int>(data.size() + data.size() / 100 + 600);
    std::vector<char> out(capacity);
    // libbz2 does not write through the source pointer; its API lacks const.
    const int result =
        BZ2_bzBuffToBuffCompress(out.data(), &capacity, const_cast<char*>(data.data()),
                                 static_cast<unsigned int>(data.size()), kBlockSize100k,
                                 0 /* quiet */, 0 /* default work factor */);
    if (result != BZ_OK)
        throw std::runtime_error("bzip2 compression failed (code " + std::to_string(result) + ")");
    out.resize(capacity);
    return out;
}

void VolumeWriter::writeAtomically(const std::filesystem::path& path, const std::vector<char>& data)
{
    std::filesystem::path temporary = path;
    temporary += ".tmp";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        if (!file)
            throw std::runtime_error("cannot create " + temporary.string());
        file.write(data.data(), static_cast<std::streamsize>(data.size()));
        // Closing flushes the buffer, so a late write error shows in the check below, before the
        // rename.
        file.close();
        if (!file) {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            throw std::runtime_error("cannot write " + temporary.string());
        }
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    if (error) {
        // A separate code keeps the rename's error intact for the message.
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        throw std::runtime_error("cannot rename " + temporary.string() + " to " + path.string() +
                                 ": " + error.message());
    }
}
