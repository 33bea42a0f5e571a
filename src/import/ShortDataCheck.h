#pragma once

#include "AnnouncedImage.h"

#include <QString>
#include <cstdint>
#include <itkImageIOBase.h>
#include <optional>
#include <vector>

// Whether a file holds all the voxels its header announces, decided before
// ITK allocates anything for them. Several of ITK's readers read a file cut
// short without a word, leaving the missing voxels as whatever the memory
// held (NIfTI, MRC, VTK, MetaImage), and those that do notice (teem) have
// allocated the whole volume first: a small file announcing a huge volume
// costs all that memory before its refusal. Where the header says where the
// data is and how it is stored (NIfTI, NRRD, MetaImage, MRC and binary VTK)
// the file's length is checked against it; compressed data is bounded by
// what deflate can hold, and inflated beside the reading (InflationCheck).
// TIFF, MINC and DICOM are left to their libraries and to libtiff's and
// GDCM's complaints (TiffErrors, ErrorStreamCapture).
class ShortDataCheck {
public:
    // Compressed data that only inflating can judge: `length` bytes of
    // `file` from `offset` (0: to the file's end) that must inflate to
    // `announced` bytes.
    struct Compressed {
        QString file;
        std::uint64_t offset = 0;
        std::uint64_t length = 0;
        std::uint64_t announced = 0;
        QString named; // "its data file “x.raw.gz”: ", for data beside the header
    };
    struct Findings {
        // What is missing, in words ("the header announces 120 bytes of
        // voxels from byte 1024, so 1144 bytes are expected; the file has
        // 1134"); nothing when the lengths agree.
        std::optional<QString> missing;
        std::vector<Compressed> compressed;
    };

    // The reader to use instead of ITK's for a format whose data position
    // is known only inside its reader (MRC, VTK): the same reader, which
    // also says where the data starts. Others come back as they are.
    static itk::ImageIOBase::Pointer positioned(itk::ImageIOBase::Pointer io);

    // Looks at the header of `file` (read by `io` already) and at the
    // lengths of the files its data is in; reads no voxel.
    static Findings examine(itk::ImageIOBase& io, const QString& file,
                            const AnnouncedImage& announced);

    // Inflates every part and says what is wrong with the first that is not
    // whole; nothing when all are. Needs nothing from the reader, so it may
    // run beside the reading.
    static std::optional<QString> inflate(const std::vector<Compressed>& parts);
};
