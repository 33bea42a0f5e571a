/*
 * Examines image headers ahead of the format libraries and returns, as a sentence for the user,
 * why a file is refused. An empty optional means “no objection”, which includes a file that cannot
 * be opened or is not of the format: the reader's own message is left to explain those. The checks
 * look at numbers the readers calculate with, such as matrices, sizes and spacings, and at the
 * shape of the text around them. detachedData() stands apart: it looks at the second file that a
 * header names or is paired with. No method keeps anything from one call to the next, and a header
 * read here directly is read only up to a fixed limit.
 */
#include "HeaderCheck.h"

#include "NrrdHeader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QtEndian>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <nifti1_io.h>
#include <vector>

namespace {

// niftilib allocates the image and what hangs from it, so its own function has to free it; the
// unique_ptr does so on each way out.
struct NiftiImageFree {
    void operator()(nifti_image* image) const { nifti_image_free(image); }
};

// ITK makes the direction cosines from the 3 × 3 part of a transform,
// dividing each column by its length, and the origin from its offset.
std::optional<QString> badTransform(const mat44& m, const char* name)
{
    // The offset (the fourth column) gives the origin.
    for (int column = 0; column < 4; ++column) {
        // Holds the sum of squares, not the length itself; for a test against zero that is enough.
        double length = 0;
        for (int row = 0; row < 3; ++row) {
            // The bound keeps a square at or below 1e30, which fits even a float.
            const double v = m.m[row][column];
            if (!std::isfinite(v) || std::fabs(v) > 1e15)
                return QStringLiteral("its %1 holds %2").arg(QLatin1String(name)).arg(v);
            length += v * v;
        }
        // A column of zeros would be divided by its length, 0. The fourth column is exempt: an
        // offset of (0, 0, 0) is a valid origin.
        if (column < 3 && !(length > 0))
            return QStringLiteral("its %1 has a column of zeros").arg(QLatin1String(name));
    }
    return std::nullopt;
}

// The whole text has to be one integer: “3 3”, “3.0”, an empty text and a number too large for 64
// bits all fail.
bool isPositiveInteger(const QString& text, qint64 most)
{
    bool ok = false;
    const qint64 v = text.toLongLong(&ok);
    return ok && v >= 1 && v <= most;
}

// A negative `count` takes a list of any length but not an empty one. “nan” and “inf” parse as
// doubles, so finiteness is tested separately.
bool areFiniteNumbers(const QString& text, int count)
{
    const QStringList parts = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (count >= 0 && parts.size() != count)
        return false;
    for (const QString& p : parts) {
        bool ok = false;
        const double v = p.toDouble(&ok);
        if (!ok || !std::isfinite(v))
            return false;
    }
    return !parts.isEmpty();
}

// The numbers ITK makes a direction from (as for NIfTI's transforms: each
// column divided by its length, then vnl_svd): `n` × `n` of them, none so
// large that its square overflows, no row or column of zeros.
std::optional<QString> badMatrix(const QString& key, const QString& value, qint64 n)
{
    const QStringList parts = value.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // The caller passes 0 until it has read NDims. Without this the divisions by `n` below would
    // be by zero.
    if (n <= 0)
        return QStringLiteral("%1 before NDims").arg(key);
    if (parts.size() != n * n)
        return QStringLiteral("%1 of %2 numbers, not %3").arg(key).arg(parts.size()).arg(n * n);
    std::vector<double> rows(std::size_t(n), 0.0);
    std::vector<double> columns(std::size_t(n), 0.0);
    for (qsizetype i = 0; i < parts.size(); ++i) {
        // No check that the text is a number: metaImage() has put the same value through
        // areFiniteNumbers() before.
        const double v = parts[i].toDouble();
        if (std::fabs(v) > 1e15)
            return QStringLiteral("%1 holds %2").arg(key, parts[i]);
        // The numbers are row-major: with n = 3, number 5 belongs to row 5 / 3 = 1 and column 5 %
        // 3 = 2.
        rows[std::size_t(i / n)] += v * v;
        columns[std::size_t(i % n)] += v * v;
    }
    // “1 0 0 0 1 0 0 0 0” is refused: the last row and the last column both sum to 0.
    for (qint64 i = 0; i < n; ++i)
        if (!(rows[std::size_t(i)] > 0) || !(columns[std::size_t(i)] > 0))
            return QStringLiteral("%1 has a row or column of zeros").arg(key);
    return std::nullopt;
}

} // namespace

