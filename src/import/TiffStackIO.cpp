/*
 * Decides for each file whether ITK's own reader or the libtiff code here reads it.
 * ReadImageInformation() lists the slices and settles the choice in because_; Read() only follows
 * it, so it has to come second and on the same file name. For a file read here, announce() gives
 * ITK the extents, spacing and component type, and readPage() then fills the caller's buffer slice
 * by slice.
 */
#include "TiffStackIO.h"

#include "TiffFile.h"

#include <QFile>
#include <cstring>
#include <tiffio.h>

namespace {

using IOComponent = itk::IOComponentEnum;

// 64 MiB. readPage() takes a tile up to this size on any page, and a larger one only up to the
// bytes of the page itself.
constexpr std::size_t kMostTileBytes = std::size_t(64) << 20;

// The names have to match those TiffPages::sampleType() builds; one missing from the table is
// announced as an unknown component type.
IOComponent componentOf(const QString& type)
{
    static const std::pair<const char*, IOComponent> types[] = {
        {"uint8", IOComponent::UCHAR},      {"int8", IOComponent::CHAR},
        {"uint16", IOComponent::USHORT},    {"int16", IOComponent::SHORT},
        {"uint32", IOComponent::UINT},      {"int32", IOComponent::INT},
        {"uint64", IOComponent::ULONGLONG}, {"int64", IOComponent::LONGLONG},
        {"float32", IOComponent::FLOAT},    {"float64", IOComponent::DOUBLE},
    };
    for (const auto& [name, component] : types)
        if (type == QLatin1String(name))
            return component;
    return IOComponent::UNKNOWNCOMPONENTTYPE;
}

// Why Quenfar reads a stack of these pages itself; empty when ITK reads
// them right. Only grey pages of one sample in an order ITK knows, in a
// compression Debian's libtiff has.
QString readHereBecause(const TiffPages::Page& p)
{
    const QString type = TiffPages::sampleType(p);
    if (p.samples != 1 || p.photometric != PHOTOMETRIC_MINISBLACK || type.isEmpty() ||
        (p.orientation != ORIENTATION_TOPLEFT && p.orientation != ORIENTATION_BOTLEFT) ||
        TIFFIsCODECConfigured(p.compression) != 1)
        return QString();
    if (p.tiled)
        return QStringLiteral("tiled pages");
    // Any 64-bit sample is read here, float64 included, while float32 is left to ITK.
    if (p.bits == 64 || (p.bits == 32 && p.sampleFormat != SAMPLEFORMAT_IEEEFP))
        return QStringLiteral("%1 samples").arg(type);
    return QString();
}

} // namespace

void TiffStackIO::ReadImageInformation()
{
    slices_ = TiffPages::stack(QFile::decodeName(QByteArray::fromStdString(m_FileName)));
    // The leading :: picks the function above, which the member of the same name would hide. An
    // empty list of slices leaves because_ empty, so ITK's reader gets the file and reports what
    // is wrong with it.
    because_ = slices_.empty() ? QString() : ::readHereBecause(slices_.front());
    if (because_.isEmpty()) {
        Superclass::ReadImageInformation();
        return;
    }
    announce(slices_.front());
}

void TiffStackIO::announce(const TiffPages::Page& first)
{
    const TiffFile file(QFile::decodeName(QByteArray::fromStdString(m_FileName)));
    if (!file.handle())
        itkExceptionMacro(<< "Cannot open file " << m_FileName);
    // The number of dimensions comes first because it sizes the arrays that the calls below write
    // into. A single page is announced as a 2D image.
    this->SetNumberOfDimensions(slices_.size() > 1 ? 3 : 2);
    this->SetDimensions(0, first.width);
    this->SetDimensions(1, first.height);
    if (slices_.size() > 1) {
        this->SetDimensions(2, unsigned(slices_.size()));
        this->SetSpacing(2, 1.0);
        this->SetOrigin(2, 0.0);
    }
    // The resolution as ITK's reader takes it: pixels per inch or per
    // centimetre, the spacing in millimetres.
    std::uint16_t unit = RESUNIT_NONE;
    float x = 0;
    float y = 0;
    TIFFGetFieldDefaulted(file.handle(), TIFFTAG_RESOLUTIONUNIT, &unit);
    const bool resolved = TIFFGetField(file.handle(), TIFFTAG_XRESOLUTION, &x) &&
                          TIFFGetField(file.handle(), TIFFTAG_YRESOLUTION, &y) && x > 0 && y > 0;
    // 300 pixels per inch give 25.4 / 300 ≈ 0.085 mm, 100 per centimetre 10 / 100 = 0.1 mm.
    // Without a physical unit the factor is 0 and the spacing falls back to 1.
    const double perUnit = unit == RESUNIT_INCH ? 25.4 : unit == RESUNIT_CENTIMETER ? 10.0 : 0.0;
    this->SetSpacing(0, resolved && perUnit > 0 ? perUnit / double(x) : 1.0);
    this->SetSpacing(1, resolved && perUnit > 0 ? perUnit / double(y) : 1.0);
    this->SetOrigin(0, 0.0);
    this->SetOrigin(1, 0.0);
    this->SetPixelType(itk::IOPixelEnum::SCALAR);
    this->SetNumberOfComponents(1);
    this->SetComponentType(componentOf(TiffPages::sampleType(first)));
}

