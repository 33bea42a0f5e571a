#pragma once

#include "ImportOptions.h"
#include "ImportedVolume.h"

#include <QString>

// An OME-Zarr store (or a bare Zarr array) read as the importer reads the
// other formats: the finest level that fits the memory limit and the
// graphics card's longest side (ImportOptions::maxSide), or the level
// asked for when it fits; every time point of a time axis when they fit
// together, with one mapping over them, else the first, saying why. The
// window asked for, else the store's `omero` window, else the data's own
// range. OME-Zarr states no place in the patient: `patient` stays empty.
class ZarrVolumeImporter {
public:
    // Throws ZarrError for what the store's metadata or chunks do not
    // allow; VolumeMemoryError when not even the coarsest level fits the
    // limit (decided from the metadata before anything is allocated);
    // VolumeImportError::unsupported when every level is longer than the
    // graphics card's side.
    static ImportedVolume read(const QString& path, const ImportOptions& options);
};
