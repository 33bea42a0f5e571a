#include "VolumeImporter.h"

#include "AvailableMemory.h"
#include "ErrorStreamCapture.h"
#include "ImportFormats.h"
#include "ShortDataCheck.h"
#include "TiffErrors.h"
#include "VolumeConversion.h"
#include "VolumeHeader.h"
#include "VolumeImportError.h"
#include "VolumeMemoryError.h"
#include "VolumeReading.h"
#include "VolumeSource.h"
#include "ZarrVolumeImporter.h"

#include <QFile>
#include <QRegularExpression>
#include <future>
#include <itkGDCMImageIO.h>
#include <itkMacro.h>
#include <nifti1_io.h>
#include <optional>

namespace {

// Once for the process: ITK's warnings and niftilib's messages go to
// standard error unasked, and what matters to the user comes back as our
// errors; libtiff's errors are collected (TiffErrors).
void setUpReaders()
{
    static const bool done = [] {
        itk::Object::GlobalWarningDisplayOff();
        nifti_set_debug_level(0);
        TiffErrors::install();
        return true;
    }();
    Q_UNUSED(done);
}

// ITK's description of a failure, on one line, without the "ITK ERROR:
// NiftiImageIO(0x6150…): " (or "itk::ERROR: …") that names the object by
// its address, or the bare "ITK ERROR: " of a failure outside an object.
QString reasonOf(const itk::ExceptionObject& e)
{
    static const QRegularExpression objectPrefix(
        QStringLiteral("(ITK ERROR|itk::ERROR): (\\w+\\(0x[0-9a-f]+\\): )?"));
    const char* description = e.GetDescription();
    QString reason = QString::fromLocal8Bit(description ? description : "").simplified();
    reason.remove(objectPrefix);
    return reason.isEmpty() ? QStringLiteral("ITK gave no reason") : reason;
}

unsigned readComponentSize(const VolumeReading& reading)
{
    if (dynamic_cast<itk::GDCMImageIO*>(reading.io.GetPointer()))
        return sizeof(double);
    return reading.announced.componentSize;
}

// Whether the file holds every voxel its header announces, decided from
// the files' lengths before anything is allocated (ShortDataCheck): a
// small file announcing a huge volume is refused as the damaged file it is,
// not for the memory it would take.
ShortDataCheck::Findings refuseMissingData(const VolumeReading& reading)
{
    if (reading.files.size() != 1)
        return {};
    const QString file = QFile::decodeName(QByteArray::fromStdString(reading.files.front()));
    ShortDataCheck::Findings findings =
        ShortDataCheck::examine(*reading.io, file, reading.announced);
    if (findings.missing)
        throw VolumeImportError::unreadable(*findings.missing);
    return findings;
}

// Compressed data, which only inflating judges, is inflated beside ITK's
// reading (which inflates it once more: the two take about as long).
std::future<std::optional<QString>> inflateBeside(ShortDataCheck::Findings findings)
{
    if (findings.compressed.empty())
        return {};
    return std::async(std::launch::async, [parts = std::move(findings.compressed)] {
        return ShortDataCheck::inflate(parts);
    });
}

// "6.2 GB", "310 MB", "5.8 kB": enough to tell the two amounts apart.
QString bytesText(std::uint64_t bytes)
{
    const double b = double(bytes);
    if (bytes >= 1000000000)
        return QStringLiteral("%1 GB").arg(b / 1e9, 0, 'f', 1);
    if (bytes >= 1000000)
        return QStringLiteral("%1 MB").arg(b / 1e6, 0, 'f', bytes >= 10000000 ? 0 : 1);
    return QStringLiteral("%1 kB").arg(b / 1e3, 0, 'f', 1);
}

// Every time point of a 4D image when they fit in `limit` together;
// otherwise the first alone, saying why.
void chooseTimePoints(VolumeReading& reading, unsigned componentSize, std::uint64_t limit)
{
    const std::uint64_t count = reading.announced.timePoints();
    if (count <= 1)
        return;
    const std::uint64_t all = reading.announced.bytesToReadAll(componentSize);
    reading.allTimePoints = all <= limit;
    if (!reading.allTimePoints)
        reading.timeNote = QStringLiteral("time point 0 of %1 shown: all %1 need %2, %3 available")
                               .arg(count)
                               .arg(bytesText(all), bytesText(limit));
}

} // namespace

