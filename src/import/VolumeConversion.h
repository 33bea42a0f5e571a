#pragma once

#include "ImportOptions.h"
#include "ImportedVolume.h"

struct VolumeReading;

// Reads the voxels of a reading whose header has been accepted and makes
// them the viewer's volume: the first 3D volume of the image, its
// intensities mapped (IntensityConversion) into a block in the .dat layout,
// with its spacing and a description of where it came from.
class VolumeConversion {
public:
    // Throws VolumeImportError when the pixel type is none Quenfar reads or
    // what ITK read is no volume, ITK's exceptions when reading fails.
    static ImportedVolume convert(const VolumeReading& reading, const ImportOptions& options);
};
