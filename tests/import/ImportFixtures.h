#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QtEndian>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <zlib.h>

// Small volumes in the formats read through ITK, written by writers that are
// not ITK: NRRD, MetaImage and VTK headers as text beside raw voxels, here;
// NIfTI, DICOM, TIFF and MRC by Debian's Python modules (write_fixture.py);
// MINC by minc-tools' rawtominc.
//
// Every fixture holds the same pattern: the voxel at (x, y, z) is
// offset + scale · (x + 10 y + 100 z), in the pixel type, so each axis has
// its own step and a swap of two shows. Later time points of a 4D file hold
// the pattern backwards.
namespace importtest {

struct Pattern {
    QString type = QStringLiteral("int16"); // numpy's names: uint8 … float64
    int x = 5;
    int y = 4;
    int z = 3;
    double offset = 0;
    double scale = 1;
    int timePoints = 1;
    std::array<double, 3> spacing{1, 1, 1};

    int step(int i, int j, int k) const { return i + 10 * j + 100 * k; }
    int voxels() const { return x * y * z; }

    // The value the file holds at (i, j, k) of time point `t`, as the type
    // holds it (floats rounded to single precision).
    double value(int i, int j, int k, int t = 0) const
    {
        const int s = t == 0 ? step(i, j, k) : step(x - 1 - i, y - 1 - j, z - 1 - k);
        const double v = offset + scale * s;
        return type == QLatin1String("float32") ? double(float(v)) : v;
    }
};

template <class T> void put(QByteArray& out, double value, bool bigEndian)
{
    const T v = static_cast<T>(value);
    unsigned char bytes[sizeof(T)];
    if (bigEndian)
        qToBigEndian(v, bytes);
    else
        qToLittleEndian(v, bytes);
    out.append(reinterpret_cast<const char*>(bytes), sizeof(T));
}

// The voxels of every time point, x fastest.
inline QByteArray rawVoxels(const Pattern& p, bool bigEndian = false)
{
    QByteArray out;
    for (int t = 0; t < p.timePoints; ++t)
        for (int k = 0; k < p.z; ++k)
            for (int j = 0; j < p.y; ++j)
                for (int i = 0; i < p.x; ++i) {
                    const double v = p.value(i, j, k, t);
                    const QString& type = p.type;
                    if (type == QLatin1String("uint8"))
                        put<std::uint8_t>(out, v, bigEndian);
                    else if (type == QLatin1String("int8"))
                        put<std::int8_t>(out, v, bigEndian);
                    else if (type == QLatin1String("uint16"))
                        put<std::uint16_t>(out, v, bigEndian);
                    else if (type == QLatin1String("int16"))
                        put<std::int16_t>(out, v, bigEndian);
                    else if (type == QLatin1String("uint32"))
                        put<std::uint32_t>(out, v, bigEndian);
                    else if (type == QLatin1String("int32"))
                        put<std::int32_t>(out, v, bigEndian);
                    else if (type == QLatin1String("uint64"))
                        put<std::uint64_t>(out, v, bigEndian);
                    else if (type == QLatin1String("int64"))
                        put<std::int64_t>(out, v, bigEndian);
                    else if (type == QLatin1String("float32"))
                        put<float>(out, v, bigEndian);
                    else if (type == QLatin1String("float64"))
                        put<double>(out, v, bigEndian);
                    else
                        qFatal("unknown pixel type %s", qPrintable(type));
                }
    return out;
}

inline QString writeBytes(const QDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// The type names of each format's header, by numpy's name.
inline QByteArray typeName(const QString& type, const QString& format)
{
    static const QStringList numpy = {QStringLiteral("uint8"),   QStringLiteral("int8"),
                                      QStringLiteral("uint16"),  QStringLiteral("int16"),
                                      QStringLiteral("uint32"),  QStringLiteral("int32"),
                                      QStringLiteral("uint64"),  QStringLiteral("int64"),
                                      QStringLiteral("float32"), QStringLiteral("float64")};
    static const QList<QByteArray> nrrd = {"uchar", "signed char", "ushort",   "short", "uint",
                                           "int",   "ulonglong",   "longlong", "float", "double"};
    static const QList<QByteArray> meta = {
        "MET_UCHAR", "MET_CHAR",       "MET_USHORT",    "MET_SHORT", "MET_UINT",
        "MET_INT",   "MET_ULONG_LONG", "MET_LONG_LONG", "MET_FLOAT", "MET_DOUBLE"};
    static const QList<QByteArray> vtk = {
        "unsigned_char", "char",  "unsigned_short", "short", "unsigned_int", "int", "", "",
        "float",         "double"};
    const qsizetype i = numpy.indexOf(type);
    if (i < 0)
        qFatal("unknown pixel type %s", qPrintable(type));
    const QList<QByteArray>& names = format == QLatin1String("nrrd")   ? nrrd
                                     : format == QLatin1String("meta") ? meta
                                                                       : vtk;
    return names[i];
}

inline QByteArray spacingText(const Pattern& p)
{
    return QByteArray::number(p.spacing[0], 'g', 17) + ' ' +
           QByteArray::number(p.spacing[1], 'g', 17) + ' ' +
           QByteArray::number(p.spacing[2], 'g', 17);
}

inline QByteArray sizesText(const Pattern& p)
{
    QByteArray sizes =
        QByteArray::number(p.x) + ' ' + QByteArray::number(p.y) + ' ' + QByteArray::number(p.z);
    if (p.timePoints > 1)
        sizes += ' ' + QByteArray::number(p.timePoints);
    return sizes;
}

// A NRRD file: the data attached after the header (name ends ".nrrd") or in
// a file beside it (".nhdr").
inline QString writeNrrd(const QDir& dir, const QString& name, const Pattern& p)
{
    const bool detached = name.endsWith(QLatin1String(".nhdr"));
    const int dimension = p.timePoints > 1 ? 4 : 3;
    QByteArray header = "NRRD0004\ntype: " + typeName(p.type, QStringLiteral("nrrd")) +
                        "\ndimension: " + QByteArray::number(dimension) +
                        "\nsizes: " + sizesText(p) + "\nspacings: " + spacingText(p) +
                        (dimension == 4 ? " NaN" : "") + "\nencoding: raw\nendian: little\n";
    const QByteArray voxels = rawVoxels(p);
    if (!detached)
        return writeBytes(dir, name, header + '\n' + voxels);
    const QString data = name + QStringLiteral(".raw");
    writeBytes(dir, data, voxels);
    return writeBytes(dir, name, header + "data file: " + QFile::encodeName(data) + '\n');
}

// A MetaImage: data after the header (".mha") or beside it (".mhd").
inline QString writeMetaImage(const QDir& dir, const QString& name, const Pattern& p)
{
    const bool detached = name.endsWith(QLatin1String(".mhd"));
    const QByteArray dims = p.timePoints > 1 ? "4" : "3";
    const QByteArray spacing = spacingText(p) + (p.timePoints > 1 ? " 1" : "");
    const QByteArray header =
        "ObjectType = Image\nNDims = " + dims + "\nDimSize = " + sizesText(p) +
        "\nElementSpacing = " + spacing +
        "\nElementByteOrderMSB = False\nElementType = " + typeName(p.type, QStringLiteral("meta")) +
        "\nElementDataFile = ";
    const QByteArray voxels = rawVoxels(p);
    if (!detached)
        return writeBytes(dir, name, header + "LOCAL\n" + voxels);
    const QString data = name + QStringLiteral(".raw");
    writeBytes(dir, data, voxels);
    return writeBytes(dir, name, header + QFile::encodeName(data) + '\n');
}

// VTK legacy structured points, binary, which VTK writes big-endian.
inline QString writeVtk(const QDir& dir, const QString& name, const Pattern& p)
{
    const QByteArray header = "# vtk DataFile Version 3.0\npattern\nBINARY\n"
                              "DATASET STRUCTURED_POINTS\nDIMENSIONS " +
                              sizesText(p) + "\nSPACING " + spacingText(p) +
                              "\nORIGIN 0 0 0\nPOINT_DATA " + QByteArray::number(p.voxels()) +
                              "\nSCALARS values " + typeName(p.type, QStringLiteral("vtk")) +
                              " 1\nLOOKUP_TABLE default\n";
    return writeBytes(dir, name, header + rawVoxels(p, true));
}

// The outcome of an external writer: the path written, or why the fixture
// cannot be had (a missing module or program), for QSKIP.
struct Written {
    QString path;
    QString missing;
};

inline Written runWriter(const QString& program, const QStringList& args, const QString& path)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted(30000))
        return {QString(),
                program + QStringLiteral(" is not installed (scripts/deps.sh installs it)")};
    if (!p.waitForFinished(120000))
        qFatal("%s did not finish", qPrintable(program));
    const QByteArray err = p.readAllStandardError();
    if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 3)
        return {QString(), QString::fromUtf8(err.trimmed()) +
                               QStringLiteral(" (scripts/deps.sh installs it)")};
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        qFatal("%s failed: %s", qPrintable(program), err.constData());
    return {path, QString()};
}

