#include "VolumeImporter.h"

#include "AnnouncedImage.h"
#include "AvailableMemory.h"
#include "DicomSeries.h"
#include "DicomTrace.h"
#include "ErrorStreamCapture.h"
#include "HeaderCheck.h"
#include "ImportFormats.h"
#include "InflationCheck.h"
#include "ParallelChunks.h"
#include "RegularFile.h"
#include "ShortDataCheck.h"
#include "TiffErrors.h"
#include "TiffPages.h"
#include "TiffStackIO.h"
#include "VolumeHeader.h"
#include "VolumeImportError.h"
#include "VolumeMemoryError.h"
#include "VolumeSource.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <QtEndian>
#include <cmath>
#include <future>
#include <itkGDCMImageIO.h>
#include <itkImage.h>
#include <itkImageFileReader.h>
#include <itkImageSeriesReader.h>
#include <itkMINCImageIO.h>
#include <itkMRCImageIO.h>
#include <itkMetaDataObject.h>
#include <itkMetaImageIO.h>
#include <itkNiftiImageIO.h>
#include <itkNrrdImageIO.h>
#include <itkVTKImageIO.h>
#include <itkVectorImage.h>
#include <limits>
#include <mutex>
#include <nifti1_io.h>
#include <type_traits>
#include <zlib.h>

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
    {".tif", make<TiffStackIO>},          {".tiff", make<TiffStackIO>},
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

