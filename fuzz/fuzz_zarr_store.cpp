// libFuzzer entry for OME-Zarr stores (src/import/zarr): the input is a
// store's files split at kNextFile — a `.zarray`, then its first chunk,
// then (when present) a `.zattrs` that makes the folder an OME-NGFF group
// with the array as level "0". They are written to a private folder
// emptied for every input, opened by ZarrImage and read by ZarrLevelReader
// when the level needs at most 64 MiB. The metadata alone is also parsed
// as `.zattrs`. A refusal must be a ZarrError that says why; a level that
// is read must be a valid .dat block of 12-bit voxels. Anything else (another
// exception, a crash, a sanitizer report) aborts.

#include "Volume.h"
#include "ZarrArrayMetadata.h"
#include "ZarrError.h"
#include "ZarrImage.h"
#include "ZarrLevelReader.h"
#include "ZarrMultiscales.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QString>
#include <cstdint>
#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace {

const QByteArray kNextFile = QByteArrayLiteral("\n--quenfar-next-file--\n");
constexpr std::uint64_t kMemoryBound = std::uint64_t(64) << 20;

QString folder()
{
    static const QString path =
        QDir::temp().filePath(QStringLiteral("quenfar-fuzz-zarr-%1").arg(::getpid()));
    return path;
}

void write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        std::abort();
}

// The first chunk's key for the array's rank and separator, as far as the
// metadata can be read; "0.0.0" otherwise.
QString firstKey(const QByteArray& zarray)
{
    try {
        const ZarrArrayMetadata meta = ZarrArrayMetadata::parse(zarray);
        return meta.chunkKey(std::vector<std::int64_t>(std::size_t(meta.axisCount()), 0));
    } catch (const ZarrError&) {
        return QStringLiteral("0.0.0");
    }
}

QList<QByteArray> split(const QByteArray& input)
{
    QList<QByteArray> parts;
    qsizetype from = 0;
    for (qsizetype at = input.indexOf(kNextFile); at >= 0; at = input.indexOf(kNextFile, from)) {
        parts << input.mid(from, at - from);
        from = at + kNextFile.size();
    }
    parts << input.mid(from);
    return parts;
}

void checkRefusal(const ZarrError& error)
{
    if (error.detail().isEmpty())
        std::abort();
}

void readStore(const QString& path)
{
    try {
        const ZarrImage image = ZarrImage::open(path);
        for (int level = 0; level < image.levelCount(); ++level) {
            if (ZarrLevelReader::bytesNeeded(image, level) > kMemoryBound)
                continue;
            const ZarrLevelVolume volume = ZarrLevelReader::read(image, level, 0, std::nullopt);
            const Volume checked = Volume::fromBlock(volume.block);
            for (std::uint64_t i = 0; i < checked.voxelCount(); ++i)
                if (Volume::voxelAt(checked.voxelBytes(), std::size_t(i)) > 4095)
                    std::abort();
        }
    } catch (const ZarrError& error) {
        checkRefusal(error);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const QList<QByteArray> parts = split(input);
    try {
        ZarrMultiscales::parse(parts.value(0));
    } catch (const ZarrError& error) {
        checkRefusal(error);
    }
    QDir(folder()).removeRecursively();
    const bool group = parts.size() > 2;
    const QString array = group ? folder() + QStringLiteral("/0") : folder();
    QDir().mkpath(array);
    write(array + QStringLiteral("/.zarray"), parts.value(0));
    if (parts.size() > 1) {
        const QString key = firstKey(parts.value(0));
        QDir().mkpath(QFileInfo(array + QLatin1Char('/') + key).path());
        write(array + QLatin1Char('/') + key, parts.value(1));
    }
    if (group) {
        write(folder() + QStringLiteral("/.zgroup"), "{\"zarr_format\": 2}");
        write(folder() + QStringLiteral("/.zattrs"), parts.value(2));
    }
    readStore(folder());
    return 0;
}
