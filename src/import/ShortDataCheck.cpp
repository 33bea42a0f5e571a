#include "ShortDataCheck.h"

#include <QFile>
#include <QFileInfo>
#include <itkMRCImageIO.h>
#include <itkNiftiImageIO.h>
#include <itkVTKImageIO.h>
#include <limits>
#include <memory>
#include <nifti1_io.h>
#include <vector>

namespace {

// A reader that says where in the file its data starts.
class DataPositioned {
public:
    virtual ~DataPositioned() = default;
    virtual std::uint64_t dataPosition() const = 0;
    virtual bool binary() const = 0;
};

// ITK's MRC and VTK readers know their data position (after the header has
// been read) but keep it protected.
template <class IO> class PositionedReader : public IO, public DataPositioned {
public:
    ITK_DISALLOW_COPY_AND_MOVE(PositionedReader);
    using Self = PositionedReader;
    using Superclass = IO;
    using Pointer = itk::SmartPointer<Self>;

    // As itkNewMacro, which does not pass -Wpedantic (its trailing ";").
    static Pointer New()
    {
        Pointer reader = new Self;
        reader->UnRegister();
        return reader;
    }
    itk::LightObject::Pointer CreateAnother() const override { return New().GetPointer(); }

    std::uint64_t dataPosition() const override { return std::uint64_t(this->GetDataPosition()); }
    // VTK's ASCII files hold numbers as text, of no fixed length.
    bool binary() const override { return this->GetFileType() != itk::IOFileEnum::ASCII; }

protected:
    PositionedReader() = default;
    ~PositionedReader() override = default;
};

std::uint64_t saturatingProduct(std::uint64_t a, std::uint64_t b)
{
    std::uint64_t product = 0;
    return __builtin_mul_overflow(a, b, &product) ? std::numeric_limits<std::uint64_t>::max()
                                                  : product;
}

std::uint64_t announcedBytes(const AnnouncedImage& announced)
{
    std::uint64_t bytes = saturatingProduct(announced.componentSize, announced.components);
    for (const std::uint64_t e : announced.extents)
        bytes = saturatingProduct(bytes, e);
    return bytes;
}

QString shortBy(std::uint64_t voxelBytes, std::uint64_t position, std::uint64_t actual)
{
    return QStringLiteral("the header announces %1 bytes of voxels from byte %2, so %3 bytes are "
                          "expected; the file has %4")
        .arg(voxelBytes)
        .arg(position)
        .arg(voxelBytes + position)
        .arg(actual);
}

struct NiftiImageFree {
    void operator()(nifti_image* image) const { nifti_image_free(image); }
};

// niftilib reads the header again (ITK's reader keeps its own copy
// private) and names the data file and offset; a gzip file is inflated to
// count its bytes.
std::optional<QString> missingNifti(const QString& file)
{
    const std::unique_ptr<nifti_image, NiftiImageFree> image(
        nifti_image_read(QFile::encodeName(file).constData(), 0));
    if (!image || !image->iname || image->iname_offset < 0 || image->nbyper <= 0)
        return std::nullopt; // ITK has read it; whatever is wrong, its reading will say
    const std::uint64_t need = saturatingProduct(image->nvox, std::uint64_t(image->nbyper));
    const std::uint64_t offset = std::uint64_t(image->iname_offset);
    const QString data = QFile::decodeName(image->iname);
    std::uint64_t actual = 0;
    if (nifti_is_gzfile(image->iname)) {
        znzFile stream = znzopen(image->iname, "rb", 1);
        if (znz_isnull(stream))
            return std::nullopt;
        std::vector<char> chunk(std::size_t(1) << 16);
        for (std::size_t n; (n = znzread(chunk.data(), 1, chunk.size(), stream)) > 0;)
            actual += n;
        znzclose(stream);
    } else {
        actual = std::uint64_t(QFileInfo(data).size());
    }
    if (actual >= offset && actual - offset >= need)
        return std::nullopt;
    const QString what = shortBy(need, offset, actual);
    return nifti_is_gzfile(image->iname) ? what + QStringLiteral(" inflated") : what;
}

} // namespace

itk::ImageIOBase::Pointer ShortDataCheck::positioned(itk::ImageIOBase::Pointer io)
{
    if (dynamic_cast<itk::MRCImageIO*>(io.GetPointer()))
        return PositionedReader<itk::MRCImageIO>::New().GetPointer();
    if (dynamic_cast<itk::VTKImageIO*>(io.GetPointer()))
        return PositionedReader<itk::VTKImageIO>::New().GetPointer();
    return io;
}

std::optional<QString> ShortDataCheck::missing(itk::ImageIOBase& io, const QString& file,
                                               const AnnouncedImage& announced)
{
    if (dynamic_cast<itk::NiftiImageIO*>(&io))
        return missingNifti(file);
    const auto* positioned = dynamic_cast<const DataPositioned*>(&io);
    if (!positioned || !positioned->binary())
        return std::nullopt;
    const std::uint64_t need = announcedBytes(announced);
    const std::uint64_t position = positioned->dataPosition();
    const auto actual = std::uint64_t(QFileInfo(file).size());
    if (actual >= position && actual - position >= need)
        return std::nullopt;
    return shortBy(need, position, actual);
}
