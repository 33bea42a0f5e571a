/*
 * Turns one level of a Zarr image into an ImportedVolume. The level is chosen first, from extents
 * and byte counts alone, then the number of time points, and only then is the block for the voxels
 * allocated and filled by ZarrLevelReader. The memory limit governs both choices. Whatever was
 * decided against the request is put into notes that travel with the volume's source.
 */
#include "ZarrVolumeImporter.h"

#include "AvailableMemory.h"
#include "VolumeHeader.h"
#include "VolumeImportError.h"
#include "VolumeMemoryError.h"
#include "ZarrImage.h"
#include "ZarrLevelReader.h"

#include <QFileInfo>
#include <algorithm>
#include <limits>

namespace {

// The ReaderProcess's guess where no GL context has said.
constexpr int kUnknownSide = 2048;

// The header's sides have 16 bits. Clamping keeps a long side from wrapping: 70000 becomes 65535,
// where a bare cast would give 4464.
VolumeHeader headerOf(const std::array<std::int64_t, 3>& e)
{
    const auto side = [](std::int64_t v) {
        return std::uint16_t(std::min<std::int64_t>(v, 65535));
    };
    return VolumeHeader{side(e[0]), side(e[1]), side(e[2])};
}

QString extentsText(const std::array<std::int64_t, 3>& e)
{
    return QStringLiteral("%1 × %2 × %3").arg(e[0]).arg(e[1]).arg(e[2]);
}

bool withinSide(const std::array<std::int64_t, 3>& e, std::int64_t side)
{
    return e[0] <= side && e[1] <= side && e[2] <= side;
}

// The level asked for when it fits, else the finest that does, with why
// the asked one was not read.
PyramidLevel chooseLevel(const ZarrImage& image, std::uint64_t limit, int maxSide,
                         std::optional<int> asked)
{
    const int coarsest = image.levelCount() - 1;
    std::optional<int> chosen;
    QString note;
    // The index is compared with the coarsest level before extents() is called with it. The 65535
    // bound holds even when `maxSide` is larger.
    if (asked && *asked <= coarsest && withinSide(image.extents(*asked), maxSide) &&
        withinSide(image.extents(*asked), 65535) &&
        ZarrLevelReader::bytesNeeded(image, *asked) <= limit)
        chosen = asked;
    if (!chosen) {
        // The note arises only when a level was asked for and another is taken. Its text counts
        // from 1: index 5 of three levels reads "level 6 asked for, of 3".
        chosen = image.finestFitting(limit, maxSide);
        if (asked && chosen && *asked != *chosen)
            note =
                *asked > coarsest
                    ? QStringLiteral("level %1 asked for, of %2").arg(*asked + 1).arg(coarsest + 1)
                    : QStringLiteral("level %1 asked for does not fit").arg(*asked + 1);
    }
    // When nothing fits, the coarsest level tells why: too long a side is unsupported, otherwise
    // memory is what lacks.
    if (!chosen) {
        if (!withinSide(image.extents(coarsest), std::min(maxSide, 65535)))
            throw VolumeImportError::unsupported(
                QStringLiteral("the coarsest of %1 levels is %2; the graphics card takes at most "
                               "%3 voxels along a side")
                    .arg(image.levelCount())
                    .arg(extentsText(image.extents(coarsest)))
                    .arg(maxSide));
        throw VolumeMemoryError(headerOf(image.extents(coarsest)));
    }
    PyramidLevel level;
    level.index = *chosen;
    level.count = image.levelCount();
    level.text = image.levelText(*chosen);
    level.note = note;
    for (int i = 0; i < image.levelCount(); ++i)
        level.shapes.push_back(image.extents(i));
    return level;
}

QString spacingText(const std::array<double, 3>& s, const QString& unit)
{
    return QStringLiteral("spacing %1 × %2 × %3%4")
        .arg(s[0])
        .arg(s[1])
        .arg(s[2])
        .arg(unit.isEmpty() ? QString() : QLatin1Char(' ') + unit);
}

// NaN fails `v > 0`, infinity fails the upper bound, and 1e-60 passes both but becomes 0.0f, which
// the last test catches. The bound is tested before the cast, as converting a double beyond
// float's range is undefined.
std::array<float, 3> floatSpacing(const std::array<double, 3>& s)
{
    std::array<float, 3> f{};
    for (std::size_t a = 0; a < 3; ++a) {
        const double v = s[a];
        // A scale the viewer cannot hold as a positive float is taken as 1.
        f[a] = v > 0 && v <= std::numeric_limits<float>::max() && float(v) > 0.0f ? float(v) : 1.0f;
    }
    return f;
}

} // namespace

