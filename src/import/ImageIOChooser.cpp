#include "ImageIOChooser.h"

#include "HeaderCheck.h"
#include "ImportFormats.h"
#include "InflationCheck.h"
#include "ShortDataCheck.h"
#include "TiffPages.h"
#include "TiffStackIO.h"
#include "VolumeImportError.h"

#include <QByteArrayView>
#include <QFile>
#include <QtEndian>
#include <itkGDCMImageIO.h>
#include <itkMINCImageIO.h>
#include <itkMRCImageIO.h>
#include <itkMetaImageIO.h>
#include <itkNiftiImageIO.h>
#include <itkNrrdImageIO.h>
#include <itkVTKImageIO.h>
#include <optional>
#include <zlib.h>

namespace {

using ImageIOPointer = itk::ImageIOBase::Pointer;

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

} // namespace

ImageIOPointer ImageIOChooser::readerFor(const QString& path)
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

bool ImageIOChooser::isDicom(const QString& path)
{
    const Extension* extension = extensionOf(path);
    return !extension || QLatin1String(extension->suffix) == QLatin1String(".dcm");
}

ImageIOPointer ImageIOChooser::dicomReader()
{
    return make<itk::GDCMImageIO>();
}

std::string ImageIOChooser::nativeName(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}