// NIfTI ("nifti", "nifti-pair", "nifti2", "nifti-2d"), DICOM ("dicom": a
// folder of slices), TIFF ("tiff", "tiff-rgb", "tiff-page", "tiff-tiled",
// "tiff-ragged", "tiff-loop") or MRC ("mrc") through Debian's Python and its
// modules.
inline Written writeWithPython(const QDir& dir, const QString& format, const QString& name,
                               const Pattern& p)
{
    const QString path = dir.filePath(name);
    QStringList args = {QStringLiteral(QUENFAR_SOURCE_DIR "/tests/import/write_fixture.py"),
                        format,
                        p.type,
                        QString::number(p.x),
                        QString::number(p.y),
                        QString::number(p.z),
                        QString::number(p.spacing[0], 'g', 17),
                        QString::number(p.spacing[1], 'g', 17),
                        QString::number(p.spacing[2], 'g', 17),
                        QString::number(p.offset, 'g', 17),
                        QString::number(p.scale, 'g', 17),
                        path};
    if (p.timePoints > 1)
        args << QString::number(p.timePoints);
    // Debian's interpreter, which has the modules; another python3 on PATH
    // may not.
    return runWriter(QStringLiteral("/usr/bin/python3"), args, path);
}

// MINC 2 through rawtominc, from raw voxels of floats or doubles, which MINC
// keeps as they are (integers it stores scaled to a real range, slice by
// slice, which ITK reads back as floats, rounded). rawtominc takes the
// slowest dimension first: time, for a 4D file.
inline Written writeMinc(const QDir& dir, const QString& name, const Pattern& p)
{
    const bool isFloat = p.type == QLatin1String("float32");
    if (!isFloat && p.type != QLatin1String("float64"))
        qFatal("the MINC fixture takes float32 or float64");
    const QString raw = writeBytes(dir, name + QStringLiteral(".raw"), rawVoxels(p));
    const QString path = dir.filePath(name);
    QStringList args = {QStringLiteral("-2"), QStringLiteral("-clobber")};
    args << (isFloat ? QStringList{QStringLiteral("-float"), QStringLiteral("-ofloat")}
                     : QStringList{QStringLiteral("-double"), QStringLiteral("-odouble")});
    args << QStringLiteral("-xstep") << QString::number(p.spacing[0], 'g', 17)
         << QStringLiteral("-ystep") << QString::number(p.spacing[1], 'g', 17)
         << QStringLiteral("-zstep")
         << QString::number(p.spacing[2], 'g', 17)
         // MINC's world runs RAS: these axes run LPS, the order Quenfar
         // shows, so that the pattern is read back as written.
         << QStringLiteral("-xdircos") << QStringLiteral("-1") << QStringLiteral("0")
         << QStringLiteral("0") << QStringLiteral("-ydircos") << QStringLiteral("0")
         << QStringLiteral("-1") << QStringLiteral("0") << QStringLiteral("-input") << raw << path;
    if (p.timePoints > 1)
        args << QString::number(p.timePoints);
    args << QString::number(p.z) << QString::number(p.y) << QString::number(p.x);
    return runWriter(QStringLiteral("rawtominc"), args, path);
}

