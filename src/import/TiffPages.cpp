#include "TiffPages.h"

#include "TiffFile.h"

#include <QFile>
#include <QHash>
#include <QtEndian>
#include <tiffio.h>

namespace {

// The chain of page directories, followed by its offsets alone: how many
// there are, or why they cannot be counted.
struct Chain {
    int pages = 0;
    std::optional<QString> problem;
};

class ChainWalker {
public:
    explicit ChainWalker(const QString& path) : file_(path) {}

    Chain walk()
    {
        Chain chain;
        if (!file_.open(QIODevice::ReadOnly) || !start())
            return chain;
        QHash<quint64, int> seen;
        for (quint64 offset = first_; offset != 0;) {
            if (const auto at = seen.constFind(offset); at != seen.constEnd()) {
                chain.problem =
                    QStringLiteral("the page directories of the file loop back to page %1")
                        .arg(*at + 1);
                return chain;
            }
            if (chain.pages == TiffPages::kMostPages) {
                chain.problem = QStringLiteral("more than %1 pages").arg(TiffPages::kMostPages);
                return chain;
            }
            const std::optional<quint64> next = nextAfter(offset);
            if (!next)
                break; // a directory cut short: libtiff says so as ITK reads
            if (const std::optional<QString> bad = badEntry(offset)) {
                chain.problem = QStringLiteral("page %1 has %2").arg(chain.pages + 1).arg(*bad);
                return chain;
            }
            seen.insert(offset, chain.pages++);
            offset = *next;
        }
        return chain;
    }

private:
    // The byte order, the kind (classic or BigTIFF) and the first offset.
    bool start()
    {
        const QByteArray head = file_.read(16);
        if (head.size() < 8 || (!head.startsWith("II") && !head.startsWith("MM")))
            return false;
        little_ = head.startsWith("II");
        const std::optional<quint64> magic = number(2, 2);
        big_ = magic == 43u;
        if (magic != 42u && !big_)
            return false;
        const std::optional<quint64> first = big_ ? number(8, 8) : number(4, 4);
        first_ = first.value_or(0);
        return first.has_value();
    }

    std::optional<quint64> number(quint64 at, int size)
    {
        unsigned char bytes[8] = {};
        if (!file_.seek(qint64(at)) || file_.read(reinterpret_cast<char*>(bytes), size) != size)
            return std::nullopt;
        quint64 v = 0;
        for (int i = 0; i < size; ++i)
            v |= quint64(bytes[little_ ? i : size - 1 - i]) << (8 * i);
        return v;
    }

    // The offset of the directory after the one at `offset`.
    std::optional<quint64> nextAfter(quint64 offset)
    {
        const std::optional<quint64> entries = number(offset, big_ ? 8 : 2);
        if (!entries || *entries > quint64(file_.size()))
            return std::nullopt;
        const quint64 at = offset + (big_ ? 8 + 20 * *entries : 2 + 12 * *entries);
        return number(at, big_ ? 8 : 4);
    }

    // The bytes of one value of a TIFF field type (TIFF 6 and BigTIFF);
    // 0 for a type neither defines.
    int typeSize(quint64 type) const
    {
        static constexpr int sizes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4, 0, 0, 8, 8, 8};
        const quint64 last = big_ ? 18 : 13;
        return type <= last ? sizes[type] : 0;
    }

    // Why an entry of the directory at `offset` is none ITK's reader may
    // be given: ITK's copy of libtiff copies a tag's values by its count
    // and type, and an unknown type or values beyond the file overran its
    // buffers (fuzzing found both). Nothing when every entry is whole.
    std::optional<QString> badEntry(quint64 offset)
    {
        const int countSize = big_ ? 8 : 2;
        const int entrySize = big_ ? 20 : 12;
        const int inlineSize = big_ ? 8 : 4;
        const quint64 entries = number(offset, countSize).value_or(0);
        const quint64 fileSize = quint64(file_.size());
        for (quint64 e = 0; e < entries; ++e) {
            const quint64 at = offset + quint64(countSize) + e * quint64(entrySize);
            const std::optional<quint64> tag = number(at, 2);
            const std::optional<quint64> type = number(at + 2, 2);
            const std::optional<quint64> count = number(at + 4, big_ ? 8 : 4);
            if (!tag || !type || !count)
                return QStringLiteral("a directory cut short");
            const int size = typeSize(*type);
            if (size == 0)
                return QStringLiteral("a tag (%1) of a type TIFF does not define (%2)")
                    .arg(*tag)
                    .arg(*type);
            if (*count > fileSize / quint64(size) + 1)
                return QStringLiteral("a tag (%1) of more values than the file holds").arg(*tag);
            const quint64 bytes = *count * quint64(size);
            if (bytes <= quint64(inlineSize))
                continue;
            const std::optional<quint64> where = number(at + 4 + (big_ ? 8 : 4), inlineSize);
            if (!where || *where > fileSize || bytes > fileSize - *where)
                return QStringLiteral("a tag (%1) whose values lie outside the file").arg(*tag);
        }
        return std::nullopt;
    }

    QFile file_;
    bool little_ = true;
    bool big_ = false;
    quint64 first_ = 0;
};