ImportedVolume ZarrVolumeImporter::read(const QString& path, const ImportOptions& options)
{
    const ZarrImage image = ZarrImage::open(path);
    // A limit of 0 means none was given, and the memory available now takes its place.
    const std::uint64_t limit =
        options.memoryLimit ? options.memoryLimit : AvailableMemory::bytes();
    const int maxSide = options.maxSide > 0 ? options.maxSide : kUnknownSide;
    ImportedVolume::Source source;
    source.level = chooseLevel(image, limit, maxSide, options.level);
    const int level = source.level->index;
    source.reader = QStringLiteral("OME-Zarr");
    source.timePoints = image.timePoints();

    const std::uint64_t block = ZarrLevelReader::blockBytes(image, level);
    // bytesNeeded covers the level's block and the memory used while reading. That second part is
    // counted once, however many time points are read.
    const std::uint64_t working = ZarrLevelReader::bytesNeeded(image, level) - block;
    const std::uint64_t timePoints = std::uint64_t(source.timePoints);
    std::uint64_t all = 0;
    // The tests are ordered so that no sum or product wraps before it is compared. With a block of
    // 100, working memory of 50 and a limit of 1000, nine time points need 950 and fit; ten need
    // 1050 and do not. The last test is for QByteArray, whose length is signed.
    const bool allFit = !__builtin_mul_overflow(block, timePoints, &all) &&
                        all <= std::numeric_limits<std::uint64_t>::max() - working &&
                        all + working <= limit &&
                        all <= std::uint64_t(std::numeric_limits<qsizetype>::max());
    // All time points or just one, never some of them.
    const int count = timePoints > 1 && allFit ? source.timePoints : 1;
    source.timePointsRead = count;
    if (timePoints > 1 && !allFit)
        source.timeNote =
            QStringLiteral("time point 0 of %1 shown: all %1 do not fit in memory together")
                .arg(source.timePoints);

    const std::size_t length = std::size_t(block) * std::size_t(count);
    BlockMemory memory;
    // The caller may supply the memory, as the reader process does with its shared block;
    // otherwise a QByteArray holds it, left unzeroed because the voxels are written into it next.
    if (options.blockMemory) {
        memory = options.blockMemory(length);
    } else {
        memory.bytes = QByteArray(qsizetype(length), Qt::Uninitialized);
        memory.data = reinterpret_cast<unsigned char*>(memory.bytes.data());
    }
    // Stays empty when neither the options nor the store name a window; readInto gets it as it is.
    const std::optional<std::pair<double, double>> window =
        options.window ? options.window : image.multiscales().window();
    const IntensityMapping mapping =
        ZarrLevelReader::readInto(image, level, count, window, memory.data);

    QStringList notes{
        QStringLiteral("OME-Zarr store “%1”").arg(QFileInfo(image.store().folder()).fileName()),
        source.level->text, spacingText(image.spacing(level), image.unit())};
    // Said only when the store's window was really used, not when the options overrode it.
    if (!options.window && image.multiscales().window())
        notes << QStringLiteral("window from the store's omero metadata");
    source.description = notes.join(QStringLiteral("; "));
    // Bytes and owner move into the result together, so whichever of the two holds the voxels
    // lives on with the volume.
    return ImportedVolume(std::move(memory.bytes), floatSpacing(image.spacing(level)), mapping,
                          std::move(source), std::move(memory.owner));
}
