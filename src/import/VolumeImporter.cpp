#include "VolumeImporter.h"

#include "AnnouncedImage.h"
#include "DicomSeries.h"
#include "ErrorStreamCapture.h"
#include "HeaderCheck.h"
#include "ImportFormats.h"
#include "ParallelChunks.h"
#include "RegularFile.h"
#include "ShortDataCheck.h"
#include "TiffErrors.h"
#include "VolumeHeader.h"
#include "VolumeImportError.h"
#include "VolumeMemoryError.h"
#include "VolumeSource.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <QtEndian>
#include <cmath>
#include <future>
#include <gdcmTrace.h>
#include <itkGDCMImageIO.h>
#include <itkImage.h>
#include <itkImageFileReader.h>
#include <itkImageSeriesReader.h>
#include <itkMINCImageIO.h>
#include <itkMRCImageIO.h>
#include <itkMetaImageIO.h>
#include <itkNiftiImageIO.h>
#include <itkNrrdImageIO.h>
#include <itkTIFFImageIO.h>
#include <itkVTKImageIO.h>
#include <limits>
#include <mutex>
#include <nifti1_io.h>
#include <type_traits>
#include <unistd.h>

namespace {

using IOComponent = itk::IOComponentEnum;
using ImageIOPointer = itk::ImageIOBase::Pointer;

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

template <class IO> ImageIOPointer make()
{
    return IO::New().GetPointer();
}

// The reader of each format, by the file-name ending ImportFormats names.
struct Extension {
    const char* suffix;
    ImageIOPointer (*reader)();
};
const Extension kExtensions[] = {
    {".nrrd", make<itk::NrrdImageIO>},    {".nhdr", make<itk::NrrdImageIO>},
    {".nii", make<itk::NiftiImageIO>},    {".nii.gz", make<itk::NiftiImageIO>},
    {".hdr", make<itk::NiftiImageIO>},    {".img", make<itk::NiftiImageIO>},
    {".img.gz", make<itk::NiftiImageIO>}, {".mha", make<itk::MetaImageIO>},
    {".mhd", make<itk::MetaImageIO>},     {".dcm", make<itk::GDCMImageIO>},
    {".tif", make<itk::TIFFImageIO>},     {".tiff", make<itk::TIFFImageIO>},
    {".mrc", make<itk::MRCImageIO>},      {".map", make<itk::MRCImageIO>},
    {".vtk", make<itk::VTKImageIO>},      {".mnc", make<itk::MINCImageIO>},
};

const Extension* extensionOf(const QString& path)
{
    const QString suffix = ImportFormats::suffixOf(path);
    for (const Extension& e : kExtensions)
        if (suffix == QLatin1String(e.suffix))
            return &e;
    return nullptr;
}

std::string nativeName(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

QString componentName(IOComponent type)
{
    switch (type) {
    case IOComponent::UCHAR:
        return QStringLiteral("uint8");
    case IOComponent::CHAR:
        return QStringLiteral("int8");
    case IOComponent::USHORT:
        return QStringLiteral("uint16");
    case IOComponent::SHORT:
        return QStringLiteral("int16");
    case IOComponent::UINT:
        return QStringLiteral("uint32");
    case IOComponent::INT:
        return QStringLiteral("int32");
    case IOComponent::ULONG:
    case IOComponent::ULONGLONG:
        return QStringLiteral("uint64");
    case IOComponent::LONG:
    case IOComponent::LONGLONG:
        return QStringLiteral("int64");
    case IOComponent::FLOAT:
        return QStringLiteral("float32");
    case IOComponent::DOUBLE:
        return QStringLiteral("float64");
    default:
        return QString();
    }
}

AnnouncedImage announce(itk::ImageIOBase& io)
{
    AnnouncedImage image;
    for (unsigned d = 0; d < io.GetNumberOfDimensions(); ++d)
        image.extents.push_back(io.GetDimensions(d));
    image.pixelType =
        QString::fromStdString(itk::ImageIOBase::GetPixelTypeAsString(io.GetPixelType()));
    image.components = io.GetNumberOfComponents();
    image.componentType = componentName(io.GetComponentType());
    image.componentSize = unsigned(io.GetComponentSize());
    image.readsFirstVolumeAlone = io.CanStreamRead();
    return image;
}

// ITK's description of a failure, on one line, without the "ITK ERROR:
// NiftiImageIO(0x6150…): " (or "itk::ERROR: …") that names the object by
// its address.
QString reasonOf(const itk::ExceptionObject& e)
{
    static const QRegularExpression objectPrefix(
        QStringLiteral("(ITK ERROR|itk::ERROR): \\w+\\(0x[0-9a-f]+\\): "));
    const char* description = e.GetDescription();
    QString reason = QString::fromLocal8Bit(description ? description : "").simplified();
    reason.remove(objectPrefix);
    return reason.isEmpty() ? QStringLiteral("ITK gave no reason") : reason;
}

// NIfTI-2 (a 540-byte header, "n+2" or "ni2" at byte 4), which the NIfTI
// reader of ITK 5.2 does not know: it would only say the file is not NIfTI.
bool isNifti2(const QString& path)
{
    QFile file(path);
    unsigned char start[8] = {};
    if (!file.open(QIODevice::ReadOnly) ||
        file.read(reinterpret_cast<char*>(start), sizeof start) != qint64(sizeof start))
        return false;
    const bool sized =
        qFromLittleEndian<std::int32_t>(start) == 540 || qFromBigEndian<std::int32_t>(start) == 540;
    const QByteArrayView magic(start + 4, 4);
    return sized && (magic == QByteArrayView("n+2\0", 4) || magic == QByteArrayView("ni2\0", 4));
}

std::uint64_t physicalMemory()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return std::numeric_limits<std::uint64_t>::max();
    return std::uint64_t(pages) * std::uint64_t(pageSize);
}

// GDCM reads every file of a folder it scans; one that is not a regular
// file (a FIFO without a writer) would block it for ever.
void requireRegularFiles(const QString& folder)
{
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Files | QDir::System | QDir::Hidden, QDir::Name);
    for (const QFileInfo& entry : entries)
        if (!entry.isFile())
            throw VolumeImportError::unreadable(
                QStringLiteral("the folder holds “%1”, which is not a regular file")
                    .arg(entry.fileName()));
}

