#pragma once

#include "ZarrPyramidWriter.h"

#include <QString>
#include <QStringList>

class Volume;

// The OME-Zarr half of `quenfar-cli convert`: OUT.ome.zarr (any name ending
// in ".zarr") is written by ZarrPyramidWriter from the volume as the viewer
// holds it, with `--chunk N` and `--compressor NAME`.
class ZarrConversion {
public:
    static bool isTarget(const QString& path);

    // Takes `--chunk N` (1…1024) and `--compressor NAME` (ZarrCodec's
    // writing names) out of `args` into `options`; false for a bad value or
    // one given twice. `*given` says whether either was there.
    static bool takeOptions(QStringList& args, ZarrPyramidWriter::Options* options, bool* given);

    // Writes `volume` (its voxels and spacing, no unit: the formats it comes
    // from state none the viewer keeps) to `out`, whole or not at all, and
    // gives what was written, a line per level. Throws ZarrError.
    static QString write(const Volume& volume, const QString& out,
                         const ZarrPyramidWriter::Options& options);
};
