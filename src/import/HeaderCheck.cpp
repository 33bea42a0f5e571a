/*
 * Examines image headers before the reading libraries act on them and words a refusal for what
 * they should not be given. NIfTI headers are parsed by niftilib and their transforms checked;
 * MetaImage headers are read here line by line; a header with separate data has its data file's
 * kind checked. An empty result means no objection, not a readable file: one that cannot be opened
 * or parsed is left to the reader, which reports it.
 */
#include "HeaderCheck.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <cmath>
#include <memory>
#include <nifti1_io.h>

namespace {

// niftilib allocates the image together with the blocks it points to, so it has to be released by
// niftilib's own function.
struct NiftiImageFree {
    void operator()(nifti_image* image) const { nifti_image_free(image); }
};

// ITK makes the direction cosines from the 3 × 3 part of a transform,
// dividing each column by its length, and the origin from its offset.
std::optional<QString> badTransform(const mat44& m, const char* name)
{
    // The offset (the fourth column) gives the origin.
    for (int column = 0; column < 4; ++column) {
        double length = 0;
        for (int row = 0; row < 3; ++row) {
            const double v = m.m[row][column];
            if (!std::isfinite(v) || std::fabs(v) > 1e15)
                return QStringLiteral("its %1 holds %2").arg(QLatin1String(name)).arg(v);
            length += v * v;
        }
        // A column of zeros has no length to divide by. The fourth column is exempt, since an
        // origin at 0, 0, 0 is ordinary.
        if (column < 3 && !(length > 0))
            return QStringLiteral("its %1 has a column of zeros").arg(QLatin1String(name));
    }
    return std::nullopt;
}

// Text that is empty, fractional or too large for 64 bits fails the conversion and so the test.
bool isPositiveInteger(const QString& text, qint64 most)
{
    bool ok = false;
    const qint64 v = text.toLongLong(&ok);
    return ok && v >= 1 && v <= most;
}

// A negative `count` accepts any number of values, but at least one. Qt converts "nan" and "inf"
// successfully, hence the separate test for finite values.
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

} // namespace

std::optional<QString> HeaderCheck::nifti(const QString& path)
{
    // Not NIfTI nor Analyze at all: the reader will say so, and niftilib
    // would first print its complaints about the header.
    const QByteArray name = QFile::encodeName(path);
    if (is_nifti_file(name.constData()) < 0)
        return std::nullopt;
    // The 0 asks for the header only; the voxels are not loaded.
    const std::unique_ptr<nifti_image, NiftiImageFree> image(nifti_image_read(name.constData(), 0));
    if (!image)
        return std::nullopt;
    std::optional<QString> bad = badTransform(image->qto_xyz, "qform");
    // Without a positive sform code the header supplies no sform, and judging the unset matrix
    // would refuse files that are usable through their qform.
    if (!bad && image->sform_code > 0)
        bad = badTransform(image->sto_xyz, "sform");
    if (bad)
        return QStringLiteral("a NIfTI header whose orientation cannot be used: ") + *bad;
    return std::nullopt;
}

