// libFuzzer entry for the importer: the first byte picks a format (NRRD,
// NIfTI-1, MetaImage, each with its data in the same file), the rest is the
// file, written to a private folder and read by VolumeImporter::read with a
// 64 MiB memory bound. A refusal must be one of the volume errors and say
// why; a volume that is read must be a valid .dat block of 12-bit voxels.
// Anything else (another exception, a crash, a sanitizer report) aborts.

#include "ImportedVolume.h"
#include "Volume.h"
#include "VolumeImportError.h"
#include "VolumeImporter.h"
#include "VolumeMemoryError.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <cstdint>
#include <cstdlib>
#include <unistd.h>

namespace {

const char* const kExtensions[] = {".nrrd", ".nii", ".mha"};

QString folder()
{
    static const QString dir = [] {
        const QString d =
            QDir::tempPath() + QStringLiteral("/quenfar-fuzz-import-%1").arg(getpid());
        QDir().mkpath(d);
        return d;
    }();
    return dir;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const QString path = folder() + QStringLiteral("/input") +
                         QLatin1String(kExtensions[data[0] % std::size(kExtensions)]);
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(reinterpret_cast<const char*>(data + 1), qint64(size - 1)) !=
                qint64(size - 1))
            std::abort();
    }
    ImportOptions options;
    options.memoryLimit = std::uint64_t(64) << 20;
    try {
        const ImportedVolume imported = VolumeImporter::read(path, options);
        const Volume volume = imported.volume(); // throws if the block is not a volume
        if (volume.x() != imported.x() || volume.y() != imported.y() || volume.z() != imported.z())
            std::abort();
        for (std::uint64_t i = 0; i < volume.voxelCount(); ++i)
            if (Volume::voxelAt(volume.voxelBytes(), std::size_t(i)) > 4095)
                std::abort();
        for (const float s : imported.spacing())
            if (!(s > 0.0f))
                std::abort();
    } catch (const VolumeImportError& e) {
        if (e.detail().isEmpty())
            std::abort(); // every refusal says why
    } catch (const VolumeMemoryError&) {
    }
    return 0;
}
