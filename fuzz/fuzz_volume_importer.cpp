// libFuzzer entry for the importer: the first byte picks a name the
// importer claims (kLayouts), the rest is its file or files, written to a
// private folder emptied for every input and read by VolumeImporter::read
// with a 64 MiB memory bound. Names whose data lives beside the header (a
// .nhdr, .mhd, .hdr or .img and its data file; a DICOM folder of slices)
// take their files from the rest split at kNextFile. A refusal must be one
// of the volume errors and say why; a volume that is read must be a valid
// .dat block of 12-bit voxels. Anything else (another exception, a crash, a
// sanitizer report) aborts.

#include "ImportedVolume.h"
#include "Volume.h"
#include "VolumeImportError.h"
#include "VolumeImporter.h"
#include "VolumeMemoryError.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QString>
#include <cstdint>
#include <cstdlib>
#include <unistd.h>

namespace {

// The files of one input: the name read, then the names its other parts
// take, in order. A DICOM folder is read as a folder.
struct Layout {
    const char* read;
    QList<const char*> parts;
};

// The first three keep the order of the first seeds (fuzz/seeds-import),
// whose first byte chose among NRRD, NIfTI-1 and MetaImage.
const Layout kLayouts[] = {
    {"input.nrrd", {"input.nrrd"}},
    {"input.nii", {"input.nii"}},
    {"input.mha", {"input.mha"}},
    {"input.nhdr", {"input.nhdr", "input.raw"}},
    {"input.nii.gz", {"input.nii.gz"}},
    {"input.hdr", {"input.hdr", "input.img"}},
    {"input.img", {"input.img", "input.hdr"}},
    {"input.mhd", {"input.mhd", "input.raw"}},
    {"input.dcm", {"input.dcm"}},
    {"series", {"series/1.dcm", "series/2.dcm", "series/3.dcm", "series/4.dcm"}},
    {"input.tif", {"input.tif"}},
    {"input.mrc", {"input.mrc"}},
    {"input.vtk", {"input.vtk"}},
    {"input.mnc", {"input.mnc"}},
    {"input.hdr", {"input.hdr", "input.img.gz"}},
    {"input.tiff", {"input.tiff"}},
};

const QByteArray kNextFile = QByteArrayLiteral("\n--quenfar-next-file--\n");

QString folder()
{
    static const QString dir =
        QDir::tempPath() + QStringLiteral("/quenfar-fuzz-import-%1").arg(getpid());
    return dir;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        std::abort();
}

// The input's files in a folder that holds nothing else; the path to read.
QString writeInput(const Layout& layout, const QByteArray& rest)
{
    QDir dir(folder());
    if (dir.exists() && !dir.removeRecursively())
        std::abort();
    if (!dir.mkpath(QStringLiteral(".")))
        std::abort();
    qsizetype start = 0;
    for (qsizetype i = 0; i < layout.parts.size(); ++i) {
        const bool last = i + 1 == layout.parts.size();
        qsizetype end = last ? -1 : rest.indexOf(kNextFile, start);
        const QByteArray part = rest.mid(start, end < 0 ? -1 : end - start);
        const QString name = dir.filePath(QLatin1String(layout.parts[i]));
        if (!QDir().mkpath(QFileInfo(name).absolutePath()))
            std::abort();
        writeFile(name, part);
        if (end < 0)
            break;
        start = end + kNextFile.size();
    }
    return dir.filePath(QLatin1String(layout.read));
}

// QUENFAR_FUZZ_LAYOUT (a number of kLayouts) reads every input under that
// one name, the first byte still dropped, to fuzz one reader a while.
const Layout& layoutOf(std::uint8_t first)
{
    static const int pinned = [] {
        const char* chosen = std::getenv("QUENFAR_FUZZ_LAYOUT");
        return chosen ? std::atoi(chosen) : -1;
    }();
    const std::size_t count = std::size(kLayouts);
    return kLayouts[pinned >= 0 ? std::size_t(pinned) % count : first % count];
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const Layout& layout = layoutOf(data[0]);
    const QString path =
        writeInput(layout, QByteArray::fromRawData(reinterpret_cast<const char*>(data + 1),
                                                   qsizetype(size - 1)));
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
