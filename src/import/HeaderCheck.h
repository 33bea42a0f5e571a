#pragma once

#include <QString>
#include <optional>

// Headers that ITK 5.2's own readers are known to crash on, refused before
// those readers see them. Fuzzing found: NIfTI orientations with a number
// that is not finite, or a column of zeros, abort the process in ITK's
// direction computation (vnl_svd's assert_finite); MetaIO divides by zero,
// overruns its fixed buffers and allocates without bound on malformed
// MetaImage headers. The checks take every header that ITK and other
// writers of these formats make.
class HeaderCheck {
public:
    static constexpr int kMetaImageHeaderLimit = 64 * 1024;
    static constexpr int kMetaImageLineLimit = 250;

    // Why the NIfTI file's orientation cannot be taken; nothing when it can,
    // or when niftilib cannot read the header (ITK's reader then says why).
    static std::optional<QString> nifti(const QString& path);

    // Why the MetaImage header is not one to hand to MetaIO: a line that is
    // not "Key = Value", a repeated key, a line longer than 250 characters,
    // a count or size that is not a positive integer, a number that is not
    // finite, a data file given as a LIST or a pattern; nothing when it can
    // be read.
    static std::optional<QString> metaImage(const QString& path);

    // Why the data a header names beside itself cannot be read whole: a NRRD
    // "data file:" / "datafile:", a MetaImage "ElementDataFile =", or the
    // ".img" of an Analyze / NIfTI pair that exists but is not a regular
    // file (a FIFO or a device would block the reader or never end).
    // Nothing for data kept in the header's own file, for lists and
    // patterns (refused or read elsewhere), or for a missing file, which the
    // reader names.
    static std::optional<QString> detachedData(const QString& path);
};
