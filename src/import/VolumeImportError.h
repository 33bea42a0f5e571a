#pragma once

#include "VolumeFormatError.h"

#include <QString>

// A file in one of the other formats that gives no volume: ITK cannot read
// it (its reason is the detail), it holds an image Quenfar cannot show (an
// RGB image, a 2D image, a side longer than 65535 voxels; the detail names
// what was found), or the reader process stopped on it. A
// VolumeFormatError, so every place that reports a bad .dat file reports
// these the same way: the message, then the detail.
class VolumeImportError : public VolumeFormatError {
public:
    static constexpr const char* kUnreadable = "Error: ITK cannot read the file as a volume";
    static constexpr const char* kUnsupported = "Error: the file holds no volume Quenfar can show";

    enum class Kind { Unreadable, Unsupported, Stopped };

    // ITK's reason, or ours where ITK has none ("no DICOM series in the folder").
    static VolumeImportError unreadable(QString reason)
    {
        return VolumeImportError(Kind::Unreadable, kUnreadable, std::move(reason));
    }
    // What was found, for instance "a 2D image of 512 × 512".
    static VolumeImportError unsupported(QString found)
    {
        return VolumeImportError(Kind::Unsupported, kUnsupported, std::move(found));
    }
    // The reader process ended without an answer: “x.mrc” could not be
    // read, with why it stopped ("abort", "over its time limit of 30 s").
    static VolumeImportError stopped(const QString& fileName, const QString& why)
    {
        return VolumeImportError(
            Kind::Stopped,
            QStringLiteral("Error: “%1” could not be read").arg(fileName).toStdString(),
            QStringLiteral("the reader stopped (%1) — the file is damaged, or uses a part of the "
                           "format that Quenfar does not read")
                .arg(why));
    }

    Kind kind() const { return kind_; }

private:
    VolumeImportError(Kind kind, const std::string& message, QString detail)
        : VolumeFormatError(message, std::move(detail)), kind_(kind)
    {
    }

    Kind kind_;
};
