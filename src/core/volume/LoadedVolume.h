#pragma once

#include "SourceIntensities.h"
#include "Volume.h"
#include "VolumeSpec.h"

#include <optional>

// A volume as the loader hands it over, with what it was loaded from: the
// spec asked for, its window replaced by the one the file was actually
// mapped with (so that the document keeps it), and the mapping in words for
// a file of another format.
struct LoadedVolume {
    Volume volume;
    VolumeSpec spec;
    std::optional<SourceIntensities> intensities;
};