bool VolumeImporter::claims(const QString& path)
{
    return ImportFormats::claims(path);
}

ImportedVolume VolumeImporter::read(const QString& path, const ImportOptions& options)
{
    if (options.window && !isValidWindow(*options.window))
        throw std::invalid_argument("VolumeImporter: a window needs finite low < high");
    // A Zarr store is read without ITK; its own errors name what it found.
    if (ImportFormats::isZarr(path)) {
        try {
            return ZarrVolumeImporter::read(path, options);
        } catch (const std::bad_alloc&) {
            throw VolumeImportError::unreadable(QStringLiteral("out of memory"));
        }
    }
    setUpReaders();
    ErrorStreamCapture capture;
    TiffErrors::clear();
    std::optional<VolumeHeader> header;
    try {
        VolumeReading reading = VolumeReading::of(path);
        // A TIFF page directory that cannot be read makes a stack look
        // shorter, or flat.
        if (const QString tiff = TiffErrors::first(); !tiff.isEmpty())
            throw VolumeImportError::unreadable(tiff);
        if (const std::optional<QString> refusal = reading.announced.refusal())
            throw VolumeImportError::unsupported(*refusal);
        const std::vector<std::uint64_t>& e = reading.announced.extents;
        header = VolumeHeader{std::uint16_t(e[0]), std::uint16_t(e[1]), std::uint16_t(e[2])};
        ShortDataCheck::Findings findings = refuseMissingData(reading);
        const std::uint64_t limit =
            options.memoryLimit ? options.memoryLimit : AvailableMemory::bytes();
        if (reading.announced.bytesToRead(readComponentSize(reading)) > limit)
            throw VolumeMemoryError(*header);
        chooseTimePoints(reading, readComponentSize(reading), limit);
        std::future<std::optional<QString>> damaged = inflateBeside(std::move(findings));
        // Damaged data is the reason to give, also when ITK failed on it.
        const auto refuseDamagedData = [&damaged] {
            if (damaged.valid())
                if (const std::optional<QString> what = damaged.get())
                    throw VolumeImportError::unreadable(*what);
        };
        std::optional<ImportedVolume> read;
        try {
            read = VolumeConversion::convert(reading, options);
        } catch (...) {
            refuseDamagedData();
            throw;
        }
        refuseDamagedData();
        ImportedVolume imported = *std::move(read);
        if (const QString shortRead = capture.shortRead(); !shortRead.isEmpty()) {
            capture.discard();
            throw VolumeImportError::unreadable(shortRead);
        }
        // Whatever libtiff got wrong, ITK read on: the pages may be fewer.
        if (const QString tiff = TiffErrors::first(); !tiff.isEmpty())
            throw VolumeImportError::unreadable(tiff);
        return imported;
    } catch (const VolumeFormatError&) {
        throw;
    } catch (const VolumeMemoryError&) {
        throw;
    } catch (const itk::MemoryAllocationError&) {
        if (header)
            throw VolumeMemoryError(*header);
        throw VolumeImportError::unreadable(QStringLiteral("out of memory"));
    } catch (const itk::ExceptionObject& e) {
        throw VolumeImportError::unreadable(reasonOf(e));
    } catch (const std::bad_alloc&) {
        if (header)
            throw VolumeMemoryError(*header);
        throw VolumeImportError::unreadable(QStringLiteral("out of memory"));
    } catch (const std::exception& e) {
        // GDCM and the format libraries under ITK throw their own.
        throw VolumeImportError::unreadable(QString::fromLocal8Bit(e.what()).simplified());
    }
}
