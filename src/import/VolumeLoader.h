#pragma once

#include "Bzip2.h"
#include "PatientSpace.h"
#include "PyramidLevel.h"
#include "SourceIntensities.h"
#include "VolumeLoadResult.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <memory>
#include <optional>
#include <stop_token>

class ResourceLocator;
class VolumeChoice;

// The one way into a volume for every caller (the document windows, the
// command line): the built-in datasets and ".dat" / ".dat.bz2" files through
// the core's VolumeSource, the paths ImportFormats claims through the reader
// process (ReaderProcess), which reads them out of this process. It never
// asks anything and needs no GL, so that it may run on any thread.
class VolumeLoader {
public:
    // A file as a .dat block, with what was found beside the voxels.
    struct Block {
        QByteArray bytes;
        std::array<float, 3> spacing{1.0f, 1.0f, 1.0f}; // 1 × 1 × 1 for .dat files
        std::optional<SourceIntensities> intensities;   // other formats only
        std::optional<PatientSpace> patient;            // of a file that states it
        // Keeps `bytes` when Qt does not own them (memory shared with the
        // reader process); hold it as long as the bytes.
        std::shared_ptr<const void> owner;
        // A 4D image read whole: `timePoints` blocks one after another, the
        // first of them `bytes` (see TimeSeries).
        int timePoints = 1;
        QByteArray timePointBlocks;
        // Of a multiscale store, the level read.
        std::optional<PyramidLevel> level;
    };

    // Whether `path` goes to the reader process rather than the .dat reader.
    static bool readsOutOfProcess(const QString& path);

    // Reads `path`: an other format with `window` (none maps the data's own
    // range), a .dat file inflated with `progress`. Throws what
    // VolumeSource::readFile and ReaderProcess::read document; once `stop`
    // is asked of a reading in the reader process, VolumeReadCancelled.
    // `level`: of a multiscale store, the level to read when it fits
    // (ImportOptions::level).
    static Block readFile(const QString& path, const std::optional<IntensityWindow>& window = {},
                          const InflationProgress& progress = {}, std::stop_token stop = {},
                          std::optional<int> level = std::nullopt);

    // The volume `choice` names, validated, with its spacing, or why not; the
    // built-in datasets are found through `resources`. The choice of a loaded
    // file of another format carries the window it was mapped with, and
    // for a 4D image the count of its time points; its time point, when
    // beyond the file's, becomes the last one, and the intensities' text
    // says so. Of a multiscale store, the level the choice names when it
    // fits, else the finest that does (the intensities' text says which).
    static VolumeLoadResult load(const VolumeChoice& choice, const ResourceLocator& resources,
                                 const InflationProgress& progress = {}, std::stop_token stop = {});
};
