#include "ShortDataCheck.h"

#include "InflationCheck.h"
#include "NrrdHeader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <itkMRCImageIO.h>
#include <itkMetaImageIO.h>
#include <itkNiftiImageIO.h>
#include <itkNrrdImageIO.h>
#include <itkVTKImageIO.h>
#include <limits>
#include <memory>
#include <nifti1_io.h>

namespace {

using Findings = ShortDataCheck::Findings;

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

std::uint64_t saturatingSum(std::uint64_t a, std::uint64_t b)
{
    std::uint64_t sum = 0;
    return __builtin_add_overflow(a, b, &sum) ? std::numeric_limits<std::uint64_t>::max() : sum;
}

// Every byte of voxels the file holds: all time points, all components.
std::uint64_t announcedBytes(const AnnouncedImage& announced)
{
    std::uint64_t bytes = saturatingProduct(announced.componentSize, announced.components);
    for (const std::uint64_t e : announced.extents)
        bytes = saturatingProduct(bytes, e);
    return bytes;
}

std::uint64_t sizeOf(const QString& file)
{
    return std::uint64_t(std::max<qint64>(QFileInfo(file).size(), 0));
}

QString shortBy(std::uint64_t voxelBytes, std::uint64_t position, std::uint64_t actual)
{
    return QStringLiteral("the header announces %1 bytes of voxels from byte %2, so %3 bytes are "
                          "expected; the file has %4")
        .arg(voxelBytes)
        .arg(position)
        .arg(saturatingSum(voxelBytes, position))
        .arg(actual);
}

// Raw data of `need` bytes from `position`: nothing, or what is missing.
std::optional<QString> rawMissing(const QString& file, std::uint64_t position, std::uint64_t need)
{
    const std::uint64_t actual = sizeOf(file);
    if (actual >= position && actual - position >= need)
        return std::nullopt;
    return shortBy(need, position, actual);
}

// The detached data file a refusal is about, named before it.
QString inFile(const QString& dataFile, const QString& header, const QString& what)
{
    if (QFileInfo(dataFile) == QFileInfo(header))
        return what;
    return QStringLiteral("its data file “%1”: ").arg(QFileInfo(dataFile).fileName()) + what;
}

// Compressed data from `position` to the end of `file`, or `length` bytes
// of it: refused now when it cannot hold `need` bytes, else to be
// inflated.
void compressedPart(Findings& findings, const QString& header, const QString& file,
                    std::uint64_t position, std::uint64_t length, std::uint64_t need)
{
    const std::uint64_t actual = sizeOf(file);
    if (position > actual || length > actual - position) {
        findings.missing = QStringLiteral("the header announces %1 bytes of compressed data from "
                                          "byte %2; the file has %3")
                               .arg(length)
                               .arg(position)
                               .arg(actual);
        return;
    }
    const std::uint64_t compressed = length ? length : actual - position;
    if ((findings.missing = InflationCheck::bound(compressed, need)))
        return;
    findings.compressed.push_back({file, position, length, need, inFile(file, header, QString())});
}

struct NiftiImageFree {
    void operator()(nifti_image* image) const { nifti_image_free(image); }
};

// niftilib reads the header again (ITK's reader keeps its own copy
// private) and names the data file and offset.
Findings niftiFindings(const QString& file)
{
    Findings findings;
    const std::unique_ptr<nifti_image, NiftiImageFree> image(
        nifti_image_read(QFile::encodeName(file).constData(), 0));
    if (!image || !image->iname || image->iname_offset < 0 || image->nbyper <= 0)
        return findings; // ITK has read it; whatever is wrong, its reading will say
    const std::uint64_t need = saturatingProduct(image->nvox, std::uint64_t(image->nbyper));
    const auto offset = std::uint64_t(image->iname_offset);
    const QString data = QFile::decodeName(image->iname);
    if (nifti_is_gzfile(image->iname))
        compressedPart(findings, file, data, 0, 0, saturatingSum(offset, need));
    else
        findings.missing = rawMissing(data, offset, need);
    if (findings.missing)
        findings.missing = inFile(data, file, *findings.missing);
    return findings;
}

// Where data starts after `lines` lines from `position`; nothing when the
// file ends first.
std::optional<std::uint64_t> afterLines(const QString& path, std::uint64_t position,
                                        std::int64_t lines)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(qint64(position)))
        return std::nullopt;
    char buffer[1 << 16];
    for (std::int64_t left = lines; left > 0;) {
        const qint64 n = file.read(buffer, sizeof buffer);
        if (n <= 0)
            return std::nullopt;
        for (qint64 i = 0; i < n; ++i)
            if (buffer[i] == '\n' && --left == 0)
                return position + std::uint64_t(i) + 1;
        position += std::uint64_t(n);
    }
    return position;
}