TiffPages::Page pageOf(TIFF* tiff, int directory)
{
    TiffPages::Page p;
    p.directory = directory;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &p.width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &p.height);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &p.bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &p.sampleFormat);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &p.samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &p.orientation);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &p.compression);
    TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &p.photometric);
    p.tiled = TIFFIsTiled(tiff) != 0;
    std::uint32_t kind = 0;
    if (TIFFGetField(tiff, TIFFTAG_SUBFILETYPE, &kind)) {
        p.marked = true;
        p.fullImage = (kind & (FILETYPE_REDUCEDIMAGE | FILETYPE_MASK)) == 0;
    }
    return p;
}

// Every page of a chain of `count` directories, as Debian's libtiff reads
// them; fewer where it cannot read one, and then its reason.
struct Pages {
    std::vector<TiffPages::Page> pages;
    QString error;
};

Pages pagesOf(const QString& path, int count)
{
    Pages read;
    const TiffFile file(path);
    for (int d = 0; d < count && file.handle(); ++d) {
        if (d > 0 && !TIFFReadDirectory(file.handle()))
            break;
        read.pages.push_back(pageOf(file.handle(), d));
    }
    read.error = file.firstError();
    return read;
}

QString pixelOf(const TiffPages::Page& p)
{
    QString type = TiffPages::sampleType(p);
    if (type.isEmpty())
        type = QStringLiteral("%1-bit").arg(p.bits);
    return p.samples == 1 ? type : QStringLiteral("%1 × %2").arg(p.samples).arg(type);
}

// Why a slice differs from the first.
std::optional<QString> differs(const TiffPages::Page& page, const TiffPages::Page& first)
{
    if (page.width != first.width || page.height != first.height)
        return QStringLiteral("page %1 is %2 × %3; page %4 is %5 × %6")
            .arg(page.directory + 1)
            .arg(page.width)
            .arg(page.height)
            .arg(first.directory + 1)
            .arg(first.width)
            .arg(first.height);
    if (page.bits != first.bits || page.sampleFormat != first.sampleFormat ||
        page.samples != first.samples || page.photometric != first.photometric)
        return QStringLiteral("page %1 holds %2 samples; page %3 %4")
            .arg(page.directory + 1)
            .arg(pixelOf(page))
            .arg(first.directory + 1)
            .arg(pixelOf(first));
    return std::nullopt;
}

} // namespace

std::optional<QString> TiffPages::problem(const QString& path)
{
    const Chain chain = ChainWalker(path).walk();
    if (chain.problem)
        return chain.problem;
    // A page Debian's libtiff refuses (a sample of 0 bits, arrays of
    // offsets larger than the file) is one ITK's older copy reads anyway,
    // past its buffers or for minutes.
    const Pages read = pagesOf(path, chain.pages);
    const std::vector<Page>& pages = read.pages;
    if (int(pages.size()) < chain.pages)
        return QStringLiteral("page %1 cannot be read: %2")
            .arg(pages.size() + 1)
            .arg(read.error.isEmpty() ? QStringLiteral("libtiff gives no reason") : read.error);
    for (const Page& p : pages)
        if (p.width > kMostSide || p.height > kMostSide)
            return QStringLiteral("page %1 is %2 × %3, longer than %4 pixels on a side")
                .arg(p.directory + 1)
                .arg(p.width)
                .arg(p.height)
                .arg(kMostSide);
    if (pages.size() < 2)
        return std::nullopt;
    // ITK's reader puts each slice where its directory's number says, and
    // counts slices by the pages marked as full images when any is.
    int slices = 0;
    int marked = 0;
    std::optional<int> leftOut;
    for (const Page& p : pages) {
        if (!p.fullImage) {
            leftOut = leftOut.value_or(p.directory);
            continue;
        }
        if (leftOut)
            return QStringLiteral("page %1 is a reduced image or a mask between the slices")
                .arg(*leftOut + 1);
        ++slices;
        marked += p.marked ? 1 : 0;
    }
    if (marked > 0 && marked != slices)
        return QStringLiteral("%1 of its %2 slices say that they are full images, the others "
                              "nothing")
            .arg(marked)
            .arg(slices);
    for (const Page& p : pages)
        if (p.fullImage)
            if (const std::optional<QString> why = differs(p, pages.front()))
                return why;
    return std::nullopt;
}

std::vector<TiffPages::Page> TiffPages::stack(const QString& path)
{
    std::vector<Page> slices;
    const Chain chain = ChainWalker(path).walk();
    for (const Page& p : pagesOf(path, chain.pages).pages)
        if (p.fullImage)
            slices.push_back(p);
    return slices;
}

QString TiffPages::sampleType(const Page& page)
{
    const bool floating = page.sampleFormat == SAMPLEFORMAT_IEEEFP;
    const bool signedInteger = page.sampleFormat == SAMPLEFORMAT_INT;
    if (page.sampleFormat != SAMPLEFORMAT_UINT && page.sampleFormat != SAMPLEFORMAT_VOID &&
        !floating && !signedInteger)
        return QString();
    switch (page.bits) {
    case 8:
    case 16:
        if (floating)
            return QString();
        return QStringLiteral("%1int%2")
            .arg(signedInteger ? QString() : QStringLiteral("u"))
            .arg(page.bits);
    case 32:
    case 64:
        if (floating)
            return QStringLiteral("float%1").arg(page.bits);
        return QStringLiteral("%1int%2")
            .arg(signedInteger ? QString() : QStringLiteral("u"))
            .arg(page.bits);
    default:
        return QString();
    }
}
