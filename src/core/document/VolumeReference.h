#pragma once

#include "PropertyListValue.h"
#include "SourceIntensities.h"

#include <QString>
#include <QStringList>

// Where a document's chosen volume file lives, kept in the document beside
// the settings so that opening the document shows that volume again without
// asking. Two keys: "volumeFile", the path relative to the document's folder
// (with "/" separators), which survives moving the folder with its volumes;
// and "volumeFileAbsolute", the absolute path, for a document moved
// elsewhere on its own. Readers that do not know the keys ignore them, and
// a document without them opens as before. A file of another format also
// keeps the source range its intensities were mapped from, in
// "volumeMappingLow" and "volumeMappingHigh", so that it looks the same
// each time the document opens, and a 4D image the time point shown, in
// "volumeTimePoint" (an integer; absent for a volume of one time point, and
// then time point 0); a multiscale store (OME-Zarr) the level shown, in
// "volumeLevel" (an integer, 0 the finest; absent for every other file, and
// then the loader reads the finest that fits).
class VolumeReference {
public:
    static QString relativeKey() { return QStringLiteral("volumeFile"); }
    static QString absoluteKey() { return QStringLiteral("volumeFileAbsolute"); }
    static QString mappingLowKey() { return QStringLiteral("volumeMappingLow"); }
    static QString mappingHighKey() { return QStringLiteral("volumeMappingHigh"); }
    static QString timePointKey() { return QStringLiteral("volumeTimePoint"); }
    static QString levelKey() { return QStringLiteral("volumeLevel"); }

    // Adds both keys for volume `absolutePath` to the dictionary `root` of a
    // document saved in `documentFolder`, and the mapping's when given.
    // Nothing for an empty path.
    static void encode(PropertyListValue& root, const QString& absolutePath,
                       const QString& documentFolder,
                       const std::optional<IntensityWindow>& mapping = std::nullopt);
    // Adds the time point `t` of a volume of `count` time points; nothing
    // when there is only one.
    static void encodeTimePoint(PropertyListValue& root, int timePoint, int count);
    // The stored time point: an integer of at least 0, else 0 (the loader
    // clamps one beyond the file's count).
    static int timePoint(const PropertyListValue& root);

    // Adds the level of a multiscale store; nothing for none.
    static void encodeLevel(PropertyListValue& root, const std::optional<int>& level);
    // The stored level: an integer of at least 0, else none.
    static std::optional<int> level(const PropertyListValue& root);

    // The stored mapping: both keys present as finite numbers with
    // low < high, otherwise none (the file is then mapped by its own data).
    static std::optional<IntensityWindow> mapping(const PropertyListValue& root);

    // The paths to try, in order, for a document read from `documentFolder`:
    // the relative one resolved against that folder, then the absolute one;
    // keys that are missing, empty or not strings give nothing. Duplicates
    // appear once.
    static QStringList candidates(const PropertyListValue& root, const QString& documentFolder);

    // The path to show a user when none of the candidates exists: the
    // absolute one when stored, else the first candidate.
    static QString missingPath(const PropertyListValue& root, const QString& documentFolder);
};
