#pragma once

#include "AxisPermutation.h"
#include "ImportOptions.h"
#include "IntensityMapping.h"

#include <QString>
#include <cstddef>

// The sweeps over an image's voxels that make them the viewer's 12-bit
// intensities, in parallel chunks (ParallelChunks). Instantiated for the
// pixel types ITK's readers give: 8 to 64-bit integers, float and double.
class IntensityConversion {
public:
    // The mapping of `count` voxels of `sourceType`: by their finite range
    // (NaN and infinities skipped; none at all maps as 0…0), whatever the
    // type, so that every file opens using the whole 12-bit range, unless
    // the options' window differs from it. The window 0…4095 on integer
    // data within 0…4095 keeps it as stored (what such data got by default
    // before, and what documents of it keep).
    template <class T>
    static IntensityMapping mappingOf(const T* voxels, std::size_t count, const QString& sourceType,
                                      bool integer, const ImportOptions& options);

    // The voxels as 12-bit intensities in little-endian words at `out`,
    // which holds 2 × `count` bytes. Data kept as stored is copied: the
    // mapping is the identity there.
    template <class T>
    static void store(const T* voxels, std::size_t count, const IntensityMapping& mapping,
                      unsigned char* out);

    // As store, each voxel put at its place in the volume turned by `turn`
    // (x fastest in the turned volume's extents): the turn costs no second
    // copy of the volume.
    template <class T>
    static void storeTurned(const T* voxels, const AxisPermutation::Extents& fileExtents,
                            const AxisPermutation& turn, const IntensityMapping& mapping,
                            unsigned char* out);
};
