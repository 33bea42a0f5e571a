/*
 * Opens a path far enough to know what image it announces, leaving the voxels to VolumeConversion.
 * A folder or a DICOM file becomes a DicomSeries and goes through seriesReading; other files get a
 * reader from ImageIOChooser. Both ways set the file name, read the header, and only then derive
 * the announcement from the reader. ITK's exceptions pass through to VolumeImporter::read, which
 * rewords them.
 */
#include "VolumeReading.h"

#include "DicomSeries.h"
#include "DicomTrace.h"
#include "ImageIOAnnouncement.h"
#include "ImageIOChooser.h"
#include "OrientationStatement.h"
#include "RegularFile.h"
#include "TiffStackIO.h"
#include "VolumeImportError.h"

#include <QFileInfo>

namespace {

// A lone single-frame file, refused from its header before GDCM parses it
// (GDCM aborts on some of them, such as RT Dose slices without a number of
// frames), in the words AnnouncedImage would find.
QString loneSliceRefusal(const DicomHeader& h)
{
    if (h.samples != 1 || h.photometric == QLatin1String("PALETTE COLOR"))
        return QStringLiteral("an RGB image");
    return QStringLiteral("a 2D image of %1 × %2").arg(h.columns).arg(h.rows);
}

VolumeReading seriesReading(DicomSeries series)
{
    // Decided from our own header parse, so GDCM never opens such a file. A single file with
    // several frames goes on.
    if (series.files.size() == 1 && !series.multiFrame)
        throw VolumeImportError::unsupported(loneSliceRefusal(series.first));
    DicomTrace::install();
    VolumeReading reading;
    reading.io = ImageIOChooser::dicomReader();
    reading.io->SetFileName(series.files.front());
    reading.io->ReadImageInformation();
    reading.announced = ImageIOAnnouncement::of(*reading.io);
    // GDCM must see the image the header was checked for.
    const DicomHeader& h = series.first;
    const std::vector<std::uint64_t>& e = reading.announced.extents;
    // The size is tested first, so that the indexing after it stays within the extents.
    if (e.size() != 3 || e[0] != std::uint64_t(h.columns) || e[1] != std::uint64_t(h.rows) ||
        e[2] != h.frames)
        throw VolumeImportError::unreadable(
            QStringLiteral("GDCM reads an image of %1 from %2, whose header announces %3 × %4 × %5")
                .arg(reading.announced.extentsText(), h.name())
                .arg(h.columns)
                .arg(h.rows)
                .arg(h.frames));
    // The reader was opened on the first file alone, so its depth is that file's. For 120 files of
    // one 512 × 512 frame each, 512 × 512 × 1 becomes 512 × 512 × 120. This has to follow the
    // comparison above, because `e` refers to these same extents.
    if (series.files.size() > 1) {
        reading.announced.extents[2] = series.files.size();
        reading.announced.readsFirstVolumeAlone = true;
    }
    // Moved only now, since the front file and the count are needed above.
    reading.files = std::move(series.files);
    reading.notes = series.notes;
    reading.warnings = series.warnings;
    reading.dicomZSpacing = series.zSpacing;
    reading.dicomPlacement = series.placement;
    reading.statesOrientation = series.placement.has_value();
    reading.unit = series.unit;
    return reading;
}

} // namespace

VolumeReading VolumeReading::of(const QString& path)
{
    if (QFileInfo(path).isDir())
        return seriesReading(DicomSeries::inFolder(path));
    if (const QString problem = RegularFile::problem(path); !problem.isEmpty())
        throw VolumeImportError::unreadable(problem);
    if (ImageIOChooser::isDicom(path))
        return seriesReading(DicomSeries::ofFile(path));
    VolumeReading reading;
    reading.io = ImageIOChooser::readerFor(path);
    reading.io->SetFileName(ImageIOChooser::nativeName(path));
    reading.io->ReadImageInformation();
    // With exactly one file listed, VolumeImporter checks its length against the announced voxels
    // before allocating.
    reading.files = {ImageIOChooser::nativeName(path)};
    reading.announced = ImageIOAnnouncement::of(*reading.io);
    reading.timeInComponents = ImageIOAnnouncement::timeAxisInComponents(*reading.io);
    reading.statesOrientation = OrientationStatement::of(*reading.io, path);
    // Other readers make the cast null and add no note.
    if (auto* tiff = dynamic_cast<TiffStackIO*>(reading.io.GetPointer()))
        if (const QString why = tiff->readHereBecause(); !why.isEmpty())
            reading.notes << QStringLiteral("its %1 read through libtiff, which ITK's reader does "
                                            "not read right")
                                 .arg(why);
    return reading;
}