// The reader for a file: the one of its name's format (a file with DICOM's
// mark, GDCM), never one ITK's factory would guess from the content, so that
// no other format's reader parses the file. Headers that crash their reader
// are refused first (HeaderCheck); a file the reader does not recognise
// gets the reader's own reason where it has one.
ImageIOPointer readerFor(const QString& path)
{
    const std::string name = nativeName(path);
    const Extension* extension = extensionOf(path);
    ImageIOPointer io = extension ? extension->reader() : make<itk::GDCMImageIO>();
    const bool nifti = dynamic_cast<itk::NiftiImageIO*>(io.GetPointer());
    std::optional<QString> crashing;
    if (nifti)
        crashing = HeaderCheck::nifti(path);
    else if (dynamic_cast<itk::MetaImageIO*>(io.GetPointer()))
        crashing = HeaderCheck::metaImage(path);
    if (!crashing)
        crashing = HeaderCheck::detachedData(path);
    if (crashing)
        throw VolumeImportError::unreadable(*crashing);
    io = ShortDataCheck::positioned(io);
    if (io->CanReadFile(name.c_str()))
        return io;
    if (nifti) {
        // niftilib would print its own complaints on standard error, and
        // ITK's reason is only this.
        if (isNifti2(path))
            throw VolumeImportError::unreadable(
                QStringLiteral("a NIfTI-2 file; ITK 5.2 reads NIfTI-1 only"));
        throw VolumeImportError::unreadable(QStringLiteral("not a NIfTI-1 or Analyze file"));
    }
    io->SetFileName(name);
    io->ReadImageInformation(); // throws with the reason, as a rule
    throw VolumeImportError::unreadable(QStringLiteral("ITK's %1 does not recognise the file")
                                            .arg(QLatin1String(io->GetNameOfClass())));
}

std::string seriesUidOf(itk::ImageIOBase& io)
{
    auto* gdcm = dynamic_cast<itk::GDCMImageIO*>(&io);
    std::string uid;
    if (!gdcm || !gdcm->GetValueFromTag("0020|000e", uid))
        return {};
    // DICOM pads its strings to an even length with spaces or NULs.
    while (!uid.empty() && (uid.back() == ' ' || uid.back() == '\0'))
        uid.pop_back();
    return uid;
}

// What is to be read: one file through its reader, or the files of a DICOM
// series through GDCM's, with the header that decides before reading.
struct Reading {
    ImageIOPointer io;
    std::vector<std::string> files; // one, or a series sorted by position
    AnnouncedImage announced;
    QStringList notes; // for the description, before the general ones
};