// Any of the above by the format's name: "nrrd", "nhdr", "mha", "mhd",
// "vtk", "minc", or a name write_fixture.py takes.
inline Written writeFixture(const QDir& dir, const QString& format, const QString& name,
                            const Pattern& p)
{
    if (format == QLatin1String("nrrd") || format == QLatin1String("nhdr"))
        return {writeNrrd(dir, name, p), QString()};
    if (format == QLatin1String("mha") || format == QLatin1String("mhd"))
        return {writeMetaImage(dir, name, p), QString()};
    if (format == QLatin1String("vtk"))
        return {writeVtk(dir, name, p), QString()};
    if (format == QLatin1String("minc"))
        return writeMinc(dir, name, p);
    return writeWithPython(dir, format, name, p);
}

// `bytes` deflated by zlib, as a gzip member or in zlib's own wrapping.
inline QByteArray deflated(const QByteArray& bytes, bool gzip)
{
    z_stream s{};
    if (deflateInit2(&s, Z_BEST_COMPRESSION, Z_DEFLATED, gzip ? 15 + 16 : 15, 8,
                     Z_DEFAULT_STRATEGY) != Z_OK)
        qFatal("deflateInit2 failed");
    QByteArray out(qsizetype(deflateBound(&s, uLong(bytes.size()))), '\0');
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
    s.avail_in = uInt(bytes.size());
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = uInt(out.size());
    if (deflate(&s, Z_FINISH) != Z_STREAM_END)
        qFatal("deflate failed");
    out.resize(qsizetype(s.total_out));
    deflateEnd(&s);
    return out;
}

