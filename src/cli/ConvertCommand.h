#pragma once

#include <QStringList>

// `quenfar-cli convert IN OUT.dat|OUT.dat.bz2 [--window LOW,HIGH]`: reads a
// volume as `info` does (any of the formats read through ITK, or .dat) and
// writes it in the viewer's own format, compressed with bzip2 when OUT ends
// with ".bz2", whole or not at all (SafeFileWriter); or, for
// `OUT.ome.zarr [--chunk N] [--compressor NAME]`, as an OME-Zarr pyramid
// (ZarrConversion). Prints the extents and the intensity mapping that was
// applied, and a store's levels.
class ConvertCommand {
public:
    // Arguments after "convert". Returns the process exit status: 0 written,
    // 1 a bad input or a failed write (the old OUT is left as it was), 2 a
    // usage error.
    static int run(const QStringList& args);
};