Reading seriesReading(DicomSeries series, bool ofFolder)
{
    Reading reading;
    reading.io = make<itk::GDCMImageIO>();
    reading.io->SetFileName(series.files.front());
    reading.io->ReadImageInformation();
    reading.announced = announce(*reading.io);
    // A series of single slices is read as one volume, a slice a file;
    // a multi-frame file is a volume of its own.
    const bool slices = reading.announced.extents.size() == 3 && reading.announced.extents[2] == 1;
    if (series.files.size() > 1 && slices) {
        reading.announced.extents[2] = series.files.size();
        reading.announced.readsFirstVolumeAlone = true;
        reading.files = std::move(series.files);
        reading.notes << QStringLiteral("a DICOM series of %1 files, sorted by slice position")
                             .arg(reading.files.size());
    } else {
        reading.files = {series.files.front()};
    }
    if (ofFolder && series.seriesInFolder > 1)
        reading.notes
            << QStringLiteral("the first of %1 series in the folder").arg(series.seriesInFolder);
    return reading;
}

Reading readingOf(const QString& path)
{
    if (QFileInfo(path).isDir()) {
        requireRegularFiles(path);
        return seriesReading(DicomSeries::inFolder(path), true);
    }
    if (const QString problem = RegularFile::problem(path); !problem.isEmpty())
        throw VolumeImportError::unreadable(problem);
    Reading reading;
    reading.io = readerFor(path);
    reading.io->SetFileName(nativeName(path));
    reading.io->ReadImageInformation();
    if (dynamic_cast<itk::GDCMImageIO*>(reading.io.GetPointer())) {
        const QString folder = QFileInfo(path).absolutePath();
        requireRegularFiles(folder);
        return seriesReading(DicomSeries::ofFile(path, seriesUidOf(*reading.io)), false);
    }
    reading.files = {nativeName(path)};
    reading.announced = announce(*reading.io);
    return reading;
}

template <class T> using Volume3D = itk::Image<T, 3>;

template <class T> typename Volume3D<T>::Pointer readPixels(const Reading& reading)
{
    // GDCM says only in a warning that pixel data was cut short (and ITK
    // reads on); ITK's reader turns its warnings off when it reads a header.
    if (dynamic_cast<itk::GDCMImageIO*>(reading.io.GetPointer()))
        gdcm::Trace::WarningOn();
    if (reading.files.size() > 1) {
        auto reader = itk::ImageSeriesReader<Volume3D<T>>::New();
        reader->SetImageIO(reading.io);
        reader->SetFileNames(reading.files);
        reader->Update();
        return reader->GetOutput();
    }
    // A 4D file gives its first volume: the reader reads the region of
    // three dimensions it is asked for.
    auto reader = itk::ImageFileReader<Volume3D<T>>::New();
    reader->SetImageIO(reading.io);
    reader->SetFileName(reading.files.front());
    reader->Update();
    return reader->GetOutput();
}

bool isInteger(IOComponent type)
{
    return type != IOComponent::FLOAT && type != IOComponent::DOUBLE;
}

std::array<float, 3> spacingOf(const itk::ImageBase<3>& image, QStringList* notes)
{
    std::array<float, 3> spacing{};
    const char* const axes = "xyz";
    for (unsigned d = 0; d < 3; ++d) {
        const double s = image.GetSpacing()[d];
        // The rendering will divide by it: only a positive spacing that a
        // float holds is kept.
        if (s > 0.0 && s <= std::numeric_limits<float>::max() && float(s) > 0.0f) {
            spacing[d] = float(s);
        } else {
            spacing[d] = 1.0f;
            *notes << QStringLiteral("no usable spacing along %1 in the file (%2), 1 used")
                          .arg(QLatin1Char(axes[d]))
                          .arg(s);
        }
    }
    return spacing;
}

// Chunks of the conversion's sweeps: large enough that a thread's start
// is paid many times over.
constexpr std::size_t kVoxelsPerChunk = std::size_t(1) << 18;

// The smallest and largest finite value, in the source type; NaN and
// infinities are skipped. Low above high when there is none.
template <class T> std::pair<double, double> finiteRange(const T* voxels, std::size_t count)
{
    std::mutex merge;
    double low = std::numeric_limits<double>::infinity();
    double high = -low;
    ParallelChunks::run(count, kVoxelsPerChunk, [&](std::size_t begin, std::size_t end) {
        T chunkLow = std::numeric_limits<T>::max();
        T chunkHigh = std::numeric_limits<T>::lowest();
        bool any = false;
        for (std::size_t i = begin; i < end; ++i) {
            const T v = voxels[i];
            if constexpr (std::is_floating_point_v<T>)
                if (!std::isfinite(v))
                    continue;
            chunkLow = std::min(chunkLow, v);
            chunkHigh = std::max(chunkHigh, v);
            any = true;
        }
        if (!any)
            return;
        const std::lock_guard lock(merge);
        low = std::min(low, double(chunkLow));
        high = std::max(high, double(chunkHigh));
    });
    return {low, high};
}

