#pragma once

#include "SourceIntensities.h"

#include <QString>
#include <optional>

// Which volume a document shows: one of the two built-in datasets, or a
// file the user named (a file, or a folder of a DICOM series) with the
// intensity window to read it with (other formats only; none maps the
// file's own range). A plain value: the document model holds the one that
// is on screen, and the loader takes one. A file may hold several time
// points (a 4D image): the choice names the one shown and, once loaded, how
// many there are.
class VolumeChoice {
public:
    // The first built-in dataset, as a new document shows it.
    VolumeChoice() = default;

    // Built-in dataset `index`, 0 or 1; any other index is held as it is
    // and the loader refuses it.
    static VolumeChoice builtIn(int index);
    static VolumeChoice file(QString path, std::optional<IntensityWindow> window = std::nullopt);

    bool isFile() const { return isFile_; }
    bool isBuiltIn() const { return !isFile_; }
    // The built-in dataset's index; meaningful for a built-in dataset only.
    int builtInIndex() const { return builtIn_; }
    // The file's path; empty for a built-in dataset, and for a file not yet
    // named (a document that names none).
    const QString& path() const { return path_; }
    const std::optional<IntensityWindow>& window() const { return window_; }

    // The time point shown, 0 … timePoints() − 1, and how many the file
    // holds (1 until it is loaded, and for every 3D volume).
    int timePoint() const { return timePoint_; }
    int timePoints() const { return timePoints_; }
    // This choice at time point `t` of `count` (both kept as given; the
    // loader clamps a time point beyond the file's).
    VolumeChoice atTime(int t, int count = 1) const;
    // The level of a multiscale store (an OME-Zarr pyramid) to read, 0 the
    // finest; none: the finest that fits (the loader decides).
    const std::optional<int>& level() const { return level_; }
    VolumeChoice atLevel(std::optional<int> level) const;

    // The dataset setting's index that shows this volume: the built-in
    // index, or VolumeSource::kFirstFileIndex for a file.
    int datasetIndex() const;

    bool operator==(const VolumeChoice&) const = default;

private:
    bool isFile_ = false;
    int builtIn_ = 0;
    QString path_;
    std::optional<IntensityWindow> window_;
    int timePoint_ = 0;
    int timePoints_ = 1;
    std::optional<int> level_;
};
