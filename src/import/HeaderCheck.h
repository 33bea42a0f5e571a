#pragma once

#include <QString>
#include <optional>

// Headers that ITK 5.2's own readers are known to crash or hang on, refused
// before those readers see them. Fuzzing found: NIfTI orientations with a
// number that is not finite, or a column of zeros, abort the process in
// ITK's direction computation (vnl_svd's assert_finite), and a MetaImage
// TransformMatrix of numbers near 1e308 keeps vnl_svd iterating for ever;
// MetaIO divides by zero, overruns its fixed buffers and allocates without
// bound on malformed MetaImage headers; teem overruns its error buffer on a
// NRRD field of about a thousand characters and sprintf's a data file
// pattern as given; ITK's VTK reader scans a SCALARS type into a 256-byte
// buffer and leaves DIMENSIONS it cannot parse uninitialised, and aborts on
// a spacing of NaN; ITK's MRC reader frees twice on a negative extended
// header size and aborts on a cell length that is not finite or a grid
// sampling of 0. The checks take every header that ITK and other writers
// of these formats make.
class HeaderCheck {
public:
    static constexpr int kMetaImageHeaderLimit = 64 * 1024;
    static constexpr int kMetaImageLineLimit = 250;
    static constexpr int kVtkHeaderLimit = 64 * 1024;
    // ITK's VTK reader scans a word into 256 bytes with its terminating 0.
    static constexpr int kVtkWordLimit = 255;

    // Why the NIfTI file's orientation cannot be taken; nothing when it can,
    // or when niftilib cannot read the header (ITK's reader then says why).
    static std::optional<QString> nifti(const QString& path);

    // Why the MetaImage header is not one to hand to MetaIO: a line that is
    // not "Key = Value", a repeated key, a line longer than 250 characters,
    // a count or size that is not a positive integer, a number that is not
    // finite, a transform (TransformMatrix, Rotation, Orientation) that is
    // not NDims × NDims numbers within 1e15 without a row or column of
    // zeros, a data file given as a LIST or a pattern; nothing when it can
    // be read.
    static std::optional<QString> metaImage(const QString& path);

    // Why the NRRD header is not one to hand to teem: a field line longer
    // than NrrdHeader::kFieldLimit, a data file pattern with more than one
    // number in it or naming more than 65535 files.
    static std::optional<QString> nrrd(const QString& path);

    // Why the VTK legacy header is not one to hand to ITK's reader: its
    // DIMENSIONS not three whole numbers, a SPACING, ASPECT_RATIO or ORIGIN
    // not three finite numbers, a word of more than 255 characters on the
    // SCALARS (VECTORS, TENSORS, COLOR_SCALARS) line, or no such line in its
    // first 64 KiB.
    static std::optional<QString> vtk(const QString& path);

    // Why the MRC header is not one to hand to ITK's reader: an extended
    // header (bytes 92–95) that is negative or longer than the file, a grid
    // sampling (mx, my, mz) that is not positive, a cell length that is not
    // finite. Nothing for a header ITK refuses itself (no byte order it
    // recognises).
    static std::optional<QString> mrc(const QString& path);

    // Why the data a header names beside itself cannot be read whole: a
    // NRRD "data file:" (one file, a pattern or a LIST of them), a MetaImage
    // "ElementDataFile =", or the ".img" of an Analyze / NIfTI pair that
    // exists but is not a regular file (a FIFO or a device would block the
    // reader or never end); the other file of an Analyze / NIfTI pair
    // (".img" beside a ".hdr", ".hdr" beside a ".img") that is missing.
    // Nothing for data kept in the header's own file, or for another
    // missing file, which the reader names.
    static std::optional<QString> detachedData(const QString& path);
};
