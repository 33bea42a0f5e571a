#pragma once

#include "VolumeFormatError.h"

#include <QString>

// A file in one of the other formats that gives no volume: ITK cannot read
// it (its reason is the detail), or it holds an image Quenfar cannot show (an
// RGB image, a 2D image, a side longer than 65535 voxels; the detail names
// what was found). A VolumeFormatError, so every place that reports a bad
// .dat file reports these the same way: the message, then the detail.
class VolumeImportError : public VolumeFormatError {
public:
    static constexpr const char* kUnreadable = "Error: ITK cannot read the file as a volume";
    static constexpr const char* kUnsupported = "Error: the file holds no volume Quenfar can show";

    // ITK's reason, or ours where ITK has none ("no DICOM series in the folder").
    static VolumeImportError unreadable(QString reason)
    {
        return VolumeImportError(kUnreadable, std::move(reason));
    }
    // What was found, for instance "a 2D image of 512 × 512".
    static VolumeImportError unsupported(QString found)
    {
        return VolumeImportError(kUnsupported, std::move(found));
    }

private:
    VolumeImportError(const char* message, QString detail)
        : VolumeFormatError(message, std::move(detail))
    {
    }
};
