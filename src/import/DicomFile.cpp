#include "DicomFile.h"

#include "DicomBytes.h"
#include "DicomWalk.h"
#include "VolumeImportError.h"

#include <QFile>
#include <algorithm>
#include <array>
#include <cstdio>

namespace {

constexpr std::array<std::uint32_t, 25> kKept = {
    0x00020002, // MediaStorageSOPClassUID
    0x00080016, // SOPClassUID
    0x00080060, // Modality
    0x00180050, // SliceThickness
    0x00180088, // SpacingBetweenSlices
    0x00181063, // FrameTime
    0x0020000E, // SeriesInstanceUID
    0x00200013, // InstanceNumber
    0x00200032, // ImagePositionPatient
    0x00200037, // ImageOrientationPatient
    0x00280002, // SamplesPerPixel
    0x00280004, // PhotometricInterpretation
    0x00280006, // PlanarConfiguration
    0x00280008, // NumberOfFrames
    0x00280009, // FrameIncrementPointer
    0x00280010, // Rows
    0x00280011, // Columns
    0x00280030, // PixelSpacing
    0x00280100, // BitsAllocated
    0x00280101, // BitsStored
    0x00280103, // PixelRepresentation
    0x00281052, // RescaleIntercept
    0x00281053, // RescaleSlope
    0x00281054, // RescaleType
    0x3004000C, // GridFrameOffsetVector
};

} // namespace

DicomFile DicomFile::read(const QString& path)
{
    QFile file(path);
    // Unbuffered: the window is the only read-ahead, so that a header is
    // read and not the pixels after it.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw VolumeImportError::unreadable(file.errorString());
    DicomBytes bytes(file);
    DicomFile out;
    out.size_ = bytes.size();
    DicomWalk(bytes, out).file();
    return out;
}

bool DicomFile::kept(std::uint32_t tag)
{
    return std::find(kKept.begin(), kKept.end(), tag) != kKept.end();
}

std::string DicomFile::key(std::uint32_t tag, const Path& path)
{
    std::string k;
    char step[24];
    for (const auto& [sequence, item] : path) {
        std::snprintf(step, sizeof step, "%08X.%d/", sequence, item);
        k += step;
    }
    std::snprintf(step, sizeof step, "%08X", tag);
    return k + step;
}

std::optional<QByteArray> DicomFile::value(std::uint32_t tag, const Path& path) const
{
    const auto found = values_.find(key(tag, path));
    if (found == values_.end())
        return std::nullopt;
    return found->second;
}

int DicomFile::items(std::uint32_t tag, const Path& path) const
{
    const auto found = items_.find(key(tag, path));
    return found == items_.end() ? 0 : found->second;
}
