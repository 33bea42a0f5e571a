#pragma once

#include "Bzip2.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <memory>
#include <optional>

struct LoadedVolume;
class ResourceLocator;
class Volume;
class VolumeChoice;

// Where the volumes of the viewer's own format come from: the two built-in
// datasets (index 0 and 1 of the dataset setting) and ".dat" / ".dat.bz2"
// files; the files of the field's other formats are read above the core
// (VolumeLoader, in the import layer).
class VolumeSource {
public:
    static constexpr int kFirstFileIndex = 2;
    static constexpr int kCancelFallbackIndex = 1;

    // Whether `path` names a file of the viewer's own format: ".dat" or
    // ".dat.bz2", case aside.
    static bool isDatPath(const QString& path);

    // Resource name of a built-in dataset (index 0 or 1), of type "dat.bz2".
    static QString builtInName(int index);
    static QString builtInType() { return QStringLiteral("dat.bz2"); }

    // Reads a whole volume file, inflating it when its path ends with "bz2".
    // Throws VolumeFormatError, with the reason as its detail, when the file
    // cannot be read or is not a regular file, and when its length is not
    // the one its header announces (found before the whole is read, or
    // inflated); NamedException when a compressed file does not inflate;
    // VolumeMemoryError when the announced volume cannot be held.
    static QByteArray readFile(const QString& path, const InflationProgress& progress = {});

    // The volume a built-in `choice` names, found through `resources` and
    // inflated whole, or the .dat file a file `choice` names (readFile, with
    // `progress`). Throws what readFile throws, and VolumeFormatError for a
    // built-in dataset that is missing or not a volume.
    static LoadedVolume load(const VolumeChoice& choice, const ResourceLocator& resources,
                             const InflationProgress& progress = {});

    // A validated volume of `block` (Volume::fromBlock) with the file's
    // `spacing` (one that is not a positive number leaves it 1 × 1 × 1);
    // VolumeMemoryError when its statistics cannot be held.
    static Volume volumeOf(QByteArray block, const std::array<float, 3>& spacing = {1, 1, 1},
                           std::shared_ptr<const void> owner = nullptr);

    // The whole file, or nothing when it cannot be read or is not a regular
    // file. An empty file is a
    // block of length 0, which is not the same: a compressed one still goes to
    // the inflater and fails there.
    static std::optional<QByteArray> readWholeFile(const QString& path);

private:
    static QByteArray readPlainFile(const QString& path);
    static QByteArray inflateVolume(const QByteArray& compressed,
                                    const InflationProgress& progress);
};