void TiffStackIO::Read(void* buffer)
{
    if (because_.isEmpty()) {
        Superclass::Read(buffer);
        return;
    }
    const TiffFile file(QFile::decodeName(QByteArray::fromStdString(m_FileName)));
    if (!file.handle())
        itkExceptionMacro(<< "Cannot open file " << m_FileName);
    // Every slice gets the room of the first in the buffer, so the pages must all have its size;
    // TiffPages::problem() is the test for that.
    const TiffPages::Page& first = slices_.front();
    const std::size_t sliceBytes =
        std::size_t(first.width) * first.height * std::size_t(this->GetComponentSize());
    auto* out = static_cast<unsigned char*>(buffer);
    // k is the place in the buffer, `directory` the place in the file. They part where a page was
    // left out: with page 1 a mask, slice 1 comes from directory 2.
    for (std::size_t k = 0; k < slices_.size(); ++k) {
        if (!TIFFSetDirectory(file.handle(), tdir_t(slices_[k].directory)))
            itkExceptionMacro(<< "cannot read page " << slices_[k].directory + 1 << ": "
                              << file.firstError().toStdString());
        readPage(file.handle(), slices_[k], out + k * sliceBytes);
        // libtiff can report an error and still return success, so the recorded error is looked at
        // even after a page that seemed to read well.
        if (!file.firstError().isEmpty())
            itkExceptionMacro(<< file.firstError().toStdString());
    }
}

void TiffStackIO::readPage(void* handle, const TiffPages::Page& page, unsigned char* slice) const
{
    auto* tiff = static_cast<TIFF*>(handle);
    const std::size_t pixel = this->GetComponentSize();
    const std::size_t row = std::size_t(page.width) * pixel;
    // With a bottom-left origin the first stored row is the lowest one: of 4 rows, row 0 goes to
    // place 3.
    const bool bottomUp = page.orientation == ORIENTATION_BOTLEFT;
    const auto rowAt = [&](std::uint32_t y) {
        return slice + std::size_t(bottomUp ? page.height - 1 - y : y) * row;
    };
    if (!page.tiled) {
        // Rows are asked for in the order they are stored, also when they are placed bottom up:
        // within a compressed strip libtiff can only go forward cheaply.
        for (std::uint32_t y = 0; y < page.height; ++y)
            if (TIFFReadScanline(tiff, rowAt(y), y, 0) < 0)
                itkExceptionMacro(<< "cannot read row " << y << " of page " << page.directory + 1);
        return;
    }
    std::uint32_t tileWidth = 0;
    std::uint32_t tileHeight = 0;
    TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tileWidth);
    TIFFGetField(tiff, TIFFTAG_TILELENGTH, &tileHeight);
    const tmsize_t tileBytes = TIFFTileSize(tiff);
    // A tile holds at least its pixels, and no writer makes one much larger
    // than the page it tiles.
    const std::size_t most = std::max<std::size_t>(kMostTileBytes, std::size_t(page.height) * row);
    // A size of 0 would keep the loops below from advancing, and a tile smaller than its pixels
    // would let the copy read past its end. A missing tag leaves its 0 and is refused here too.
    if (tileWidth == 0 || tileHeight == 0 || tileBytes <= 0 ||
        std::size_t(tileBytes) < std::size_t(tileWidth) * tileHeight * pixel ||
        std::size_t(tileBytes) > most)
        itkExceptionMacro(<< "page " << page.directory + 1 << " has tiles of " << tileWidth << " × "
                          << tileHeight << ", which Quenfar does not read");
    std::vector<unsigned char> tile(static_cast<std::size_t>(tileBytes));
    for (std::uint32_t ty = 0; ty < page.height; ty += tileHeight)
        for (std::uint32_t tx = 0; tx < page.width; tx += tileWidth) {
            if (TIFFReadTile(tiff, tile.data(), tx, ty, 0, 0) < 0)
                itkExceptionMacro(<< "cannot read the tile at (" << tx << ", " << ty << ") of page "
                                  << page.directory + 1);
            // Tiles at the right and bottom edges reach past the image.
            const std::size_t columns = std::min(tileWidth, page.width - tx);
            // The source steps by the full tile width though fewer columns may be copied: on a
            // page 100 wide with tiles of 64, the tile at 64 gives 36 columns out of each 64.
            for (std::uint32_t r = 0; r < tileHeight && ty + r < page.height; ++r)
                std::memcpy(rowAt(ty + r) + std::size_t(tx) * pixel,
                            tile.data() + std::size_t(r) * tileWidth * pixel, columns * pixel);
        }
}
