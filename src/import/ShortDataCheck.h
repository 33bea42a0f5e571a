#pragma once

#include "AnnouncedImage.h"

#include <QString>
#include <itkImageIOBase.h>
#include <optional>

// Whether a file holds all the voxels its header announces. Several of
// ITK's readers read a file cut short without a word, leaving the missing
// voxels as whatever the memory held: NIfTI (niftilib reads what there is),
// MRC and VTK (binary data at a known place). For those the file's length
// is checked against the header before the voxels are read; NRRD, TIFF and
// MINC refuse short data themselves, MetaIO and GDCM say so on std::cerr
// (ErrorStreamCapture).
class ShortDataCheck {
public:
    // The reader to use instead of ITK's for a format whose data position
    // is known only inside its reader (MRC, VTK): the same reader, which
    // also says where the data starts. Others come back as they are.
    static itk::ImageIOBase::Pointer positioned(itk::ImageIOBase::Pointer io);

    // What is missing, in words ("the header announces 120 bytes of voxels
    // from byte 1024, so 1144 bytes are expected; the file has 1134"); nothing
    // when the data is all there or the format is not one of the above.
    // The header must have been read.
    static std::optional<QString> missing(itk::ImageIOBase& io, const QString& file,
                                          const AnnouncedImage& announced);
};
