/*
 * Finds the files that make up a DICOM series, starting from a folder or from one of its files.
 * Both ways let GDCM list a single folder and group its files by series UID. A folder without a
 * series is an error, while a file always yields at least itself.
 */
#include "DicomSeries.h"

#include "VolumeImportError.h"

#include <QFileInfo>
#include <algorithm>
#include <itkGDCMSeriesFileNames.h>

namespace {

itk::GDCMSeriesFileNames::Pointer scan(const QString& folder)
{
    auto names = itk::GDCMSeriesFileNames::New();
    // The plain Series Instance UID, so that a file's own UID finds its
    // series.
    names->SetUseSeriesDetails(false);
    // Subfolders are left out, so the series consists of files lying side by side.
    names->SetRecursive(false);
    names->SetDirectory(QFile::encodeName(folder).toStdString());
    return names;
}

} // namespace

DicomSeries DicomSeries::inFolder(const QString& folder)
{
    const auto names = scan(folder);
    const std::vector<std::string> uids = names->GetSeriesUIDs();
    if (uids.empty())
        throw VolumeImportError::unreadable(QStringLiteral("no DICOM series in the folder"));
    DicomSeries series;
    series.uid = uids.front();
    series.files = names->GetFileNames(series.uid);
    // Tells the caller when the folder held more series than the one taken.
    series.seriesInFolder = uids.size();
    if (series.files.empty())
        throw VolumeImportError::unreadable(QStringLiteral("no DICOM series in the folder"));
    return series;
}

DicomSeries DicomSeries::ofFile(const QString& file, const std::string& uid)
{
    const QFileInfo info(file);
    DicomSeries series;
    series.uid = uid;
    if (!uid.empty()) {
        const auto names = scan(info.absolutePath());
        std::vector<std::string> files = names->GetFileNames(uid);
        // GDCM's paths and the caller's may spell the same file differently, through a link or a
        // relative path, so canonical paths are compared.
        const bool found = std::any_of(files.begin(), files.end(), [&](const std::string& f) {
            return QFileInfo(QFile::decodeName(QByteArray::fromStdString(f))).canonicalFilePath() ==
                   info.canonicalFilePath();
        });
        if (found)
            series.files = std::move(files);
    }
    // Reached with no files when the UID is empty or the listing lacks the file; the file then
    // forms a series of one.
    if (series.files.empty())
        series.files = {QFile::encodeName(file).toStdString()};
    return series;
}
