/*
 * Serialises test volumes into byte blocks in memory, with the uniform variant filling a voxel
 * vector and handing it to the general one.
 */
#pragma once

#include <QByteArray>
#include <QtEndian>
#include <cstdint>
#include <vector>

// Builds volume blocks in the file layout: three little-endian 16-bit
// extents, then the voxels, x fastest.
inline QByteArray volumeBlock(std::uint16_t x, std::uint16_t y, std::uint16_t z,
                              const std::vector<std::uint16_t>& voxels)
{
    // The extents are not checked against the voxels: pass x·y·z of them. A 2×1×1 volume takes 10
    // bytes.
    QByteArray block(6 + 2 * qsizetype(voxels.size()), '\0');
    auto* p = reinterpret_cast<unsigned char*>(block.data());
    qToLittleEndian<std::uint16_t>(x, p);
    qToLittleEndian<std::uint16_t>(y, p + 2);
    qToLittleEndian<std::uint16_t>(z, p + 4);
    for (std::size_t i = 0; i < voxels.size(); ++i)
        qToLittleEndian<std::uint16_t>(voxels[i], p + 6 + 2 * i);
    return block;
}

inline QByteArray uniformVolume(std::uint16_t x, std::uint16_t y, std::uint16_t z,
                                std::uint16_t value)
{
    // Widening x first keeps the product out of int.
    return volumeBlock(x, y, z, std::vector<std::uint16_t>(std::size_t(x) * y * z, value));
}
