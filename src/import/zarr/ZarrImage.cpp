/*
 * Finds the Zarr store around a path, opens it and answers questions about its resolution levels.
 * open locates the folder, then either parses the group's multiscales and reads one array
 * description per level, or wraps a bare array as an image with one level. The other methods
 * combine two parallel lists, the levels named by the multiscales and the array metadata in
 * levels_, so an index must mean the same level in both. Axis positions come from the multiscales
 * and are used to index each level's shape.
 */
#include "ZarrImage.h"

#include "ZarrError.h"
#include "ZarrLevelReader.h"

#include <QDir>
#include <QFileInfo>
#include <climits>
#include <cmath>

namespace {

// The starting folder and up to eight parents are searched, nine folders in all.
constexpr int kMaxFoldersUp = 8;

const QString kZarray = QStringLiteral(".zarray");
const QString kZattrs = QStringLiteral(".zattrs");
const QString kZgroup = QStringLiteral(".zgroup");

// The nearest folder from `path` upwards that holds an OME-NGFF group, or
// else the nearest that holds a bare array; empty when none does. A Zarr
// v3 store met on the way is refused by name.
QString storeFolder(const QString& path)
{
    // A path that is not a folder, such as a chunk file, starts the search in the folder
    // containing it.
    QFileInfo info(path);
    QDir folder = info.isDir() ? QDir(info.absoluteFilePath()) : info.absoluteDir();
    QString nearestArray;
    for (int up = 0; up <= kMaxFoldersUp; ++up) {
        // This is tested before anything else in each folder, so a v3 store further up is refused
        // even when a bare array was already found below it.
        if (folder.exists(QStringLiteral("zarr.json")))
            throw ZarrError(QStringLiteral("“%1” is a Zarr v3 store (zarr.json); Quenfar reads "
                                           "Zarr v2 stores (OME-NGFF 0.4)")
                                .arg(folder.path()));
        // A group wins over any array found lower down, because a level's own folder holds a
        // .zarray too and would otherwise open as a lone array. A group without multiscales does
        // not end the climb.
        if (folder.exists(kZattrs) && folder.exists(kZgroup)) {
            const ZarrStore probe(folder.path());
            if (ZarrMultiscales::declares(probe.readMetadata(kZattrs).value_or(QByteArray())))
                return folder.path();
        }
        // Only the first array met is kept, and it is returned only once no group has turned up
        // above it.
        if (nearestArray.isEmpty() && folder.exists(kZarray))
            nearestArray = folder.path();
        if (!folder.cdUp())
            break;
    }
    return nearestArray;
}

} // namespace

ZarrImage ZarrImage::open(const QString& path)
{
    const QString folder = storeFolder(path);
    if (folder.isEmpty())
        throw ZarrError(QStringLiteral("no Zarr array (.zarray) or OME-NGFF group (.zgroup with "
                                       "multiscales in .zattrs) at “%1” or in a folder above it")
                            .arg(path));
    ZarrStore store(folder);
    std::optional<QByteArray> attributes;
    if (store.contains(kZgroup))
        attributes = store.readMetadata(kZattrs);
    // The attributes are a copy of their own, so they can still be parsed when the store has been
    // moved into the image.
    if (attributes && ZarrMultiscales::declares(*attributes)) {
        ZarrImage image(std::move(store), ZarrMultiscales::parse(*attributes));
        image.readLevels();
        return image;
    }
    const ZarrArrayMetadata bare =
        ZarrArrayMetadata::parse(store.readMetadata(kZarray).value_or(QByteArray()));
    // A bare array names no axes, so they are derived from its number of dimensions.
    ZarrImage image(std::move(store), ZarrMultiscales::bare(bare.axisCount()));
    image.levels_.push_back(bare);
    return image;
}

// Fills levels_ in the order of the multiscales' levels, which keeps the two lists parallel. The
// first level that fails ends the opening.
void ZarrImage::readLevels()
{
    const int axes = int(multiscales_.axes().size());
    for (const ZarrMultiscales::Level& level : multiscales_.levels()) {
        const QString file = level.path + QLatin1Char('/') + kZarray;
        const std::optional<QByteArray> text = store_.readMetadata(file);
        if (!text)
            throw ZarrError(QStringLiteral("the level “%1” has no .zarray").arg(level.path));
        // The lambda lets meta be initialised from inside a try block, so that a parsing error can
        // be thrown again with the level's name in front.
        ZarrArrayMetadata meta = [&] {
            try {
                return ZarrArrayMetadata::parse(*text);
            } catch (const ZarrError& error) {
                throw ZarrError(QStringLiteral("level “%1”: %2").arg(level.path, error.detail()));
            }
        }();
        // The axis positions are used unchecked as indices into every level's shape, so a level
        // with fewer axes would be read out of bounds.
        if (meta.axisCount() != axes)
            throw ZarrError(QStringLiteral("the level “%1” has %2 axes; the image names %3")
                                .arg(level.path)
                                .arg(meta.axisCount())
                                .arg(axes));
        levels_.push_back(std::move(meta));
    }
    // This needs levels_ filled, as it looks at the front level's shape.
    checkChannels();
}