// A NIfTI-1 header of a single file ("n+1"), of an image of unsigned bytes
// with the given extents, voxels from byte 352; the four bytes of no
// extension follow it.
inline QByteArray niftiHeader(const std::array<std::int16_t, 3>& extents)
{
    QByteArray h(352, '\0');
    auto* b = reinterpret_cast<unsigned char*>(h.data());
    qToLittleEndian<std::int32_t>(348, b);
    qToLittleEndian<std::int16_t>(3, b + 40); // dim[0]
    for (int d = 0; d < 3; ++d) {
        qToLittleEndian<std::int16_t>(extents[std::size_t(d)], b + 42 + 2 * d);
        qToLittleEndian<float>(1.0f, b + 80 + 4 * d); // pixdim[1..3]
    }
    qToLittleEndian<std::int16_t>(1, b + 48); // dim[4]
    qToLittleEndian<std::int16_t>(2, b + 70); // datatype: unsigned char
    qToLittleEndian<std::int16_t>(8, b + 72); // bitpix
    qToLittleEndian<float>(1.0f, b + 76);     // pixdim[0], qfac
    qToLittleEndian<float>(352.0f, b + 108);  // vox_offset
    std::memcpy(b + 344, "n+1\0", 4);
    return h;
}

// The 12-bit intensity a value maps to over the source range [low, high]:
// (value − low) · 4095 / (high − low), rounded half up, clamped.
inline std::uint16_t mapped(double value, double low, double high)
{
    const double scaled = (value - low) * (4095.0 / (high - low));
    return std::uint16_t(std::clamp(std::floor(scaled + 0.5), 0.0, 4095.0));
}

} // namespace importtest
