/*
 * Turns a folder or one file into the ordered file list, spacing, placement and unit of a volume,
 * working from headers. Both entry points settle on an opened header, pass it through
 * requireImage() and hand it with its companions to assemble(), which returns it alone or stacks
 * single-frame slices through DicomGeometry. scan() finds the companions and counts what it passed
 * over; the counts end up in a warning, or in the error for a folder without images. The unit
 * comes last, from the header that assemble() left in first.
 */
#include "DicomSeries.h"

#include "CommandLinePath.h"
#include "DicomGeometry.h"
#include "VolumeImportError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <map>

namespace {

// The image files of a folder, and what was skipped.
struct Scan {
    std::vector<DicomHeader> images;
    int unreadable = 0;
    int irregular = 0;
    int withoutImage = 0;

    // Leaves out withoutImage: a readable DICOM file that holds no pixels causes no warning,
    // though nothingFound() still mentions it.
    int skipped() const { return unreadable + irregular; }

    // What the folder held instead of images: ": 3 files not readable as
    // DICOM, 1 DICOM file without an image"; nothing for an empty folder.
    QString nothingFound() const
    {
        QStringList found;
        const auto count = [&](int n, const char* one, const char* many) {
            if (n > 0)
                found << QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
        };
        count(unreadable, "file not readable as DICOM", "files not readable as DICOM");
        count(withoutImage, "DICOM file without an image", "DICOM files without an image");
        count(irregular, "entry not a regular file", "entries not regular files");
        return found.isEmpty() ? QString()
                               : QStringLiteral(": ") + found.join(QStringLiteral(", "));
    }

    // "2 files in the folder were skipped: not readable as DICOM"
    QString note() const
    {
        QStringList why;
        const bool both = unreadable > 0 && irregular > 0;
        if (unreadable > 0)
            why << (both ? QStringLiteral("%1 not readable as DICOM").arg(unreadable)
                         : QStringLiteral("not readable as DICOM"));
        if (irregular > 0)
            why << (both ? QStringLiteral("%1 not a regular file").arg(irregular)
                         : QStringLiteral("not a regular file"));
        // With both reasons each carries its own count: 2 unreadable and 1 irregular give "3 files
        // in the folder were skipped: 2 not readable as DICOM, 1 not a regular file". With one
        // reason the leading total is enough.
        return (skipped() == 1 ? QStringLiteral("%1 file in the folder was skipped: %2")
                               : QStringLiteral("%1 files in the folder were skipped: %2"))
            .arg(skipped())
            .arg(why.join(QStringLiteral(", ")));
    }
};

// Every file of `folder` but `except` (a canonical path), as far as its
// header. Only regular files are opened: a FIFO would block the reading.
Scan scan(const QString& folder, const QString& except = QString())
{
    Scan s;
    // QDir::System lists FIFOs, sockets and broken links too, so that isFile() can turn them away
    // and they are counted. The sorting by name decides which series wins a tie in inFolder().
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Files | QDir::System | QDir::Hidden, QDir::Name);
    for (const QFileInfo& entry : entries) {
        if (!entry.isFile()) {
            ++s.irregular;
            continue;
        }
        // Comparing canonical paths also recognises the opened file behind a link of another name;
        // otherwise it would enter the stack twice.
        if (!except.isEmpty() && entry.canonicalFilePath() == except)
            continue;
        try {
            DicomHeader h = DicomHeader::read(entry.filePath());
            if (h.hasImage())
                s.images.push_back(std::move(h));
            else
                ++s.withoutImage;
        } catch (const VolumeImportError&) {
            // One damaged file is counted and the loop goes on; exceptions of other types still
            // end the scan.
            ++s.unreadable;
        }
    }
    return s;
}

QString sizeText(const DicomHeader& h)
{
    return QStringLiteral("%1 × %2 pixels of %3 bits%4")
        .arg(h.columns)
        .arg(h.rows)
        .arg(h.bitsAllocated)
        .arg(h.samples > 1 ? QStringLiteral(", %1 samples").arg(h.samples) : QString());
}

