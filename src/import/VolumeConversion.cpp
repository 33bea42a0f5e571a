/*
 * Reads the pixels of a VolumeReading through its ITK reader and builds the ImportedVolume from
 * them. convert() picks the voxel type to read in, and importAs() does the rest for that type: it
 * reads, checks the result against what was announced, finds spacing and orientation, derives one
 * intensity mapping, and writes a block of header and mapped voxels for each time point. Notes and
 * warnings gathered on the way end up in the volume's source description.
 */
#include "VolumeConversion.h"

#include "DicomTrace.h"
#include "ImageIOAnnouncement.h"
#include "IntensityConversion.h"
#include "PatientOrientation.h"
#include "VolumeHeader.h"
#include "VolumeImportError.h"
#include "VolumeReading.h"

#include <QtEndian>
#include <algorithm>
#include <array>
#include <cmath>
#include <itkGDCMImageIO.h>
#include <itkImage.h>
#include <itkImageFileReader.h>
#include <itkImageSeriesReader.h>
#include <itkVectorImage.h>
#include <limits>

namespace {

using IOComponent = itk::IOComponentEnum;

template <class T> using Volume3D = itk::Image<T, 3>;

// A DICOM volume as read: refused when GDCM said it read short, and given
// the slice spacing of its own geometry.
template <class T>
typename Volume3D<T>::Pointer dicomChecked(typename Volume3D<T>::Pointer image,
                                           const VolumeReading& reading)
{
    // dicomZSpacing doubles as the sign of a DICOM reading; anything else passes through
    // unchanged.
    if (!reading.dicomZSpacing)
        return image;
    // This has to be asked after the reader's Update(), since only then have the pixels been read.
    if (const QString shortRead = DicomTrace::shortRead(); !shortRead.isEmpty())
        throw VolumeImportError::unreadable(shortRead);
    // Only the third axis is replaced; the spacing within the slice stays as ITK read it.
    auto spacing = image->GetSpacing();
    spacing[2] = *reading.dicomZSpacing;
    image->SetSpacing(spacing);
    return image;
}

template <class T> typename Volume3D<T>::Pointer readPixels(const VolumeReading& reading)
{
    // Has to precede both Update() calls below, which do the actual reading that dicomChecked()
    // then asks about.
    if (reading.dicomZSpacing)
        DicomTrace::startReading();
    // The series reader stacks the slices in the order of `files`, so the list must already be
    // sorted along the slice axis.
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
    // `files` must hold at least one name; an empty list is not caught by the test above.
    reader->SetFileName(reading.files.front());
    reader->Update();
    return dicomChecked<T>(reader->GetOutput(), reading);
}

// The first component of every voxel of a vector image, as a 3D image: the
// first time point of a MINC 4D file.
template <class T> typename Volume3D<T>::Pointer readFirstComponent(const VolumeReading& reading)
{
    auto reader = itk::ImageFileReader<itk::VectorImage<T, 3>>::New();
    reader->SetImageIO(reading.io);
    reader->SetFileName(reading.files.front());
    reader->Update();
    const auto* vectors = reader->GetOutput();
    // The copy owns its voxels, so it outlives the reader and the vector image, which both go at
    // the end of this function. The regions are set before Allocate(), which takes the size of the
    // buffer from them.
    auto image = Volume3D<T>::New();
    image->SetRegions(vectors->GetLargestPossibleRegion());
    image->SetSpacing(vectors->GetSpacing());
    image->SetOrigin(vectors->GetOrigin());
    image->SetDirection(vectors->GetDirection());
    image->Allocate();
    // A vector image keeps the components of one voxel side by side: with 5 time points, the first
    // component of voxel 2 is at in[10].
    const std::size_t stride = vectors->GetNumberOfComponentsPerPixel();
    const std::size_t count = image->GetLargestPossibleRegion().GetNumberOfPixels();
    const T* in = vectors->GetBufferPointer();
    T* out = image->GetBufferPointer();
    for (std::size_t i = 0; i < count; ++i)
        out[i] = in[i * stride];
    return image;
}

// The voxels of every time point read, one after another (time point t from
// voxels + t · count), and time point 0 as a 3D image with the file's
// geometry. `keep` holds what `voxels` points into.
template <class T> struct TimePixels {
    typename Volume3D<T>::Pointer first;
    const T* voxels = nullptr;
    std::size_t timePoints = 1;
    // Null when `first` owns the voxels itself. Otherwise both `first` and `voxels` point into
    // this object's buffer and must not be used once it is released.
    itk::LightObject::Pointer keep;
};

// Time point 0 of the 4D `image` as a 3D image that views its buffer, with
// the geometry of its first three axes.
template <class T>
typename Volume3D<T>::Pointer firstOf(const itk::Image<T, 4>& image, std::size_t count)
{
    auto first = Volume3D<T>::New();
    typename Volume3D<T>::RegionType region;
    typename Volume3D<T>::SpacingType spacing;
    typename Volume3D<T>::PointType origin;
    typename Volume3D<T>::DirectionType direction;
    // The fourth entries of origin and spacing, and the fourth row and column of the direction,
    // belong to time and are left behind.
    for (unsigned d = 0; d < 3; ++d) {
        region.SetSize(d, image.GetLargestPossibleRegion().GetSize(d));
        spacing[d] = image.GetSpacing()[d];
        origin[d] = image.GetOrigin()[d];
        for (unsigned e = 0; e < 3; ++e)
            direction[d][e] = image.GetDirection()[d][e];
    }
    // No Allocate() here: the pixel container is pointed at the first `count` values of the 4D
    // buffer. Those are time point 0, because the fourth axis varies slowest.
    first->SetRegions(region);
    first->SetSpacing(spacing);
    first->SetOrigin(origin);
    first->SetDirection(direction);
    // Not owned: the 4D image, kept beside it, frees the buffer.
    first->GetPixelContainer()->SetImportPointer(const_cast<T*>(image.GetBufferPointer()), count,
                                                 false);
    return first;
}

template <class T> TimePixels<T> readAllTimePoints4D(const VolumeReading& reading)
{
    auto reader = itk::ImageFileReader<itk::Image<T, 4>>::New();
    reader->SetImageIO(reading.io);
    reader->SetFileName(reading.files.front());
    reader->Update();
    // The smart pointer keeps the output alive after the reader is gone at the end of this
    // function; `keep` then carries it on to the caller.
    typename itk::Image<T, 4>::Pointer image = reader->GetOutput();
    const auto size = image->GetLargestPossibleRegion().GetSize();
    TimePixels<T> pixels;
    // Taken from the image as read, not from the announcement, so that importAs() can compare the
    // two.
    pixels.timePoints = size[3];
    pixels.first = firstOf<T>(*image, std::size_t(size[0]) * size[1] * size[2]);
    pixels.voxels = image->GetBufferPointer();
    pixels.keep = image.GetPointer();
    return pixels;
}

// Every component of a MINC 4D file's vector image, time point by time
// point.
template <class T> TimePixels<T> readAllComponents(const VolumeReading& reading)
{
    // MINC's time points arrive here as the components of each voxel. They are rearranged into a
    // 4D image, so that the caller finds the same layout as after readAllTimePoints4D().
    auto reader = itk::ImageFileReader<itk::VectorImage<T, 3>>::New();
    reader->SetImageIO(reading.io);
    reader->SetFileName(reading.files.front());
    reader->Update();
    const auto* vectors = reader->GetOutput();
    const std::size_t stride = vectors->GetNumberOfComponentsPerPixel();
    const std::size_t count = vectors->GetLargestPossibleRegion().GetNumberOfPixels();
    auto image = itk::Image<T, 4>::New();
    typename itk::Image<T, 4>::RegionType region;
    typename itk::Image<T, 4>::SpacingType spacing;
    typename itk::Image<T, 4>::PointType origin;
    typename itk::Image<T, 4>::DirectionType direction;
    // The loop below fills only the upper left 3 × 3 part. The identity leaves 1 on the time axis
    // and 0 beside it; a row of zeros would make the matrix singular, which ITK refuses.
    direction.SetIdentity();
    for (unsigned d = 0; d < 3; ++d) {
        region.SetSize(d, vectors->GetLargestPossibleRegion().GetSize(d));
        spacing[d] = vectors->GetSpacing()[d];
        origin[d] = vectors->GetOrigin()[d];
        for (unsigned e = 0; e < 3; ++e)
            direction[d][e] = vectors->GetDirection()[d][e];
    }
    region.SetSize(3, stride);
    spacing[3] = 1.0;
    origin[3] = 0.0;
    image->SetRegions(region);
    image->SetSpacing(spacing);
    image->SetOrigin(origin);
    image->SetDirection(direction);
    image->Allocate();
    const T* in = vectors->GetBufferPointer();
    T* out = image->GetBufferPointer();
    // Goes from components side by side to whole volumes one after another: with 1000 voxels and 3
    // time points, time point 2 of voxel 7 moves from in[23] to out[2007].
    for (std::size_t t = 0; t < stride; ++t)
        for (std::size_t i = 0; i < count; ++i)
            out[t * count + i] = in[i * stride + t];
    TimePixels<T> pixels;
    pixels.timePoints = stride;
    pixels.first = firstOf<T>(*image, count);
    pixels.voxels = image->GetBufferPointer();
    pixels.keep = image.GetPointer();
    return pixels;
}

// Chooses among the four ways of reading above. All time points are read only from a single file;
// a series always gives one, and so does a file when allTimePoints is not set.
template <class T> TimePixels<T> readTimePixels(const VolumeReading& reading)
{
    if (reading.allTimePoints && reading.files.size() == 1)
        return reading.timeInComponents ? readAllComponents<T>(reading)
                                        : readAllTimePoints4D<T>(reading);
    TimePixels<T> pixels;
    pixels.first =
        reading.timeInComponents ? readFirstComponent<T>(reading) : readPixels<T>(reading);
    // Here `first` owns its buffer, so `keep` stays null and timePoints stays at 1.
    pixels.voxels = pixels.first->GetBufferPointer();
    return pixels;
}

bool isInteger(IOComponent type)
{
    return type != IOComponent::FLOAT && type != IOComponent::DOUBLE;
}

// Gives three positive, finite numbers whatever the file says, so that later steps need not test
// them; each replaced one leaves a note.
std::array<float, 3> spacingOf(const itk::ImageBase<3>& image, QStringList* notes)
{
    std::array<float, 3> spacing{};
    const char* const axes = "xyz";
    for (unsigned d = 0; d < 3; ++d) {
        // A NaN fails the comparisons below and so is replaced as well. 1e-50 is positive as a
        // double but becomes 0 as a float, which the last comparison catches.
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

// Where the file lies, when it states it: DICOM's from its headers, any
// other's as ITK read it. ITK 5.2's MINC reader gives MINC's world
// coordinates as they are, and they run RAS: its x and y are turned round
// here (ITK's other readers turn their formats' RAS into LPS themselves).
std::optional<FilePlacement> placementOf(const VolumeReading& reading,
                                         const itk::ImageBase<3>& image)
{
    // Without a stated orientation, ITK's origin and direction would be mere defaults, so they are
    // not passed on as a placement.
    if (!reading.statesOrientation)
        return std::nullopt;
    if (reading.dicomPlacement)
        return reading.dicomPlacement;
    FilePlacement p;
    // The direction is stored row by row, a column for each axis of the file: direction[5] is row
    // 1, column 2, the y part of the third axis.
    for (unsigned row = 0; row < 3; ++row) {
        p.origin[row] = image.GetOrigin()[row];
        for (unsigned column = 0; column < 3; ++column)
            p.direction[3 * row + column] = image.GetDirection()[row][column];
    }
    if (QLatin1String(reading.io->GetNameOfClass()) == QLatin1String("MINCImageIO"))
        for (std::size_t row = 0; row < 2; ++row) {
            // Negating the x and y rows of origin and direction together turns RAS into LPS: an
            // origin of (10, -20, 5) becomes (-10, 20, 5). z points to the head in both and stays.
            // Changing only one of the two would move the volume against its own axes.
            p.origin[row] = -p.origin[row];
            for (std::size_t column = 0; column < 3; ++column)
                p.direction[3 * row + column] = -p.direction[3 * row + column];
        }
    return p;
}

// How the volume is turned onto the patient's axes, and where it then lies.
struct Turn {
    // Both members keep their defaults when the voxels are shown in the file's index order;
    // `patient` is then empty.
    AxisPermutation permutation;
    std::optional<PatientSpace> patient;
};

// The turn of a file placed at `placement` (none: shown as it is), its
// orientation dropped with a warning when it is none to turn by.
Turn turnOf(const std::optional<FilePlacement>& placement, const std::array<float, 3>& spacing,
            const AxisPermutation::Extents& extents, QStringList* notes, QStringList* warnings)
{
    if (!placement) {
        *notes << QStringLiteral("no orientation in the file: voxels in its index order");
        return {};
    }
    // The direction is tested first and the origin only when the direction passed, so one reason
    // is reported even if both are bad.
    std::optional<QString> problem = PatientOrientation::problem(placement->direction);
    if (!problem && !std::all_of(placement->origin.begin(), placement->origin.end(),
                                 [](double v) { return std::isfinite(v); }))
        problem = QStringLiteral("its origin holds a number that is not finite");
    // An unusable orientation does not stop the import. Unlike a missing one, it is also added to
    // the warnings, which importAs() hands on in source.warning.
    if (problem) {
        const QString dropped =
            QStringLiteral("orientation dropped, %1: voxels in the file's index order")
                .arg(*problem);
        *notes << dropped;
        *warnings << dropped;
        return {};
    }
    const PatientOrientation orientation = PatientOrientation::nearest(placement->direction);
    Turn turn;
    // Extents and spacing are passed to patientSpace() along the file's own axes; importAs() turns
    // its copies of them separately with this permutation.
    turn.permutation = orientation.permutation();
    turn.patient = orientation.patientSpace(
        placement->origin, {double(spacing[0]), double(spacing[1]), double(spacing[2])}, extents);
    *notes << (turn.permutation.isIdentity()
                   ? QStringLiteral("orientation %1, as shown").arg(orientation.code())
                   : QStringLiteral("orientation %1, turned onto LPS").arg(orientation.code()));
    return turn;
}

// Gives the memory for all blocks at once, from the caller's allocator when the options carry one.
BlockMemory blockMemory(std::size_t length, const ImportOptions& options)
{
    if (options.blockMemory)
        return options.blockMemory(length);
    BlockMemory memory;
    // The bytes are not cleared first, so importAs() has to write what the volume will hold.
    // `data` points to the array's heap storage, which stays in place when the structure is
    // returned.
    memory.bytes = QByteArray(qsizetype(length), Qt::Uninitialized);
    memory.data = reinterpret_cast<unsigned char*>(memory.bytes.data());
    return memory;
}

// T is the type the voxels are held in while converting; sourceType and `integer` describe what
// the reader announced, which for DICOM can differ from T.
template <class T>
ImportedVolume importAs(const VolumeReading& reading, const QString& sourceType, bool integer,
                        const ImportOptions& options)
{
    // Must live until the last voxel is stored: `voxels` below is a bare pointer into what this
    // object holds.
    const TimePixels<T> pixels = readTimePixels<T>(reading);
    const typename Volume3D<T>::Pointer image = pixels.first;
    const auto size = image->GetLargestPossibleRegion().GetSize();
    // Tested before anything is derived from the extents: they are cast to 16 bits for the header
    // below, where a larger value would silently wrap.
    for (unsigned d = 0; d < 3; ++d)
        if (size[d] < 1 || size[d] > AnnouncedImage::kMaxExtent)
            throw VolumeImportError::unreadable(QStringLiteral("ITK read %1 × %2 × %3 voxels")
                                                    .arg(size[0])
                                                    .arg(size[1])
                                                    .arg(size[2]));
    // A 4D file read only for its first volume is expected to give 1, however many time points it
    // announces.
    const std::uint64_t announcedTimePoints =
        reading.allTimePoints ? reading.announced.timePoints() : 1;
    if (pixels.timePoints != announcedTimePoints)
        throw VolumeImportError::unreadable(
            QStringLiteral("ITK read %1 time points of the %2 announced")
                .arg(pixels.timePoints)
                .arg(announcedTimePoints));
    const AxisPermutation::Extents fileExtents{size[0], size[1], size[2]};
    QStringList geometryNotes;
    QStringList warnings = reading.warnings;
    // The order matters: turnOf() needs the spacing with unusable values already replaced, and the
    // notes of both appear in this order in the description.
    const std::array<float, 3> fileSpacing = spacingOf(*image, &geometryNotes);
    const Turn turn =
        turnOf(placementOf(reading, *image), fileSpacing, fileExtents, &geometryNotes, &warnings);
    const AxisPermutation::Extents shown = turn.permutation.turned(fileExtents);
    const VolumeHeader header{std::uint16_t(shown[0]), std::uint16_t(shown[1]),
                              std::uint16_t(shown[2])};
    // The voxels of one time point, and so also the step from one time point to the next in
    // `voxels`.
    const std::size_t count = std::size_t(size[0]) * size[1] * size[2];
    const T* voxels = pixels.voxels;
    // One mapping for every time point: the range over all of them, so
    // that playing them does not change the brightness.
    const IntensityMapping mapping = IntensityConversion::mappingOf(
        voxels, count * pixels.timePoints, sourceType, integer, options);

    // Every time point is turned as the first is: they share the geometry.
    BlockMemory memory = blockMemory(header.fileLength() * pixels.timePoints, options);
    // Each time point becomes a complete block with its own header, and block t starts at t times
    // the file length.
    for (std::size_t t = 0; t < pixels.timePoints; ++t) {
        unsigned char* out = memory.data + t * header.fileLength();
        // Written byte by byte in little-endian order on any machine: an extent of 256 becomes the
        // bytes 0 and 1. The header carries the turned extents, matching the order in which the
        // voxels follow.
        qToLittleEndian<std::uint16_t>(header.x, out);
        qToLittleEndian<std::uint16_t>(header.y, out + 2);
        qToLittleEndian<std::uint16_t>(header.z, out + 4);
        // Without a turn the voxels are stored in the order they were read. Otherwise
        // storeTurned() gets the file's extents, since the source is still in the file's order.
        if (turn.permutation.isIdentity())
            IntensityConversion::store(voxels + t * count, count, mapping,
                                       out + VolumeHeader::kSize);
        else
            IntensityConversion::storeTurned(voxels + t * count, fileExtents, turn.permutation,
                                             mapping, out + VolumeHeader::kSize);
    }

    ImportedVolume::Source source;
    source.reader = QLatin1String(reading.io->GetNameOfClass());
    // The announced count is capped before it is narrowed to int, so 100000 time points are given
    // as 65535. timePointsRead is what the memory really holds.
    source.timePoints = int(std::min<std::uint64_t>(reading.announced.timePoints(), 65535));
    source.timePointsRead = int(pixels.timePoints);
    source.timeNote = reading.timeNote;
    source.warning = warnings.join(QStringLiteral("; "));
    source.unit = reading.unit;
    source.patient = turn.patient;
    // Takes reading.warnings and not the local `warnings`: turnOf() has already put a dropped
    // orientation into geometryNotes, and it would otherwise appear twice.
    QStringList notes = reading.notes + reading.warnings;
    notes.prepend(QStringLiteral("read by ITK's %1").arg(source.reader));
    // A file with a single time point gets neither note.
    if (source.timePointsRead > 1)
        notes << QStringLiteral("all %1 time points of a 4D image of %2")
                     .arg(source.timePointsRead)
                     .arg(reading.announced.extentsText());
    else if (source.timePoints > 1)
        notes << QStringLiteral("time point 0 of %1 of a 4D image of %2")
                     .arg(source.timePoints)
                     .arg(reading.announced.extentsText());
    // The cast gives null for other readers, which skips the note. The type named is the one
    // stored in the file, before the rescaling.
    if (auto* gdcm = dynamic_cast<itk::GDCMImageIO*>(reading.io.GetPointer()))
        notes << QStringLiteral("stored as %1, rescaled by slope %2 and intercept %3")
                     .arg(ImageIOAnnouncement::componentName(gdcm->GetInternalComponentType()),
                          IntensityMapping::formatValue(gdcm->GetRescaleSlope()),
                          IntensityMapping::formatValue(gdcm->GetRescaleIntercept()));
    notes << geometryNotes;
    source.description = notes.join(QStringLiteral("; "));
    // The spacing is turned by the same permutation as the extents, so that each value stays with
    // its axis.
    return ImportedVolume(std::move(memory.bytes), turn.permutation.turned(fileSpacing), mapping,
                          std::move(source), std::move(memory.owner));
}

} // namespace

ImportedVolume VolumeConversion::convert(const VolumeReading& reading, const ImportOptions& options)
{
    // The type comes from the reader's announcement, so the file's header must have been read
    // through `io` before this call.
    const IOComponent type = reading.io->GetComponentType();
    const QString name = ImageIOAnnouncement::componentName(type);
    // Judged by the announced type, not by the one read in: DICOM converted in double still counts
    // as integer when its reader announces an integer type.
    const bool integer = isInteger(type);
    // DICOM is read in double: GDCM applies each slice's rescale slope and
    // intercept then, which may differ between the slices of a series.
    if (dynamic_cast<itk::GDCMImageIO*>(reading.io.GetPointer()))
        return importAs<double>(reading, name, integer, options);
    // Each type is read as itself, without a detour through double, which cannot hold every 64-bit
    // integer: 2^53 + 1 would become 2^53.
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
    // unsigned long has 32 bits on some platforms and 64 on others. The 64-bit type holds either,
    // and ITK converts while reading where the two differ.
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
    // Also reached for an unknown component type, and before any pixel is read.
    default:
        throw VolumeImportError::unsupported(
            QStringLiteral("an image of a pixel type Quenfar does not read"));
    }
}
