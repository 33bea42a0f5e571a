#pragma once

#include <QString>
#include <itkImageIOBase.h>
#include <string>

// Which of ITK's readers reads a file: the one of its name's format (a file
// with DICOM's mark, GDCM), never one ITK's factory would guess from the
// content, so that no other format's reader parses the file.
class ImageIOChooser {
public:
    // The reader for the regular file at `path`, ready for its name. Headers
    // that crash their reader are refused first (HeaderCheck, TiffPages); a
    // file the reader does not recognise gets the reader's own reason where
    // it has one. Throws VolumeImportError, or ITK's exception with the
    // reader's reason.
    static itk::ImageIOBase::Pointer readerFor(const QString& path);

    // Whether the file at `path` goes to GDCM: named .dcm, or by no ending
    // of a format Quenfar reads.
    static bool isDicom(const QString& path);

    // A new reader of DICOM files (GDCM's).
    static itk::ImageIOBase::Pointer dicomReader();

    // `path` as the file system spells it.
    static std::string nativeName(const QString& path);
};