std::optional<QString> HeaderCheck::nifti(const QString& path)
{
    // Not NIfTI nor Analyze at all: the reader will say so, and niftilib
    // would first print its complaints about the header.
    const QByteArray name = QFile::encodeName(path);
    // Only a negative answer means neither format; an Analyze header gives 0 and is checked like
    // the others.
    if (is_nifti_file(name.constData()) < 0)
        return std::nullopt;
    // The 0 asks for the header without the voxels, so the check stays cheap for a large file.
    const std::unique_ptr<nifti_image, NiftiImageFree> image(nifti_image_read(name.constData(), 0));
    if (!image)
        return std::nullopt;
    std::optional<QString> bad = badTransform(image->qto_xyz, "qform");
    // Without a positive sform_code the file states no sform, and its unused matrix must not be
    // held against it. The qform's complaint, if there is one, comes first.
    if (!bad && image->sform_code > 0)
        bad = badTransform(image->sto_xyz, "sform");
    if (bad)
        return QStringLiteral("a NIfTI header whose orientation cannot be used: ") + *bad;
    return std::nullopt;
}

// Goes through the header line by line as far as ElementDataFile, the line that ends it, so voxels
// stored behind it in the same file are not examined. The order of lines matters: NDims has to
// come before DimSize and before the matrices, whose number of entries depends on it.
std::optional<QString> HeaderCheck::metaImage(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt; // ITK's reader says why
    const QByteArray head = file.read(kMetaImageHeaderLimit);
    auto refuse = [](const QString& why) {
        return std::optional<QString>(QStringLiteral("a MetaImage header Quenfar does not take: ") +
                                      why);
    };
    static const QRegularExpression keyForm(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    // Sizes and counts of dimensions, channels, bytes.
    static const QSet<QString> counts = {QStringLiteral("NDims"),
                                         QStringLiteral("ElementNumberOfChannels"),
                                         QStringLiteral("CompressedDataSize")};
    // Lists of reals, one per dimension or a matrix's worth.
    static const QSet<QString> reals = {QStringLiteral("ElementSpacing"),
                                        QStringLiteral("ElementSize"),
                                        QStringLiteral("Offset"),
                                        QStringLiteral("Origin"),
                                        QStringLiteral("Position"),
                                        QStringLiteral("CenterOfRotation"),
                                        QStringLiteral("TransformMatrix"),
                                        QStringLiteral("Rotation"),
                                        QStringLiteral("Orientation"),
                                        QStringLiteral("ElementMin"),
                                        QStringLiteral("ElementMax"),
                                        QStringLiteral("ElementToIntensityFunctionSlope"),
                                        QStringLiteral("ElementToIntensityFunctionOffset")};
    static const QSet<QString> matrices = {QStringLiteral("TransformMatrix"),
                                           QStringLiteral("Rotation"),
                                           QStringLiteral("Orientation")};
    // The names met so far. Refusing a second occurrence means that the value checked is the only
    // one the header gives; at ElementDataFile the set also shows whether NDims and DimSize were
    // there.
    QSet<QString> seen;
    qint64 dimensions = 0;
    qsizetype start = 0;
    while (start < head.size()) {
        qsizetype end = head.indexOf('\n', start);
        if (end < 0)
            return refuse(QStringLiteral("no ElementDataFile line in its first %1 bytes")
                              .arg(kMetaImageHeaderLimit));
        const QByteArray raw = head.mid(start, end - start);
        start = end + 1;
        if (raw.size() > kMetaImageLineLimit)
            return refuse(
                QStringLiteral("a line longer than %1 characters").arg(kMetaImageLineLimit));
        // The cast matters where char is signed: a byte from 0x80 up would be negative and count
        // as a control character. The carriage return is let through for files with CRLF line
        // ends, and trimmed() below removes it.
        for (const char c : raw)
            if ((static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\r') || c == 0x7f)
                return refuse(QStringLiteral("a control character in a line"));
        const QString line = QString::fromLatin1(raw).trimmed();
        if (line.isEmpty())
            continue;
        // The first “=” divides the line, so a value may contain more of them. simplified() turns
        // tabs and runs of blanks into single spaces, on which the lists are split below.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).simplified();
        if (eq < 0 || !keyForm.match(key).hasMatch())
            return refuse(QStringLiteral("a line that is not “Key = Value”"));
        if (seen.contains(key))
            return refuse(QStringLiteral("%1 given twice").arg(key));
        seen.insert(key);
        // NDims may be 1 to 10, the other counts up to 2^50. The bound on NDims also keeps a
        // matrix to at most 100 numbers.
        if (counts.contains(key) &&
            !isPositiveInteger(value, key == QLatin1String("NDims") ? 10 : qint64(1) << 50))
            return refuse(QStringLiteral("%1 = %2, not a positive integer").arg(key, value));
        if (key == QLatin1String("NDims"))
            dimensions = value.toLongLong();
        // With NDims = 3, “512 512 40” passes and “512 512” does not. `dimensions` is 0 only while
        // NDims has not been read, because a value of 0 was refused above.
        if (key == QLatin1String("DimSize")) {
            const QStringList sizes = value.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (dimensions == 0 || sizes.size() != dimensions)
                return refuse(QStringLiteral("DimSize without an NDims before it to match"));
            for (const QString& s : sizes)
                if (!isPositiveInteger(s, qint64(1) << 40))
                    return refuse(QStringLiteral("DimSize = %1").arg(value));
        }
        if (key == QLatin1String("HeaderSize")) {
            // -1 is allowed: with it MetaIO works out where the data starts from the size of the
            // file. Text that is no number converts to 0, so it is `ok` that catches it, and it is
            // tested after the conversion has set it.
            bool ok = false;
            if (value.toLongLong(&ok) < -1 || !ok)
                return refuse(QStringLiteral("HeaderSize = %1").arg(value));
        }
        // How many numbers there are is left open here; only the matrices are counted, in
        // badMatrix(), which relies on this test having passed.
        if (reals.contains(key) && !areFiniteNumbers(value, -1))
            return refuse(QStringLiteral("%1 = %2, not finite numbers").arg(key, value));
        if (matrices.contains(key))
            if (const std::optional<QString> bad = badMatrix(key, value, dimensions))
                return refuse(*bad);
        if (key == QLatin1String("ElementDataFile")) {
            // MetaIO reads an empty name as data at an offset it works out
            // from sizes it does not have (an allocation of 2^63 bytes).
            if (value.isEmpty())
                return refuse(QStringLiteral("ElementDataFile names no file"));
            // “LOCAL”, for data in the header's own file, passes like the name of a single file.
            if (value.compare(QLatin1String("LIST"), Qt::CaseInsensitive) == 0 ||
                value.contains(QLatin1Char('%')) || value.contains(QLatin1Char(' ')))
                return refuse(QStringLiteral(
                    "its data in a list or pattern of files; Quenfar reads MetaImage data in "
                    "the file or in one file beside it"));
            if (!seen.contains(QStringLiteral("NDims")) ||
                !seen.contains(QStringLiteral("DimSize")))
                return refuse(QStringLiteral("no NDims and DimSize before ElementDataFile"));
            // The one place where a header that could be opened is accepted.
            return std::nullopt;
        }
    }
    return refuse(QStringLiteral("no ElementDataFile line"));
}

namespace {

// The data file a MetaImage header names, as written; empty when the data
// is in the header's file or the header names none in its first bytes.
QString namedMetaImageData(const QByteArray& head)
{
    static const QRegularExpression meta(QStringLiteral("^ElementDataFile\\s*=\\s*(.*)$"));
    // The first matching line decides. The text is read as UTF-8 because the name is going to be
    // used as a path.
    for (const QByteArray& line : head.split('\n')) {
        const QRegularExpressionMatch m = meta.match(QString::fromUtf8(line).trimmed());
        if (!m.hasMatch())
            continue;
        const QString name = m.captured(1).trimmed();
        // These forms name no single file beside the header, so there is nothing for
        // detachedData() to look at; metaImage() itself refuses lists, patterns and names with
        // spaces.
        if (name.compare(QLatin1String("LOCAL"), Qt::CaseInsensitive) == 0 ||
            name.startsWith(QLatin1String("LIST"), Qt::CaseInsensitive) ||
            name.contains(QLatin1Char('%')) || name.contains(QLatin1Char(' ')))
            return QString();
        return name;
    }
    return QString();
}

// The first of `suffixes` (in lower or upper case) after `base` in
// `folder` that names a file there, or nothing.
std::optional<QString> partnerOf(const QDir& folder, const QString& base,
                                 const QStringList& suffixes)
{
    // For the images this tries .img, .IMG, .img.gz and .IMG.GZ in that order; a spelling in mixed
    // case, such as .Img, is not tried.
    for (const QString& suffix : suffixes)
        for (const QString& s : {suffix, suffix.toUpper()})
            if (QFileInfo::exists(folder.filePath(base + s)))
                return folder.filePath(base + s);
    return std::nullopt;
}

// The other file of an Analyze / NIfTI pair ("x.hdr" with "x.img"), as
// niftilib looks for it: why it is missing, or nothing (the data file found
// goes to `named`). Nothing for a file that is not one of a pair.
std::optional<QString> missingPartner(const QFileInfo& file, QStringList* named)
{
    const QString name = file.fileName();
    const QStringList images = {QStringLiteral(".img"), QStringLiteral(".img.gz")};
    const QStringList headers = {QStringLiteral(".hdr"), QStringLiteral(".hdr.gz")};
    // Gives the length of the ending, which is both the answer to “is it one of these” and the
    // number of characters to cut: “x.hdr.gz” gives 7 and leaves “x”.
    const auto endingOf = [&name](const QStringList& suffixes) -> qsizetype {
        for (const QString& suffix : suffixes)
            if (name.endsWith(suffix, Qt::CaseInsensitive))
                return suffix.size();
        return 0;
    };
    if (const qsizetype ending = endingOf(headers)) {
        const QString base = name.left(name.size() - ending);
        // The data file is handed back so that detachedData() can test what kind of file it is.
        if (const std::optional<QString> data = partnerOf(file.dir(), base, images)) {
            *named << *data;
            return std::nullopt;
        }
        return QStringLiteral("its data file “%1.img” is missing: an Analyze or NIfTI header "
                              "(.hdr) keeps its voxels in the .img file beside it")
            .arg(base);
    }
    // Here the user has picked the voxel file, so it is the header that has to exist; nothing is
    // added to `named`.
    if (const qsizetype ending = endingOf(images)) {
        const QString base = name.left(name.size() - ending);
        if (partnerOf(file.dir(), base, headers))
            return std::nullopt;
        return QStringLiteral("its header “%1.hdr” is missing: the voxels of an Analyze or "
                              "NIfTI pair (.img) are described by the .hdr file beside them")
            .arg(base);
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> HeaderCheck::detachedData(const QString& path)
{
    const QFileInfo header(path);
    QStringList named;
    const QString suffix = header.suffix().toLower();
    // Asked for every file, whatever its suffix. “x.nhdr” does not end in “.hdr”, so a NRRD header
    // is not mistaken for half of a pair.
    if (const std::optional<QString> missing = missingPartner(header, &named))
        return missing;
    if (suffix == QLatin1String("nhdr") || suffix == QLatin1String("nrrd")) {
        named << NrrdHeader::read(path).dataFiles;
    } else if (suffix == QLatin1String("mhd") || suffix == QLatin1String("mha")) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt; // the reader says why
        const QString name = namedMetaImageData(file.read(kMetaImageHeaderLimit));
        // A relative name is meant from the header's folder, not from the directory the program
        // runs in.
        if (!name.isEmpty())
            named << (QFileInfo(name).isAbsolute() ? name : header.dir().filePath(name));
    }
    for (const QString& data : named) {
        // A missing file is passed over here. One that exists but is a folder, a pipe or a device
        // is refused, since reading from it could fail oddly or never end.
        const QFileInfo info(data);
        if (info.exists() && !info.isFile())
            return QStringLiteral("its data file “%1” is not a regular file").arg(info.fileName());
    }
    return std::nullopt;
}

// NrrdHeader::read() does the checking; its `problem` is empty when it has no objection.
std::optional<QString> HeaderCheck::nrrd(const QString& path)
{
    const NrrdHeader header = NrrdHeader::read(path);
    if (header.problem.isEmpty())
        return std::nullopt;
    return QStringLiteral("a NRRD header Quenfar does not take: ") + header.problem;
}

namespace {

QStringList wordsOf(const QByteArray& line)
{
    return QString::fromLatin1(line).split(QRegularExpression(QStringLiteral("\\s+")),
                                           Qt::SkipEmptyParts);
}

// Three numbers after the line's keyword, as ITK's sscanf reads them.
bool threeNumbers(const QStringList& words, bool whole)
{
    // Word 0 is the keyword, hence four words for three numbers. Words after the fourth are
    // ignored.
    if (words.size() < 4)
        return false;
    for (int i = 1; i <= 3; ++i) {
        bool ok = false;
        if (whole) {
            const qlonglong v = words[i].toLongLong(&ok);
            // Each number must lie between 1 and 2,147,483,647, so “dimensions 64 64 0” is
            // refused.
            ok = ok && v >= 1 && v <= std::numeric_limits<std::int32_t>::max();
        } else {
            ok = std::isfinite(words[i].toDouble(&ok)) && ok;
        }
        if (!ok)
            return false;
    }
    return true;
}

// The lines ITK's VTK reader reads, as it reads them: lower case, empty
// ones skipped.
QList<QByteArray> vtkHeaderLines(const QByteArray& head)
{
    // Dropping empty lines moves the later ones up, so an index counts non-empty lines only. Lower
    // case lets the keywords be found however the file writes them.
    QList<QByteArray> lines;
    for (const QByteArray& line : head.split('\n'))
        if (!line.isEmpty())
            lines << line.toLower();
    return lines;
}

} // namespace

// Follows the header from DIMENSIONS to the line that announces the data and stops there, because
// what comes after may be binary voxels that only look like lines.
std::optional<QString> HeaderCheck::vtk(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt; // the reader says why
    const QByteArray head = file.read(kVtkHeaderLimit);
    const QList<QByteArray> lines = vtkHeaderLines(head);
    auto refuse = [](const QString& why) {
        return std::optional<QString>(QStringLiteral("a VTK header Quenfar does not take: ") + why);
    };
    // The fifth line is DIMENSIONS, or ITK's reader refuses the file itself.
    if (lines.size() < 5 || !lines[4].contains("dimensions"))
        return std::nullopt;
    if (!threeNumbers(wordsOf(lines[4]), true))
        return refuse(QStringLiteral("its DIMENSIONS are not three whole numbers"));
    // Spacing and origin may come in either order. Lines with none of the keywords are passed
    // over.
    for (qsizetype i = 5; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        const QStringList words = wordsOf(line);
        if (line.contains("spacing") || line.contains("aspect_ratio") || line.contains("origin")) {
            if (!threeNumbers(words, false))
                return refuse(QStringLiteral("“%1” is not three finite numbers")
                                  .arg(QString::fromLatin1(line).simplified().left(80)));
            continue;
        }
        if (line.contains("vector") || line.contains("scalars") || line.contains("tensors")) {
            // The keyword is measured too. `words` cannot be empty here, since the line contains
            // one of the keywords.
            for (const QString& word : words)
                if (word.size() > kVtkWordLimit)
                    return refuse(QStringLiteral("a word of %1 characters in its %2 line")
                                      .arg(word.size())
                                      .arg(words.front().toUpper()));
            return std::nullopt;
        }
    }
    // Reached when the lines run out before one announces the data.
    return refuse(QStringLiteral("no SCALARS line in its first %1 bytes").arg(kVtkHeaderLimit));
}

namespace {

// The fields of an MRC header that ITK's reader trusts, in the file's byte
// order: stamp 0x44 little-endian, 0x11 big-endian, none by the map order.
struct MrcFields {
    std::int32_t n[3];
    std::int32_t m[3];
    float length[3];
    std::int32_t extended;
};

// Needs at least 216 bytes, as the stamp ends at byte 215; mrc() passes 1024. A stamp that is none
// of the known ones gives nothing, and the file is left to the reader.
std::optional<MrcFields> mrcFields(const QByteArray& h)
{
    const auto* b = reinterpret_cast<const uchar*>(h.constData());
    bool big = false;
    if (b[212] == 17) {
        big = true;
    } else if (b[212] == 0 && b[213] == 0 && b[214] == 0 && b[215] == 0) {
        // The number of the column axis is 1, 2 or 3. A big-endian 1 read as little endian is
        // 16,777,216, out of that range, which shows that the file is big-endian.
        const std::int32_t mapc = qFromLittleEndian<std::int32_t>(b + 64);
        big = mapc < 1 || mapc > 3;
    } else if (b[212] != 68) {
        return std::nullopt;
    }
    // Word i starts at byte 4 × i, so word(23) is the extended header's length at byte 92.
    const auto word = [&](int i) {
        return big ? qFromBigEndian<std::int32_t>(b + 4 * i)
                   : qFromLittleEndian<std::int32_t>(b + 4 * i);
    };
    MrcFields f{};
    for (int d = 0; d < 3; ++d) {
        f.n[d] = word(d);
        f.m[d] = word(7 + d);
        // The bytes are put in order as an integer and the bits then copied into the float;
        // converting the integer would change its value instead of keeping its pattern.
        const std::int32_t bits = word(10 + d);
        std::memcpy(&f.length[d], &bits, sizeof(float));
    }
    f.extended = word(23);
    return f;
}

} // namespace

std::optional<QString> HeaderCheck::mrc(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt; // the reader says why
    const QByteArray head = file.read(1024);
    if (head.size() < 1024)
        return std::nullopt; // ITK's reader says it cannot read the header
    const std::optional<MrcFields> f = mrcFields(head);
    if (!f)
        return std::nullopt;
    auto refuse = [](const QString& why) {
        return std::optional<QString>(QStringLiteral("an MRC header Quenfar does not take: ") +
                                      why);
    };
    // The size less 1024 cannot go below zero, since that many bytes have been read. A file of
    // 5120 bytes can have an extended header of at most 4096.
    if (f->extended < 0 || std::uint64_t(f->extended) > std::uint64_t(file.size()) - 1024)
        return refuse(QStringLiteral("its extended header (bytes 92–95) is %1 bytes long; the "
                                     "file has %2 after its header")
                          .arg(f->extended)
                          .arg(file.size() - 1024));
    const char* const axes = "xyz";
    for (int d = 0; d < 3; ++d) {
        // The voxel spacing is the cell length divided by this sampling: a length of 256 over 128
        // gives 2, and a sampling of 0 would divide by zero.
        if (f->m[d] <= 0)
            return refuse(QStringLiteral("its grid sampling m%1 is %2")
                              .arg(QLatin1Char(axes[d]))
                              .arg(f->m[d]));
        if (!std::isfinite(f->length[d]))
            return refuse(QStringLiteral("its cell length %1len is %2")
                              .arg(QLatin1Char(axes[d]))
                              .arg(double(f->length[d])));
    }
    return std::nullopt;
}