template <class T>
IntensityMapping mappingOf(const T* voxels, std::size_t count, const QString& sourceType,
                           bool integer, const ImportOptions& options)
{
    auto [low, high] = finiteRange(voxels, count);
    if (low > high) // no finite value at all
        low = high = 0.0;
    IntensityMapping own(sourceType, IntensityMapping::Kind::DataRange, low, high);
    if (integer && low >= 0.0 && high <= IntensityMapping::kMaxIntensity)
        own = IntensityMapping::asStored(sourceType, low, high);
    // A window equal to the data's own mapping is that mapping (a document
    // keeps the range it was saved with, which is usually the file's own).
    if (options.window && *options.window != IntensityWindow{own.low(), own.high()})
        return IntensityMapping(sourceType, IntensityMapping::Kind::Window, options.window->first,
                                options.window->second);
    return own;
}

// The voxels after the header, as 12-bit intensities in little-endian
// words. Data kept as stored is copied: the mapping is the identity there.
template <class T>
void storeMapped(const T* voxels, std::size_t count, const IntensityMapping& mapping,
                 unsigned char* out)
{
    const bool asStored =
        std::is_integral_v<T> && mapping.kind() == IntensityMapping::Kind::AsStored;
    ParallelChunks::run(count, kVoxelsPerChunk, [&](std::size_t begin, std::size_t end) {
        if (asStored) {
            for (std::size_t i = begin; i < end; ++i)
                qToLittleEndian<std::uint16_t>(std::uint16_t(voxels[i]), out + 2 * i);
        } else {
            for (std::size_t i = begin; i < end; ++i)
                qToLittleEndian<std::uint16_t>(mapping.map(double(voxels[i])), out + 2 * i);
        }
    });
}

BlockMemory blockMemory(std::size_t length, const ImportOptions& options)
{
    if (options.blockMemory)
        return options.blockMemory(length);
    BlockMemory memory;
    memory.bytes = QByteArray(qsizetype(length), Qt::Uninitialized);
    memory.data = reinterpret_cast<unsigned char*>(memory.bytes.data());
    return memory;
}

template <class T>
ImportedVolume importAs(const Reading& reading, const QString& sourceType, bool integer,
                        const ImportOptions& options)
{
    const typename Volume3D<T>::Pointer image = readPixels<T>(reading);
    const auto size = image->GetLargestPossibleRegion().GetSize();
    for (unsigned d = 0; d < 3; ++d)
        if (size[d] < 1 || size[d] > AnnouncedImage::kMaxExtent)
            throw VolumeImportError::unreadable(QStringLiteral("ITK read %1 × %2 × %3 voxels")
                                                    .arg(size[0])
                                                    .arg(size[1])
                                                    .arg(size[2]));
    const VolumeHeader header{std::uint16_t(size[0]), std::uint16_t(size[1]),
                              std::uint16_t(size[2])};
    const std::size_t count = std::size_t(size[0]) * size[1] * size[2];
    const T* voxels = image->GetBufferPointer();
    const IntensityMapping mapping = mappingOf(voxels, count, sourceType, integer, options);

    BlockMemory memory = blockMemory(header.fileLength(), options);
    unsigned char* out = memory.data;
    qToLittleEndian<std::uint16_t>(header.x, out);
    qToLittleEndian<std::uint16_t>(header.y, out + 2);
    qToLittleEndian<std::uint16_t>(header.z, out + 4);
    storeMapped(voxels, count, mapping, out + VolumeHeader::kSize);

    ImportedVolume::Source source;
    source.reader = QLatin1String(reading.io->GetNameOfClass());
    source.timePoints = int(std::min<std::uint64_t>(reading.announced.timePoints(), 65535));
    QStringList notes = reading.notes;
    notes.prepend(QStringLiteral("read by ITK's %1").arg(source.reader));
    if (source.timePoints > 1)
        notes << QStringLiteral("time point 0 of %1 of a 4D image of %2")
                     .arg(source.timePoints)
                     .arg(reading.announced.extentsText());
    if (auto* gdcm = dynamic_cast<itk::GDCMImageIO*>(reading.io.GetPointer()))
        notes << QStringLiteral("stored as %1, rescaled by slope %2 and intercept %3")
                     .arg(componentName(gdcm->GetInternalComponentType()),
                          IntensityMapping::formatValue(gdcm->GetRescaleSlope()),
                          IntensityMapping::formatValue(gdcm->GetRescaleIntercept()));
    const std::array<float, 3> spacing = spacingOf(*image, &notes);
    notes << QStringLiteral("orientation not applied: voxels in the file's index order");
    source.description = notes.join(QStringLiteral("; "));
    return ImportedVolume(std::move(memory.bytes), spacing, mapping, std::move(source),
                          std::move(memory.owner));
}