std::string nativeName(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

// A file with one frame keeps the defaults, zSpacing 1 and no placement; for several frames
// ofFrames() works them out. problem() is not asked here, so the header must have passed
// requireImage() before.
DicomSeries alone(const DicomHeader& file)
{
    DicomSeries series;
    series.first = file;
    series.files = {nativeName(file.path)};
    series.multiFrame = file.multiFrame();
    if (series.multiFrame) {
        const DicomGeometry geometry = DicomGeometry::ofFrames(file);
        series.zSpacing = geometry.zSpacing;
        series.placement = geometry.placement;
        series.warnings = geometry.notes;
    }
    return series;
}

// The volume of `opened` among the other image files of its series.
DicomSeries assemble(const DicomHeader& opened, std::vector<DicomHeader> others)
{
    if (opened.multiFrame()) {
        DicomSeries series = alone(opened);
        if (!others.empty())
            series.notes << QStringLiteral("%1 other file%2 of the series not read: a multi-frame "
                                           "file is a volume of its own")
                                .arg(others.size())
                                .arg(others.size() == 1 ? QString() : QStringLiteral("s"));
        return series;
    }
    // The opened file has been through requireImage(), so the loop below checks just the others,
    // and measures them against it.
    std::vector<DicomHeader> slices = {opened};
    std::size_t multiFrames = 0;
    for (DicomHeader& h : others) {
        // Comes before the checks, so that a multi-frame file, which is left out anyway, cannot
        // refuse the stack by its own defects or size.
        if (h.multiFrame()) {
            ++multiFrames;
            continue;
        }
        if (const std::optional<QString> problem = h.problem())
            throw VolumeImportError::unreadable(
                QStringLiteral("%1 of the series: %2").arg(h.name(), *problem));
        // A slice of 256 × 256 beside an opened one of 512 × 512 refuses the whole series; it is
        // not dropped, which would leave a gap in the stack.
        if (h.rows != opened.rows || h.columns != opened.columns || h.samples != opened.samples ||
            h.bitsAllocated != opened.bitsAllocated)
            throw VolumeImportError::unsupported(
                QStringLiteral("the series' slices differ in size: %1 holds %2, %3 %4")
                    .arg(opened.name(), sizeText(opened), h.name(), sizeText(h)));
        slices.push_back(std::move(h));
    }
    if (slices.size() == 1)
        return alone(opened);
    DicomSeries series;
    const DicomGeometry geometry = DicomGeometry::ofSeries(slices);
    series.zSpacing = geometry.zSpacing;
    series.placement = geometry.placement;
    series.notes << QStringLiteral("a DICOM series of %1 files, sorted by %2")
                        .arg(slices.size())
                        .arg(geometry.placed ? QStringLiteral("slice position")
                                             : QStringLiteral("instance number"));
    series.warnings << geometry.notes;
    if (multiFrames > 0)
        series.warnings << QStringLiteral("%1 multi-frame file%2 of the series left out")
                               .arg(multiFrames)
                               .arg(multiFrames == 1 ? QString() : QStringLiteral("s"));
    // Files and first are taken after ofSeries() has run, in the order slices then has. So first
    // may be another file than the opened one.
    for (const DicomHeader& h : slices)
        series.files.push_back(nativeName(h.path));
    series.first = slices.front();
    return series;
}

QString unitOf(const DicomHeader& h)
{
    return h.modality == QLatin1String("CT") || h.rescaleType == QLatin1String("HU")
               ? QStringLiteral("HU")
               : QString();
}

// Tells two failures apart: a sound file without pixels is unsupported, one whose image cannot be
// read is unreadable.
void requireImage(const DicomHeader& h)
{
    if (!h.hasImage())
        throw VolumeImportError::unsupported(QStringLiteral("a DICOM file without an image"));
    if (const std::optional<QString> problem = h.problem())
        throw VolumeImportError::unreadable(*problem);
}

// Needs the counts alone, so it may run after the headers have been moved out of s.images.
void addSkipped(const Scan& s, DicomSeries* series)
{
    if (s.skipped() > 0)
        series->warnings << s.note();
}

} // namespace

DicomSeries DicomSeries::inFolder(const QString& folder)
{
    Scan s = scan(folder);
    if (s.images.empty())
        throw VolumeImportError::unreadable(QStringLiteral("no DICOM series in the folder") +
                                            s.nothingFound());
    // By series, in the order of each series' first file by name; files
    // without a series UID make one series, as GDCM's scanner takes them.
    std::vector<std::vector<DicomHeader>> groups;
    std::map<QString, std::size_t> group;
    for (DicomHeader& h : s.images) {
        // A new UID is given the index that emplace_back() is about to fill: 0 for the first
        // series, 1 for the next. A known UID keeps its index, and added is false.
        const auto [at, added] = group.try_emplace(h.seriesUid, groups.size());
        if (added)
            groups.emplace_back();
        groups[at->second].push_back(std::move(h));
    }
    // max_element returns the first of equal groups, which gives ties to the series met first by
    // name.
    const auto largest =
        std::max_element(groups.begin(), groups.end(),
                         [](const auto& a, const auto& b) { return a.size() < b.size(); });
    std::vector<DicomHeader> members = std::move(*largest);
    // A stack of single frames, when there is one, before a multi-frame file.
    const std::size_t singles = std::size_t(std::count_if(
        members.begin(), members.end(), [](const DicomHeader& h) { return !h.multiFrame(); }));
    auto opened = members.begin();
    // With a single frame or none among the members there is nothing to stack, and the first
    // member by name is opened, whichever kind it is.
    if (singles > 1)
        opened = std::find_if(members.begin(), members.end(),
                              [](const DicomHeader& h) { return !h.multiFrame(); });
    // Moved out before the erase, which removes the emptied header; left in, it would be taken for
    // another file of the series.
    const DicomHeader first = std::move(*opened);
    members.erase(opened);
    requireImage(first);
    DicomSeries series = assemble(first, std::move(members));
    if (groups.size() > 1)
        series.notes.prepend(
            QStringLiteral("the largest of %1 series in the folder").arg(groups.size()));
    addSkipped(s, &series);
    series.unit = unitOf(series.first);
    return series;
}

DicomSeries DicomSeries::ofFile(const QString& file)
{
    // Read and checked before the folder is scanned, so a bad file fails at once with its own
    // error.
    const DicomHeader opened = DicomHeader::read(file);
    requireImage(opened);
    const QFileInfo info(file);
    // Without a series UID, the comparison below would match unrelated files that lack one as
    // well. The folder of a descriptor path holds descriptors, not the file's neighbours.
    if (CommandLinePath::isDescriptorPath(file) || opened.seriesUid.isEmpty()) {
        DicomSeries series = assemble(opened, {});
        series.unit = unitOf(series.first);
        return series;
    }
    // The folder is the one the path names, even when the file is a link to somewhere else. A
    // multi-frame file is scanned for too, as assemble() notes how many others it leaves unread.
    Scan s = scan(info.absolutePath(), info.canonicalFilePath());
    std::vector<DicomHeader> others;
    for (DicomHeader& h : s.images)
        if (h.seriesUid == opened.seriesUid)
            others.push_back(std::move(h));
    DicomSeries series = assemble(opened, std::move(others));
    addSkipped(s, &series);
    series.unit = unitOf(series.first);
    return series;
}
