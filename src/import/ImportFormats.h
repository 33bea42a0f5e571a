#pragma once

#include <QString>
#include <QStringList>

// The names under which files of the field's other formats are opened: the
// file-name endings of NRRD, NIfTI-1 and Analyze, MetaImage, DICOM, TIFF,
// MRC/CCP4, VTK legacy and MINC, and DICOM's mark for files without one.
// Plain logic, no reader: the application and the command line decide with
// it which paths go to the reader process.
class ImportFormats {
public:
    // Every ending, lower case, longest first where one ends another
    // (".nii.gz" before ".nii"... ".img.gz" before ".img").
    static const QStringList& suffixes();

    // The ending of `path`'s file name that is one of suffixes() (case
    // aside), or an empty string.
    static QString suffixOf(const QString& path);

    // True for the paths that are these formats' and not the .dat reader's:
    // a folder (a DICOM series), a Zarr store or a path inside one (isZarr),
    // a name with one of the endings, and a file
    // with DICOM's "DICM" mark at byte 128 whatever its name. Every other
    // path, and every ".dat"/".dat.bz2" name, stays the .dat reader's.
    static bool claims(const QString& path);

    // True for a Zarr store or a path inside one: a name ending in ".zarr"
    // (".ome.zarr"), or a folder, at `path` or up to kZarrDepth folders
    // above it, holding ".zgroup" and ".zattrs" (a group), ".zarray" (a bare
    // array) or "zarr.json" (a Zarr v3 store, which the reader refuses by
    // name); a file found so must be one of a store's own (a chunk, whose
    // name is indices and dots, or a metadata file). A name with one of
    // suffixes() is never one. The files are only
    // looked for, never opened here: this runs in the application, and the
    // metadata (which may be a FIFO) is the reader process's to read.
    static bool isZarr(const QString& path);
    static constexpr int kZarrDepth = 8;

    // The endings as file-dialog patterns: "*.nrrd *.nhdr …".
    static QString dialogPatterns();
};