// Walks the header in file order and stops at ElementDataFile, the last header line: what follows
// may be binary voxels, which the line tests would refuse. Keys outside the lists below need only
// the right form and to be unique.
std::optional<QString> HeaderCheck::metaImage(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt; // ITK's reader says why
    // Bounded, because the voxels can follow in the same file and need not be loaded to check the
    // header.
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
    // Serves two tests: a repeated key is refused, and ElementDataFile requires that NDims and
    // DimSize have come before it.
    QSet<QString> seen;
    qint64 dimensions = 0;
    qsizetype start = 0;
    while (start < head.size()) {
        // A line counts only if its newline is within the bytes read, so a line cut by the limit
        // is not judged by its first half.
        qsizetype end = head.indexOf('\n', start);
        if (end < 0)
            return refuse(QStringLiteral("no ElementDataFile line in its first %1 bytes")
                              .arg(kMetaImageHeaderLimit));
        const QByteArray raw = head.mid(start, end - start);
        start = end + 1;
        if (raw.size() > kMetaImageLineLimit)
            return refuse(
                QStringLiteral("a line longer than %1 characters").arg(kMetaImageLineLimit));
        // The cast keeps bytes from 0x80 up out of the control range where char is signed. A
        // carriage return passes and is trimmed below, so CRLF files are accepted.
        for (const char c : raw)
            if ((static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\r') || c == 0x7f)
                return refuse(QStringLiteral("a control character in a line"));
        const QString line = QString::fromLatin1(raw).trimmed();
        if (line.isEmpty())
            continue;
        // Splits at the first "=", so a value may contain others. Without one, eq is -1 and key
        // and value both hold the whole line, which the test below refuses before either is used.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        const QString key = line.left(eq).trimmed();
        // Runs of blanks and tabs become one space, which the splits at ' ' further down depend
        // on.
        const QString value = line.mid(eq + 1).simplified();
        if (eq < 0 || !keyForm.match(key).hasMatch())
            return refuse(QStringLiteral("a line that is not “Key = Value”"));
        if (seen.contains(key))
            return refuse(QStringLiteral("%1 given twice").arg(key));
        seen.insert(key);
        if (counts.contains(key) &&
            !isPositiveInteger(value, key == QLatin1String("NDims") ? 10 : qint64(1) << 50))
            return refuse(QStringLiteral("%1 = %2, not a positive integer").arg(key, value));
        // Already known to be from 1 to 10 here, so the conversion cannot fail.
        if (key == QLatin1String("NDims"))
            dimensions = value.toLongLong();
        // The count must match: after NDims = 3, "512 512 300" passes and "512 512" does not.
        // `dimensions` is still 0 when NDims has not come yet.
        if (key == QLatin1String("DimSize")) {
            const QStringList sizes = value.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (dimensions == 0 || sizes.size() != dimensions)
                return refuse(QStringLiteral("DimSize without an NDims before it to match"));
            for (const QString& s : sizes)
                if (!isPositiveInteger(s, qint64(1) << 40))
                    return refuse(QStringLiteral("DimSize = %1").arg(value));
        }
        if (key == QLatin1String("HeaderSize")) {
            bool ok = false;
            // A failed conversion returns 0, which would pass the comparison, so `ok` is tested as
            // well. -1 is accepted.
            if (value.toLongLong(&ok) < -1 || !ok)
                return refuse(QStringLiteral("HeaderSize = %1").arg(value));
        }
        if (reals.contains(key) && !areFiniteNumbers(value, -1))
            return refuse(QStringLiteral("%1 = %2, not finite numbers").arg(key, value));
        if (key == QLatin1String("ElementDataFile")) {
            // The test for a space also catches a list with an argument after the word and a
            // pattern followed by its number range.
            if (value.compare(QLatin1String("LIST"), Qt::CaseInsensitive) == 0 ||
                value.contains(QLatin1Char('%')) || value.contains(QLatin1Char(' ')))
                return refuse(QStringLiteral(
                    "its data in a list or pattern of files; Quenfar reads MetaImage data in "
                    "the file or in one file beside it"));
            if (!seen.contains(QStringLiteral("NDims")) ||
                !seen.contains(QStringLiteral("DimSize")))
                return refuse(QStringLiteral("no NDims and DimSize before ElementDataFile"));
            return std::nullopt;
        }
    }
    // Reached when the bytes read end in a newline without the key having appeared, and for an
    // empty file.
    return refuse(QStringLiteral("no ElementDataFile line"));
}

namespace {

// The data file a NRRD or MetaImage header names, as written; empty when the
// data is in the header's file or the header names none in its first bytes.
QString namedDataFile(const QByteArray& head)
{
    // Accepts "data file:" and "datafile:" in any case, so "Data File: ct.raw" gives "ct.raw". The
    // MetaImage key below is matched in its exact case.
    static const QRegularExpression nrrd(QStringLiteral("^data ?file:\\s*(.*)$"),
                                         QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression meta(QStringLiteral("^ElementDataFile\\s*=\\s*(.*)$"));
    // The first line that names data decides; later ones are not looked at.
    for (const QByteArray& line : head.split('\n')) {
        const QString text = QString::fromUtf8(line).trimmed();
        QRegularExpressionMatch m = nrrd.match(text);
        if (!m.hasMatch())
            m = meta.match(text);
        if (!m.hasMatch())
            continue;
        const QString name = m.captured(1).trimmed();
        if (name.compare(QLatin1String("LOCAL"), Qt::CaseInsensitive) == 0 ||
            name.startsWith(QLatin1String("LIST"), Qt::CaseInsensitive) ||
            name.contains(QLatin1Char('%')) || name.contains(QLatin1Char(' ')))
            return QString();
        return name;
    }
    return QString();
}

} // namespace

// Collects the paths where the data may lie, by the header's suffix, then refuses one that exists
// as something other than a regular file, such as a folder or a pipe, which could block the
// reader. Other suffixes leave the list empty and pass.
std::optional<QString> HeaderCheck::detachedData(const QString& path)
{
    const QFileInfo header(path);
    QStringList named;
    const QString suffix = header.suffix().toLower();
    if (suffix == QLatin1String("hdr")) {
        // completeBaseName drops only the last suffix: "scan.v2.hdr" leads to "scan.v2.img", not
        // "scan.img".
        named << header.dir().filePath(header.completeBaseName() + QStringLiteral(".img"))
              << header.dir().filePath(header.completeBaseName() + QStringLiteral(".img.gz"));
    } else if (suffix == QLatin1String("nhdr") || suffix == QLatin1String("nrrd") ||
               suffix == QLatin1String("mhd") || suffix == QLatin1String("mha")) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt; // the reader says why
        const QString name = namedDataFile(file.read(kMetaImageHeaderLimit));
        // A relative name is taken from the header's folder, not the working directory: "ct.raw"
        // named in /data/ct.mhd is /data/ct.raw.
        if (!name.isEmpty())
            named << (QFileInfo(name).isAbsolute() ? name : header.dir().filePath(name));
    }
    for (const QString& data : named) {
        const QFileInfo info(data);
        // A missing file is no objection here: of the .img and .img.gz candidates, one is normally
        // absent.
        if (info.exists() && !info.isFile())
            return QStringLiteral("its data file “%1” is not a regular file").arg(info.fileName());
    }
    return std::nullopt;
}