ImportedVolume importReading(const Reading& reading, const ImportOptions& options)
{
    const IOComponent type = reading.io->GetComponentType();
    const QString name = componentName(type);
    const bool integer = isInteger(type);
    // DICOM is read in double: GDCM applies each slice's rescale slope and
    // intercept then, which may differ between the slices of a series.
    if (dynamic_cast<itk::GDCMImageIO*>(reading.io.GetPointer()))
        return importAs<double>(reading, name, integer, options);
    switch (type) {
    case IOComponent::UCHAR:
        return importAs<std::uint8_t>(reading, name, integer, options);
    case IOComponent::CHAR:
        return importAs<std::int8_t>(reading, name, integer, options);
    case IOComponent::USHORT:
        return importAs<std::uint16_t>(reading, name, integer, options);
    case IOComponent::SHORT:
        return importAs<std::int16_t>(reading, name, integer, options);
    case IOComponent::UINT:
        return importAs<std::uint32_t>(reading, name, integer, options);
    case IOComponent::INT:
        return importAs<std::int32_t>(reading, name, integer, options);
    case IOComponent::ULONG:
    case IOComponent::ULONGLONG:
        return importAs<std::uint64_t>(reading, name, integer, options);
    case IOComponent::LONG:
    case IOComponent::LONGLONG:
        return importAs<std::int64_t>(reading, name, integer, options);
    case IOComponent::FLOAT:
        return importAs<float>(reading, name, integer, options);
    case IOComponent::DOUBLE:
        return importAs<double>(reading, name, integer, options);
    default:
        throw VolumeImportError::unsupported(
            QStringLiteral("an image of a pixel type Quenfar does not read"));
    }
}

unsigned readComponentSize(const Reading& reading)
{
    if (dynamic_cast<itk::GDCMImageIO*>(reading.io.GetPointer()))
        return sizeof(double);
    return reading.announced.componentSize;
}

// Whether the file holds every voxel its header announces
// (ShortDataCheck), decided beside ITK's reading of it: a compressed NIfTI
// file is inflated to count its bytes, which takes as long as ITK's own
// inflating. Other formats are checked from the file's size, before the
// reading, and on this thread: their check asks the reader, which ITK's
// reading sets up again.
std::future<std::optional<QString>> missingData(const Reading& reading)
{
    const QString file = QFile::decodeName(QByteArray::fromStdString(reading.files.front()));
    if (dynamic_cast<itk::NiftiImageIO*>(reading.io.GetPointer())) {
        return std::async(std::launch::async,
                          [io = reading.io, file, announced = reading.announced] {
                              return ShortDataCheck::missing(*io, file, announced);
                          });
    }
    std::promise<std::optional<QString>> now;
    now.set_value(ShortDataCheck::missing(*reading.io, file, reading.announced));
    return now.get_future();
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
    setUpReaders();
    ErrorStreamCapture capture;
    TiffErrors::clear();
    std::optional<VolumeHeader> header;
    try {
        const Reading reading = readingOf(path);
        // A TIFF page directory that cannot be read makes a stack look
        // shorter, or flat.
        if (const QString tiff = TiffErrors::first(); !tiff.isEmpty())
            throw VolumeImportError::unreadable(tiff);
        if (const std::optional<QString> refusal = reading.announced.refusal())
            throw VolumeImportError::unsupported(*refusal);
        const std::vector<std::uint64_t>& e = reading.announced.extents;
        header = VolumeHeader{std::uint16_t(e[0]), std::uint16_t(e[1]), std::uint16_t(e[2])};
        const std::uint64_t limit = options.memoryLimit ? options.memoryLimit : physicalMemory();
        if (reading.announced.bytesToRead(readComponentSize(reading)) > limit)
            throw VolumeMemoryError(*header);
        std::future<std::optional<QString>> missing;
        if (reading.files.size() == 1)
            missing = missingData(reading);
        // Data missing is the reason to give, also when ITK failed on it.
        const auto refuseShortData = [&missing] {
            if (missing.valid())
                if (const std::optional<QString> what = missing.get())
                    throw VolumeImportError::unreadable(*what);
        };
        std::optional<ImportedVolume> read;
        try {
            read = importReading(reading, options);
        } catch (...) {
            refuseShortData();
            throw;
        }
        refuseShortData();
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