// ITK's MINC reader makes the time points of a 4D file the components of
// a 3D image ("dimension_order" +T+Z+Y+X); a vector dimension would be
// components too.
bool timeAxisInComponents(itk::ImageIOBase& io)
{
    if (!dynamic_cast<itk::MINCImageIO*>(&io) || io.GetNumberOfComponents() < 2)
        return false;
    std::string order;
    itk::ExposeMetaData<std::string>(io.GetMetaDataDictionary(), "dimension_order", order);
    return order.find('T') != std::string::npos && order.find('V') == std::string::npos;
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
    image.readerCopies = dynamic_cast<itk::NiftiImageIO*>(&io) != nullptr;
    if (timeAxisInComponents(io)) {
        // Read whole, as a vector image, of which the first component is kept.
        image.extents.resize(3, 1);
        image.extents.push_back(image.components);
        image.components = 1;
        image.pixelType = QStringLiteral("scalar");
        image.readsFirstVolumeAlone = false;
    }
    return image;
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

// NIfTI-2 (a 540-byte header, "n+2" or "ni2" at byte 4), which the NIfTI
// reader of ITK 5.2 does not know: it would only say the file is not NIfTI.
bool isNifti2(const QString& path)
{
    // gzread reads a file that is not compressed as it is.
    unsigned char start[8] = {};
    const gzFile file = gzopen(QFile::encodeName(path).constData(), "rb");
    if (!file)
        return false;
    const int got = gzread(file, start, sizeof start);
    gzclose(file);
    if (got != int(sizeof start))
        return false;
    const bool sized =
        qFromLittleEndian<std::int32_t>(start) == 540 || qFromBigEndian<std::int32_t>(start) == 540;
    const QByteArrayView magic(start + 4, 4);
    return sized && (magic == QByteArrayView("n+2\0", 4) || magic == QByteArrayView("ni2\0", 4));
}

// Why the header is one its reader is known to crash or hang on
// (HeaderCheck, TiffPages), or names data that cannot be read whole.
std::optional<QString> crashingHeader(itk::ImageIOBase* io, const QString& path)
{
    std::optional<QString> crashing;
    if (dynamic_cast<itk::NiftiImageIO*>(io))
        crashing = HeaderCheck::nifti(path);
    else if (dynamic_cast<itk::MetaImageIO*>(io))
        crashing = HeaderCheck::metaImage(path);
    else if (dynamic_cast<itk::NrrdImageIO*>(io))
        crashing = HeaderCheck::nrrd(path);
    else if (dynamic_cast<itk::VTKImageIO*>(io))
        crashing = HeaderCheck::vtk(path);
    else if (dynamic_cast<itk::MRCImageIO*>(io))
        crashing = HeaderCheck::mrc(path);
    else if (dynamic_cast<itk::TIFFImageIO*>(io))
        crashing = TiffPages::problem(path);
    if (!crashing)
        crashing = HeaderCheck::detachedData(path);
    return crashing;
}

// Why niftilib did not take a file: niftilib would print its own
// complaints on standard error, and ITK's reason is only "not NIfTI".
QString niftiRefusal(const QString& path)
{
    if (isNifti2(path))
        return QStringLiteral("a NIfTI-2 file; ITK 5.2 reads NIfTI-1 only");
    // A damaged gzip stream ends niftilib's reading of the header already.
    if (path.endsWith(QLatin1String(".gz"), Qt::CaseInsensitive))
        if (const std::optional<QString> damaged = InflationCheck::problem(path, 0, 0, 0))
            return *damaged;
    return QStringLiteral("not a NIfTI-1 or Analyze file");
}

// The reader for a file: the one of its name's format (a file with DICOM's
// mark, GDCM), never one ITK's factory would guess from the content, so that
// no other format's reader parses the file. Headers that crash their reader
// are refused first (crashingHeader); a file the reader does not recognise
// gets the reader's own reason where it has one.
ImageIOPointer readerFor(const QString& path)
{
    const std::string name = nativeName(path);
    const Extension* extension = extensionOf(path);
    ImageIOPointer io = extension ? extension->reader() : make<itk::GDCMImageIO>();
    if (const std::optional<QString> crashing = crashingHeader(io.GetPointer(), path))
        throw VolumeImportError::unreadable(*crashing);
    io = ShortDataCheck::positioned(io);
    if (io->CanReadFile(name.c_str()))
        return io;
    if (dynamic_cast<itk::NiftiImageIO*>(io.GetPointer()))
        throw VolumeImportError::unreadable(niftiRefusal(path));
    io->SetFileName(name);
    io->ReadImageInformation(); // throws with the reason, as a rule
    throw VolumeImportError::unreadable(QStringLiteral("ITK's %1 does not recognise the file")
                                            .arg(QLatin1String(io->GetNameOfClass())));
}

// What is to be read: one file through its reader, or the files of a DICOM
// series through GDCM's, with the header that decides before reading.
struct Reading {
    ImageIOPointer io;
    std::vector<std::string> files; // one, or a series sorted by position
    AnnouncedImage announced;
    QStringList notes;                   // for the description, before the general ones
    QStringList warnings;                // after the notes, and for the status bar
    std::optional<double> dicomZSpacing; // DICOM's own (DicomGeometry), not ITK's
    bool timeInComponents = false;       // MINC's 4D files: see timeAxisInComponents()
};

// A lone single-frame file, refused from its header before GDCM parses it
// (GDCM aborts on some of them, such as RT Dose slices without a number of
// frames), in the words AnnouncedImage would find.
QString loneSliceRefusal(const DicomHeader& h)
{
    if (h.samples != 1 || h.photometric == QLatin1String("PALETTE COLOR"))
        return QStringLiteral("an RGB image");
    return QStringLiteral("a 2D image of %1 × %2").arg(h.columns).arg(h.rows);
}

Reading seriesReading(DicomSeries series)
{
    if (series.files.size() == 1 && !series.multiFrame)
        throw VolumeImportError::unsupported(loneSliceRefusal(series.first));
    DicomTrace::install();
    Reading reading;
    reading.io = make<itk::GDCMImageIO>();
    reading.io->SetFileName(series.files.front());
    reading.io->ReadImageInformation();
    reading.announced = announce(*reading.io);
    // GDCM must see the image the header was checked for.
    const DicomHeader& h = series.first;
    const std::vector<std::uint64_t>& e = reading.announced.extents;
    if (e.size() != 3 || e[0] != std::uint64_t(h.columns) || e[1] != std::uint64_t(h.rows) ||
        e[2] != h.frames)
        throw VolumeImportError::unreadable(
            QStringLiteral("GDCM reads an image of %1 from %2, whose header announces %3 × %4 × %5")
                .arg(reading.announced.extentsText(), h.name())
                .arg(h.columns)
                .arg(h.rows)
                .arg(h.frames));
    if (series.files.size() > 1) {
        reading.announced.extents[2] = series.files.size();
        reading.announced.readsFirstVolumeAlone = true;
    }
    reading.files = std::move(series.files);
    reading.notes = series.notes;
    reading.warnings = series.warnings;
    reading.dicomZSpacing = series.zSpacing;
    return reading;
}

bool isDicom(const QString& path)
{
    const Extension* extension = extensionOf(path);
    return !extension || QLatin1String(extension->suffix) == QLatin1String(".dcm");
}

Reading readingOf(const QString& path)
{
    if (QFileInfo(path).isDir())
        return seriesReading(DicomSeries::inFolder(path));
    if (const QString problem = RegularFile::problem(path); !problem.isEmpty())
        throw VolumeImportError::unreadable(problem);
    if (isDicom(path))
        return seriesReading(DicomSeries::ofFile(path));
    Reading reading;
    reading.io = readerFor(path);
    reading.io->SetFileName(nativeName(path));
    reading.io->ReadImageInformation();
    reading.files = {nativeName(path)};
    reading.announced = announce(*reading.io);
    reading.timeInComponents = timeAxisInComponents(*reading.io);
    if (auto* tiff = dynamic_cast<TiffStackIO*>(reading.io.GetPointer()))
        if (const QString why = tiff->readHereBecause(); !why.isEmpty())
            reading.notes << QStringLiteral("its %1 read through libtiff, which ITK's reader does "
                                            "not read right")
                                 .arg(why);
    return reading;
}

template <class T> using Volume3D = itk::Image<T, 3>;

// A DICOM volume as read: refused when GDCM said it read short, and given
// the slice spacing of its own geometry.
template <class T>
typename Volume3D<T>::Pointer dicomChecked(typename Volume3D<T>::Pointer image,
                                           const Reading& reading)
{
    if (!reading.dicomZSpacing)
        return image;
    if (const QString shortRead = DicomTrace::shortRead(); !shortRead.isEmpty())
        throw VolumeImportError::unreadable(shortRead);
    auto spacing = image->GetSpacing();
    spacing[2] = *reading.dicomZSpacing;
    image->SetSpacing(spacing);
    return image;
}

template <class T> typename Volume3D<T>::Pointer readPixels(const Reading& reading)
{
    if (reading.dicomZSpacing)
        DicomTrace::startReading();
    if (reading.files.size() > 1) {
        auto reader = itk::ImageSeriesReader<Volume3D<T>>::New();
        reader->SetImageIO(reading.io);
        reader->SetFileNames(reading.files);
        reader->Update();
        return dicomChecked<T>(reader->GetOutput(), reading);
    }
    // A 4D file gives its first volume: the reader reads the region of
    // three dimensions it is asked for.
    auto reader = itk::ImageFileReader<Volume3D<T>>::New();
    reader->SetImageIO(reading.io);
    reader->SetFileName(reading.files.front());
    reader->Update();
    return dicomChecked<T>(reader->GetOutput(), reading);
}

// The first component of every voxel of a vector image, as a 3D image: the
// first time point of a MINC 4D file.
template <class T> typename Volume3D<T>::Pointer readFirstComponent(const Reading& reading)
{
    auto reader = itk::ImageFileReader<itk::VectorImage<T, 3>>::New();
    reader->SetImageIO(reading.io);
    reader->SetFileName(reading.files.front());
    reader->Update();
    const auto* vectors = reader->GetOutput();
    auto image = Volume3D<T>::New();
    image->SetRegions(vectors->GetLargestPossibleRegion());
    image->SetSpacing(vectors->GetSpacing());
    image->SetOrigin(vectors->GetOrigin());
    image->Allocate();
    const std::size_t stride = vectors->GetNumberOfComponentsPerPixel();
    const std::size_t count = image->GetLargestPossibleRegion().GetNumberOfPixels();
    const T* in = vectors->GetBufferPointer();
    T* out = image->GetBufferPointer();
    for (std::size_t i = 0; i < count; ++i)
        out[i] = in[i * stride];
    return image;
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
    const typename Volume3D<T>::Pointer image =
        reading.timeInComponents ? readFirstComponent<T>(reading) : readPixels<T>(reading);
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
    source.warning = reading.warnings.join(QStringLiteral("; "));
    QStringList notes = reading.notes + reading.warnings;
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

// Whether the file holds every voxel its header announces, decided from
// the files' lengths before anything is allocated (ShortDataCheck): a
// small file announcing a huge volume is refused as the damaged file it is,
// not for the memory it would take.
ShortDataCheck::Findings refuseMissingData(const Reading& reading)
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
        ShortDataCheck::Findings findings = refuseMissingData(reading);
        const std::uint64_t limit =
            options.memoryLimit ? options.memoryLimit : AvailableMemory::bytes();
        if (reading.announced.bytesToRead(readComponentSize(reading)) > limit)
            throw VolumeMemoryError(*header);
        std::future<std::optional<QString>> damaged = inflateBeside(std::move(findings));
        // Damaged data is the reason to give, also when ITK failed on it.
        const auto refuseDamagedData = [&damaged] {
            if (damaged.valid())
                if (const std::optional<QString> what = damaged.get())
                    throw VolumeImportError::unreadable(*what);
        };
        std::optional<ImportedVolume> read;
        try {
            read = importReading(reading, options);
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