// One of a NRRD's data files (or the header's own file), holding `piece`
// bytes of voxels as the header's encoding stores them.
std::optional<QString> nrrdPieceMissing(Findings& findings, const QString& path,
                                        const NrrdHeader& header, const QString& file,
                                        std::uint64_t start, std::uint64_t piece,
                                        unsigned componentSize)
{
    const std::optional<std::uint64_t> skipped =
        header.lineSkip > 0 ? afterLines(file, start, header.lineSkip) : start;
    if (!skipped)
        return QStringLiteral("the file ends within the %1 lines the header skips")
            .arg(header.lineSkip);
    const std::uint64_t position = *skipped;
    const std::uint64_t skip = header.byteSkip > 0 ? std::uint64_t(header.byteSkip) : 0;
    const std::uint64_t values = componentSize ? piece / componentSize : piece;
    switch (header.encoding) {
    case NrrdHeader::Encoding::Raw:
        if (header.byteSkip == -1) // the data ends the file
            return rawMissing(file, position, piece);
        return rawMissing(file, saturatingSum(position, skip), piece);
    case NrrdHeader::Encoding::Hex: // two digits a byte
        return rawMissing(file, position, saturatingProduct(piece, 2));
    case NrrdHeader::Encoding::Text: // a digit and a separator a value, at the least
        return rawMissing(file, position, values ? 2 * values - 1 : 0);
    case NrrdHeader::Encoding::Gzip: // byte skip counts inflated bytes
        compressedPart(findings, path, file, position, 0, saturatingSum(piece, skip));
        return findings.missing;
    case NrrdHeader::Encoding::Bzip2:
    case NrrdHeader::Encoding::Unknown:
        break;
    }
    return std::nullopt;
}

Findings nrrdFindings(const QString& path, const AnnouncedImage& announced)
{
    Findings findings;
    const NrrdHeader header = NrrdHeader::read(path);
    if (!header.isNrrd || !header.problem.isEmpty())
        return findings;
    const bool attached = header.dataFiles.isEmpty();
    const QStringList files = attached ? QStringList{path} : header.dataFiles;
    const std::uint64_t need = announcedBytes(announced);
    // Each file holds an equal part; teem refuses a count that does not divide.
    if (need % std::uint64_t(files.size()) != 0)
        return findings;
    const std::uint64_t piece = need / std::uint64_t(files.size());
    for (const QString& file : files) {
        const std::uint64_t start = attached ? header.dataOffset : 0;
        if (const std::optional<QString> what = nrrdPieceMissing(
                findings, path, header, file, start, piece, announced.componentSize)) {
            findings.missing = inFile(file, path, *what);
            findings.compressed.clear();
            return findings;
        }
    }
    return findings;
}

// The keys of a MetaImage header that place its data, and where the data
// after it starts. HeaderCheck has made sure the header is "Key = Value"
// lines ending with ElementDataFile.
struct MetaImagePlacement {
    QMap<QString, QString> keys;
    std::uint64_t headerLength = 0;
};

MetaImagePlacement metaImagePlacement(const QString& path)
{
    MetaImagePlacement placement;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return placement;
    for (;;) {
        const QByteArray line = file.readLine(4096);
        if (line.isEmpty())
            return placement;
        const QString text = QString::fromLatin1(line).trimmed();
        const qsizetype eq = text.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString key = text.left(eq).trimmed();
        placement.keys.insert(key, text.mid(eq + 1).trimmed());
        if (key == QLatin1String("ElementDataFile")) {
            placement.headerLength = std::uint64_t(file.pos());
            return placement;
        }
    }
}

Findings metaImageFindings(const QString& path, const AnnouncedImage& announced)
{
    Findings findings;
    const MetaImagePlacement placement = metaImagePlacement(path);
    const QString dataName = placement.keys.value(QStringLiteral("ElementDataFile"));
    if (dataName.isEmpty())
        return findings;
    const bool local = dataName.compare(QLatin1String("LOCAL"), Qt::CaseInsensitive) == 0;
    const QString file = local ? path
                         : QFileInfo(dataName).isAbsolute()
                             ? dataName
                             : QFileInfo(path).dir().filePath(dataName);
    const QString compressedValue = placement.keys.value(QStringLiteral("CompressedData"));
    const bool compressed = compressedValue.startsWith(QLatin1Char('T'), Qt::CaseInsensitive) ||
                            compressedValue.startsWith(QLatin1Char('1'));
    const std::uint64_t need = announcedBytes(announced);
    const std::uint64_t length =
        compressed ? placement.keys.value(QStringLiteral("CompressedDataSize")).toULongLong()
                   : need;
    std::uint64_t position = local ? placement.headerLength : 0;
    const qint64 headerSize = placement.keys.value(QStringLiteral("HeaderSize")).toLongLong();
    if (headerSize > 0)
        position = std::uint64_t(headerSize);
    else if (headerSize == -1 && length > 0) // the data ends the file
        position = sizeOf(file) >= length ? sizeOf(file) - length : 0;
    if (compressed)
        compressedPart(findings, path, file, position, length, need);
    else
        findings.missing = rawMissing(file, position, need);
    if (findings.missing)
        findings.missing = inFile(file, path, *findings.missing);
    return findings;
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

ShortDataCheck::Findings ShortDataCheck::examine(itk::ImageIOBase& io, const QString& file,
                                                 const AnnouncedImage& announced)
{
    if (dynamic_cast<itk::NiftiImageIO*>(&io))
        return niftiFindings(file);
    if (dynamic_cast<itk::NrrdImageIO*>(&io))
        return nrrdFindings(file, announced);
    if (dynamic_cast<itk::MetaImageIO*>(&io))
        return metaImageFindings(file, announced);
    Findings findings;
    const auto* positioned = dynamic_cast<const DataPositioned*>(&io);
    if (positioned && positioned->binary())
        findings.missing = rawMissing(file, positioned->dataPosition(), announcedBytes(announced));
    return findings;
}

std::optional<QString> ShortDataCheck::inflate(const std::vector<Compressed>& parts)
{
    for (const Compressed& part : parts)
        if (const std::optional<QString> what =
                InflationCheck::problem(part.file, part.offset, part.length, part.announced))
            return part.named + *what;
    return std::nullopt;
}