void ZarrImage::checkChannels() const
{
    const int axis = multiscales_.channelAxis();
    if (axis < 0)
        return;
    const std::int64_t channels = levels_.front().shape()[std::size_t(axis)];
    if (channels == 1)
        return;
    // Unnamed channels are left out of the message, and the brackets vanish when no name remains.
    QStringList labels = multiscales_.channelLabels();
    labels.removeAll(QString());
    throw ZarrError(QStringLiteral("the image has %1 channels%2; Quenfar shows one channel (grey "
                                   "values)")
                        .arg(channels)
                        .arg(labels.isEmpty()
                                 ? QString()
                                 : QStringLiteral(" (%1)").arg(labels.join(QStringLiteral(", ")))));
}

QString ZarrImage::levelPath(int index) const
{
    return multiscales_.levels()[std::size_t(index)].path;
}

int ZarrImage::timePoints() const
{
    const int axis = multiscales_.timeAxis();
    // An image without a time axis counts as one time point. The 64-bit extent is capped so that
    // it fits an int.
    return axis < 0
               ? 1
               : int(std::min<std::int64_t>(levels_.front().shape()[std::size_t(axis)], INT_MAX));
}

std::array<std::int64_t, 3> ZarrImage::extents(int index) const
{
    // The positions are those of x, y and z within the shape: for a shape [10, 50, 512, 1024] in
    // the order t, z, y, x they are 3, 2, 1 and the result is {1024, 512, 50}.
    const std::array<int, 3> axes = multiscales_.spaceAxes();
    const std::vector<std::int64_t>& shape = level(index).shape();
    return {shape[std::size_t(axes[0])], shape[std::size_t(axes[1])], shape[std::size_t(axes[2])]};
}

std::array<double, 3> ZarrImage::spacing(int index) const
{
    const std::array<int, 3> axes = multiscales_.spaceAxes();
    const std::vector<double>& scale = multiscales_.levels()[std::size_t(index)].scale;
    return {scale[std::size_t(axes[0])], scale[std::size_t(axes[1])], scale[std::size_t(axes[2])]};
}

std::array<double, 3> ZarrImage::origin(int index) const
{
    const std::array<int, 3> axes = multiscales_.spaceAxes();
    const std::vector<double>& shift = multiscales_.levels()[std::size_t(index)].translation;
    return {shift[std::size_t(axes[0])], shift[std::size_t(axes[1])], shift[std::size_t(axes[2])]};
}

QString ZarrImage::unit() const
{
    return multiscales_.axes()[std::size_t(multiscales_.spaceAxes()[0])].unit;
}

std::optional<int> ZarrImage::finestFitting(std::uint64_t availableBytes,
                                            std::int64_t maxSide) const
{
    const std::int64_t side = std::min<std::int64_t>(maxSide, 65535);
    // The first level that fits is returned, which is the finest as long as the multiscales list
    // the levels from fine to coarse.
    for (int index = 0; index < levelCount(); ++index) {
        const std::array<std::int64_t, 3> e = extents(index);
        // The sides are tested first, so bytesNeeded only multiplies extents of 65535 at most.
        if (e[0] <= side && e[1] <= side && e[2] <= side &&
            ZarrLevelReader::bytesNeeded(*this, index) <= availableBytes)
            return index;
    }
    return std::nullopt;
}

QString ZarrImage::levelText(int index) const
{
    const QString where = QStringLiteral("level %1 of %2").arg(index + 1).arg(levelCount());
    if (index == 0)
        return where + QStringLiteral(", full resolution");
    // The ratio is taken along x and rounded, because sides that were rounded up do not divide
    // evenly: 1001 against 251 is 3.99, shown as ¼.
    const double ratio = double(extents(0)[0]) / double(extents(index)[0]);
    const long long whole = std::llround(ratio);
    // Unicode's vulgar fractions for the usual halvings, "1/n" otherwise.
    const QString fraction = whole == 2   ? QStringLiteral("½")
                             : whole == 4 ? QStringLiteral("¼")
                             : whole == 8 ? QStringLiteral("⅛")
                                          : QStringLiteral("1/%1").arg(whole);
    return where + QStringLiteral(", %1 resolution").arg(fraction);
}
