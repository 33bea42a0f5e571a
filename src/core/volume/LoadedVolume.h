#pragma once

#include "PatientSpace.h"
#include "PyramidLevel.h"
#include "SourceIntensities.h"
#include "TimeSeries.h"
#include "Volume.h"
#include "VolumeChoice.h"

#include <memory>
#include <optional>

// A volume as the loader hands it over, with what it was loaded from: the
// choice asked for, its window replaced by the one the file was actually
// mapped with (so that the document keeps it), and the mapping in words for
// a file of another format, and where it lies in the patient for a file
// that states it (see PatientSpace). A 4D image read whole keeps all its
// time points in `timeSeries` (null for one time point); `volume` is then
// the time point the choice names.
struct LoadedVolume {
    Volume volume;
    VolumeChoice choice;
    std::optional<SourceIntensities> intensities;
    std::optional<PatientSpace> patient;
    std::shared_ptr<const TimeSeries> timeSeries = nullptr;
    // Of a multiscale store, the level read (the choice names its index).
    std::optional<PyramidLevel> level = std::nullopt;

    int timePoints() const { return timeSeries ? timeSeries->count() : 1; }
};
