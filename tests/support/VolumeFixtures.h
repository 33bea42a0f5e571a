#pragma once

// The tests' fixture files: volume blocks in the .dat layout, and the one
// writer of fixture files, which stops the test run when the file cannot be
// written (a test would otherwise fail later for a reason it does not name).

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QtEndian>
#include <cstdint>
#include <vector>

// Builds volume blocks in the file layout: three little-endian 16-bit
// extents, then the voxels, x fastest. The voxels are not checked against
// the extents, so that a block can lie about its size.
inline QByteArray volumeBlock(std::uint16_t x, std::uint16_t y, std::uint16_t z,
                              const std::vector<std::uint16_t>& voxels)
{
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
    return volumeBlock(x, y, z, std::vector<std::uint16_t>(std::size_t(x) * y * z, value));
}

// An n³ volume with two slabs across `depthAxis` (0 x, 1 y, 2 z): 4095 in
// [40, 56) and 2048 in [8, 24) when `highAtHighEnd`, swapped otherwise;
// 0 elsewhere. For telling from which side a projection looks.
inline QByteArray twoSlabVolume(int n, int depthAxis, bool highAtHighEnd)
{
    std::vector<std::uint16_t> v(std::size_t(n) * n * n, 0);
    for (int k = 0; k < n; ++k)
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                const int d = depthAxis == 0 ? i : depthAxis == 1 ? j : k;
                const bool upper = d >= 40 && d < 56;
                const bool lower = d >= 8 && d < 24;
                const bool bright = highAtHighEnd ? upper : lower;
                const bool dim = highAtHighEnd ? lower : upper;
                v[std::size_t(i + n * (j + n * k))] = bright ? 4095 : dim ? 2048 : 0;
            }
    return volumeBlock(std::uint16_t(n), std::uint16_t(n), std::uint16_t(n), v);
}

// A 4 × 2 × 1 volume of distinct values from 0 to 4095.
inline QByteArray tinyVolume()
{
    return volumeBlock(4, 2, 1, {0, 10, 100, 1000, 4095, 20, 200, 2000});
}

namespace fixtures {

inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write the fixture %s", qPrintable(path));
}

// Returns the file's path in `dir`.
inline QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = QDir(dir.path()).filePath(name);
    writeFile(path, bytes);
    return path;
}

} // namespace fixtures
