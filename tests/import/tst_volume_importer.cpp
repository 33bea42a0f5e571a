#include "ImportFixtures.h"
#include "Volume.h"
#include "VolumeImportError.h"
#include "VolumeImporter.h"
#include "VolumeMemoryError.h"
#include "VolumeSource.h"

#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

using importtest::Pattern;
Q_DECLARE_METATYPE(importtest::Pattern)

namespace {

Pattern pattern(const char* type, double offset, double scale, int timePoints = 1,
                std::array<double, 3> spacing = {1, 1, 1})
{
    Pattern p;
    p.type = QString::fromLatin1(type);
    p.offset = offset;
    p.scale = scale;
    p.timePoints = timePoints;
    p.spacing = spacing;
    return p;
}

} // namespace

class TestVolumeImporter : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void readsFormats_data();
    void readsFormats();
    void dicomFileBringsItsSeries();
    void windowMapsAChosenRange();
    void refusesWhatIsNoVolume_data();
    void refusesWhatIsNoVolume();
    void memoryIsBoundedBeforeReading();
    void headersThatCrashedTheirReaders_data();
    void headersThatCrashedTheirReaders();
    void metaImageHeaderAsItkWritesIt();
    void dataThatIsNoRegularFileIsRefused_data();
    void dataThatIsNoRegularFileIsRefused();
    void claimsPaths_data();
    void claimsPaths();

private:
    // A fixture in a folder of its own (a DICOM series is a folder); skips
    // the test when its writer is missing.
    QString write(const QString& format, const QString& name, const Pattern& p);

    QTemporaryDir dir_;
    int fixtures_ = 0;
};

void TestVolumeImporter::initTestCase()
{
    QVERIFY(dir_.isValid());
}

QString TestVolumeImporter::write(const QString& format, const QString& name, const Pattern& p)
{
    QDir dir(dir_.path());
    const QString sub = QString::number(++fixtures_);
    if (!dir.mkdir(sub))
        qFatal("cannot make a fixture folder");
    const importtest::Written written =
        importtest::writeFixture(QDir(dir.filePath(sub)), format, name, p);
    return written.missing.isEmpty() ? written.path
                                     : QString(QStringLiteral("SKIP:") + written.missing);
}

void TestVolumeImporter::readsFormats_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("name");
    QTest::addColumn<Pattern>("pattern");
    QTest::addColumn<QList<double>>("spacing"); // expected
    QTest::addColumn<QString>("sourceType");
    QTest::addColumn<bool>("asStored");
    QTest::addColumn<QString>("reader");

    const std::array<double, 3> s{0.5, 0.25, 2};
    const QList<double> sl{0.5, 0.25, 2};
    const QList<double> one{1, 1, 1};
    auto row = [](const char* title, const char* format, const char* name, const Pattern& p,
                  const QList<double>& spacing, const char* type, bool asStored,
                  const char* reader) {
        QTest::newRow(title) << QString::fromLatin1(format) << QString::fromLatin1(name) << p
                             << spacing << QString::fromLatin1(type) << asStored
                             << QString::fromLatin1(reader);
    };
    // Written here: NRRD, MetaImage, VTK.
    row("NRRD int16 below zero", "nrrd", "a.nrrd", pattern("int16", -1024, 3, 1, s), sl, "int16",
        false, "NrrdImageIO");
    row("NRRD detached uint16 within 0..4095", "nhdr", "b.nhdr", pattern("uint16", 100, 7, 1, s),
        sl, "uint16", true, "NrrdImageIO");
    row("NRRD uint16 beyond 4095", "nrrd", "b2.nrrd", pattern("uint16", 4000, 1), one, "uint16",
        false, "NrrdImageIO");
    row("NRRD float64", "nrrd", "c.nrrd", pattern("float64", -0.5, 0.125, 1, s), sl, "float64",
        false, "NrrdImageIO");
    row("NRRD int32 wide", "nrrd", "d.nrrd", pattern("int32", -100000, 1000), one, "int32", false,
        "NrrdImageIO");
    row("NRRD uint64", "nrrd", "e.nrrd", pattern("uint64", 0, 1e12), one, "uint64", false,
        "NrrdImageIO");
    row("NRRD 4D int16, time point 0", "nrrd", "f.nrrd", pattern("int16", 0, 1, 3, s), sl, "int16",
        true, "NrrdImageIO");
    row("MetaImage int16", "mha", "g.mha", pattern("int16", -1024, 2, 1, s), sl, "int16", false,
        "MetaImageIO");
    row("MetaImage detached uint8", "mhd", "h.mhd", pattern("uint8", 10, 1), one, "uint8", true,
        "MetaImageIO");
    row("MetaImage int8", "mha", "i.mha", pattern("int8", -117, 1), one, "int8", false,
        "MetaImageIO");
    row("MetaImage 4D float32, time point 0", "mha", "j.mha", pattern("float32", 0.1, 0.01, 2, s),
        sl, "float32", false, "MetaImageIO");
    row("VTK int16 (big-endian)", "vtk", "k.vtk", pattern("int16", -1024, 1, 1, s), sl, "int16",
        false, "VTKImageIO");
    row("VTK float32", "vtk", "l.vtk", pattern("float32", 0, 0.25), one, "float32", false,
        "VTKImageIO");
    // Debian's Python writers.
    const std::array<double, 3> n{0.5, 0.75, 2};
    const QList<double> nl{0.5, 0.75, 2};
    row("NIfTI-1 int16", "nifti", "m.nii", pattern("int16", -1024, 3, 1, n), nl, "int16", false,
        "NiftiImageIO");
    row("NIfTI-1 gzip uint8", "nifti", "n.nii.gz", pattern("uint8", 0, 1, 1, n), nl, "uint8", true,
        "NiftiImageIO");
    row("NIfTI-1 4D float32, time point 0", "nifti", "o.nii", pattern("float32", 0, 0.25, 3, n), nl,
        "float32", false, "NiftiImageIO");
    row("NIfTI-1 float64", "nifti", "p.nii.gz", pattern("float64", -1, 0.001, 1, n), nl, "float64",
        false, "NiftiImageIO");
    row("NIfTI-1 int32", "nifti", "q.nii", pattern("int32", -5000000, 1000), one, "int32", false,
        "NiftiImageIO");
    row("NIfTI-1 pair uint16 (.hdr/.img)", "nifti-pair", "r.img", pattern("uint16", 5, 1, 1, n), nl,
        "uint16", true, "NiftiImageIO");
    const std::array<double, 3> d{0.5, 0.6, 2.5};
    const QList<double> dl{0.5, 0.6, 2.5};
    row("DICOM series, slope 2, intercept -1024", "dicom", "series",
        pattern("uint16", -1024, 2, 1, d), dl, "int32", false, "GDCMImageIO");
    row("DICOM series, slope 0.5, intercept -10.25", "dicom", "series",
        pattern("uint16", -10.25, 0.5, 1, d), dl, "float64", false, "GDCMImageIO");
    row("TIFF stack uint16", "tiff", "s.tif", pattern("uint16", 0, 1, 1, s), {0.5, 0.25, 1},
        "uint16", true, "TIFFImageIO");
    row("TIFF stack uint8", "tiff", "t.tiff", pattern("uint8", 20, 1), one, "uint8", true,
        "TIFFImageIO");
    row("TIFF stack float32", "tiff", "u.tif", pattern("float32", -1, 0.5), one, "float32", false,
        "TIFFImageIO");
    const std::array<double, 3> m{1.5, 2, 2.5};
    const QList<double> ml{1.5, 2, 2.5};
    row("MRC float32", "mrc", "v.mrc", pattern("float32", 0, 0.5, 1, m), ml, "float32", false,
        "MRCImageIO");
    row("MRC int16 (.map)", "mrc", "w.map", pattern("int16", -1024, 2, 1, m), ml, "int16", false,
        "MRCImageIO");
    // minc-tools' rawtominc.
    row("MINC float32", "minc", "x.mnc", pattern("float32", -1024, 1, 1, s), sl, "float32", false,
        "MINCImageIO");
    row("MINC float64", "minc", "y.mnc", pattern("float64", -1024, 0.5, 1, s), sl, "float64", false,
        "MINCImageIO");
}

void TestVolumeImporter::readsFormats()
{
    QFETCH(QString, format);
    QFETCH(QString, name);
    QFETCH(Pattern, pattern);
    QFETCH(QList<double>, spacing);
    QFETCH(QString, sourceType);
    QFETCH(bool, asStored);
    QFETCH(QString, reader);
    const QString path = write(format, name, pattern);
    if (path.startsWith(QLatin1String("SKIP:")))
        QSKIP(qPrintable(path.mid(5)));

    const ImportedVolume imported = VolumeImporter::read(path);
    QCOMPARE(imported.x(), pattern.x);
    QCOMPARE(imported.y(), pattern.y);
    QCOMPARE(imported.z(), pattern.z);
    for (int d = 0; d < 3; ++d)
        QCOMPARE(imported.spacing()[std::size_t(d)], float(spacing[d]));
    QCOMPARE(imported.sourceType(), sourceType);
    QCOMPARE(imported.source().reader, reader);
    QCOMPARE(imported.source().timePoints, pattern.timePoints);
    QVERIFY(imported.source().description.contains(QStringLiteral("orientation not applied")));
    if (pattern.timePoints > 1)
        QVERIFY(imported.source().description.contains(
            QStringLiteral("time point 0 of %1").arg(pattern.timePoints)));

    // The range of the first time point, which is all that is read.
    double low = pattern.value(0, 0, 0);
    double high = low;
    for (int k = 0; k < pattern.z; ++k)
        for (int j = 0; j < pattern.y; ++j)
            for (int i = 0; i < pattern.x; ++i) {
                low = std::min(low, pattern.value(i, j, k));
                high = std::max(high, pattern.value(i, j, k));
            }
    const IntensityMapping& mapping = imported.mapping();
    QCOMPARE(mapping.kind(),
             asStored ? IntensityMapping::Kind::AsStored : IntensityMapping::Kind::DataRange);
    QCOMPARE(mapping.low(), asStored ? 0.0 : low);
    QCOMPARE(mapping.high(), asStored ? 4095.0 : high);
    // Data kept as stored keeps the range 0…4095; its text names its own.
    if (asStored)
        QCOMPARE(mapping.text(),
                 QStringLiteral("%1 %2…%3 → %2…%3 (as stored)").arg(sourceType).arg(low).arg(high));

    // The viewer's volume, validated as a .dat block is, voxel by voxel.
    const Volume volume = imported.volume();
    QCOMPARE(volume.x(), pattern.x);
    for (int k = 0; k < pattern.z; ++k)
        for (int j = 0; j < pattern.y; ++j)
            for (int i = 0; i < pattern.x; ++i) {
                const double v = pattern.value(i, j, k);
                const std::uint16_t expected =
                    asStored ? std::uint16_t(v) : importtest::mapped(v, low, high);
                if (volume.value(i, j, k) != expected)
                    QFAIL(qPrintable(QStringLiteral("voxel (%1, %2, %3): %4, expected %5")
                                         .arg(i)
                                         .arg(j)
                                         .arg(k)
                                         .arg(volume.value(i, j, k))
                                         .arg(expected)));
            }
    // Both ends of the range are reached.
    if (!asStored) {
        QCOMPARE(volume.value(0, 0, 0), pattern.scale > 0 ? 0 : 4095);
        QCOMPARE(volume.value(pattern.x - 1, pattern.y - 1, pattern.z - 1),
                 pattern.scale > 0 ? 4095 : 0);
    }
}

void TestVolumeImporter::dicomFileBringsItsSeries()
{
    const Pattern p = pattern("uint16", -1024, 2, 1, {0.5, 0.6, 2.5});
    const QString folder = write(QStringLiteral("dicom"), QStringLiteral("series"), p);
    if (folder.startsWith(QLatin1String("SKIP:")))
        QSKIP(qPrintable(folder.mid(5)));
    const QStringList slices = QDir(folder).entryList({QStringLiteral("*.dcm")}, QDir::Files);
    QCOMPARE(slices.size(), 3);
    const ImportedVolume ofFolder = VolumeImporter::read(folder);
    // Any slice of the three, whatever its place in the volume, gives the
    // whole series in position order.
    for (const QString& slice : slices) {
        const ImportedVolume ofFile = VolumeImporter::read(QDir(folder).filePath(slice));
        QCOMPARE(ofFile.z(), 3);
        QCOMPARE(ofFile.block(), ofFolder.block());
        QVERIFY(ofFile.source().description.contains(QStringLiteral("a DICOM series of 3 files")));
    }
    QVERIFY(ofFolder.source().description.contains(
        QStringLiteral("stored as uint16, rescaled by slope 2 and intercept −1024")));
}

void TestVolumeImporter::windowMapsAChosenRange()
{
    const Pattern p = pattern("int16", -1024, 1);
    const QString path = write(QStringLiteral("nrrd"), QStringLiteral("w.nrrd"), p);
    ImportOptions options;
    options.window = std::pair{-1000.0, -900.0};
    const ImportedVolume imported = VolumeImporter::read(path, options);
    QCOMPARE(imported.mapping().kind(), IntensityMapping::Kind::Window);
    QCOMPARE(imported.mapping().text(), QStringLiteral("int16 −1000…−900 → 0…4095 (window)"));
    const Volume volume = imported.volume();
    // −1024 + 4 + 10·2 = −1000 is the window's bottom; −1024 + 4 + 10·2 +
    // 100 = −900 its top; below and above are clamped.
    QCOMPARE(volume.value(0, 0, 0), 0);
    QCOMPARE(volume.value(4, 2, 0), 0);
    QCOMPARE(volume.value(4, 2, 1), 4095);
    QCOMPARE(volume.value(4, 3, 2), 4095);
    QCOMPARE(volume.value(4, 3, 0), importtest::mapped(-990, -1000, -900));
    QCOMPARE(volume.value(0, 0, 1), importtest::mapped(-924, -1000, -900));

    // The range a document keeps is usually the file's own: given as the
    // window, it is that mapping, and says so.
    const ImportedVolume own = VolumeImporter::read(path);
    QCOMPARE(own.mapping().kind(), IntensityMapping::Kind::DataRange);
    options.window = std::pair{own.mapping().low(), own.mapping().high()};
    const ImportedVolume kept = VolumeImporter::read(path, options);
    QCOMPARE(kept.mapping().kind(), IntensityMapping::Kind::DataRange);
    QCOMPARE(kept.intensities().text, own.mapping().text());
    QCOMPARE(kept.block(), own.block());
}

void TestVolumeImporter::refusesWhatIsNoVolume_data()
{
    QTest::addColumn<QString>("format"); // a writer, or "bytes" for `content`
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("cut"); // bytes taken off the written file's end
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<bool>("exact"); // the detail is ours, whole; else a part of ITK's

    const QByteArray unreadable = VolumeImportError::kUnreadable;
    const QByteArray unsupported = VolumeImportError::kUnsupported;
    const Pattern p = pattern("int16", 0, 1);
    const QByteArray voxels = importtest::rawVoxels(p);
    const QByteArray nrrd = "NRRD0004\ntype: short\ndimension: 3\nsizes: 5 4 3\nencoding: "
                            "raw\nendian: little\n\n";
    const QByteArray meta = "ObjectType = Image\nNDims = 3\nDimSize = 5 4 3\nElementType = "
                            "MET_SHORT\nElementDataFile = LOCAL\n";
    auto bytes = [](const char* title, const char* name, const QByteArray& content,
                    const QByteArray& message, const QString& detail, bool exact) {
        QTest::newRow(title) << QStringLiteral("bytes") << QString::fromLatin1(name) << content << 0
                             << message << detail << exact;
    };
    auto written = [](const char* title, const char* format, const char* name, int cut,
                      const QByteArray& message, const QString& detail, bool exact) {
        QTest::newRow(title) << QString::fromLatin1(format) << QString::fromLatin1(name)
                             << QByteArray() << cut << message << detail << exact;
    };

    bytes("NRRD cut short", "cut.nrrd", nrrd + voxels.left(voxels.size() - 10), unreadable,
          QStringLiteral("fread got only 55 2-sized things, not 60"), false);
    bytes("MetaImage cut short", "cut.mha", meta + voxels.left(voxels.size() - 10), unreadable,
          QStringLiteral("MetaImage: M_ReadElementsData: data not read completely"), true);
    written("NIfTI cut short", "nifti", "cut.nii", 20, unreadable,
            QStringLiteral("the header announces 120 bytes of voxels from byte 352, so 472 bytes "
                           "are expected; the file has 452"),
            true);
    written("NIfTI gzip cut short", "nifti", "cut.nii.gz", 30, unreadable,
            QStringLiteral("the file has"), false);
    written("MRC cut short", "mrc", "cut.mrc", 10, unreadable,
            QStringLiteral("the header announces 120 bytes of voxels from byte 1024, so 1144 "
                           "bytes are expected; the file has 1134"),
            true);
    written("VTK cut short", "vtk", "cut.vtk", 10, unreadable,
            QStringLiteral("the header announces 120 bytes of voxels from byte 170, so 290 bytes "
                           "are expected; the file has 280"),
            true);
    written("DICOM slice cut short", "dicom", "cut", 10, unreadable,
            QStringLiteral("Incomplete Pixel Data found"), false);
    // The last page's directory is lost: ITK would read a shorter stack.
    written("TIFF cut in a page directory", "tiff", "cut.tif", 100, unreadable,
            QStringLiteral("TIFFFetchDirectory: Can not read TIFF directory"), true);
    written("MINC cut short", "minc", "cut.mnc", 100, unreadable, QStringLiteral("Could not open"),
            false);
    bytes("NRRD of an unknown type", "type.nrrd",
          "NRRD0004\ntype: bogus\ndimension: 3\nsizes: 5 4 3\nencoding: raw\n\n" + voxels,
          unreadable, QStringLiteral("couldn't parse type \"bogus\""), false);
    bytes("no NIfTI header", "text.nii", QByteArray(400, 'x'), unreadable,
          QStringLiteral("not a NIfTI-1 or Analyze file"), true);
    bytes("MRC without a header", "text.mrc", QByteArray(100, 'x'), unreadable,
          QStringLiteral("Header Read failed"), false);
    written("NIfTI-2", "nifti2", "two.nii", 0, unreadable,
            QStringLiteral("a NIfTI-2 file; ITK 5.2 reads NIfTI-1 only"), true);
    written("RGB TIFF stack", "tiff-rgb", "rgb.tif", 0, unsupported, QStringLiteral("an RGB image"),
            true);
    bytes("MetaImage of three channels", "vector.mha",
          "ObjectType = Image\nNDims = 3\nDimSize = 5 4 3\nElementNumberOfChannels = "
          "3\nElementType = MET_UCHAR\nElementDataFile = LOCAL\n" +
              QByteArray(180, '\1'),
          unsupported, QStringLiteral("a vector image of 3 components per pixel"), true);
    bytes("NRRD 2D", "flat.nrrd",
          "NRRD0004\ntype: uchar\ndimension: 2\nsizes: 5 4\nencoding: raw\n\n" + QByteArray(20, 0),
          unsupported, QStringLiteral("a 2D image of 5 × 4"), true);
    bytes("NRRD of one slice", "slice.nrrd",
          "NRRD0004\ntype: uchar\ndimension: 3\nsizes: 5 4 1\nencoding: raw\n\n" +
              QByteArray(20, 0),
          unsupported, QStringLiteral("a 2D image of 5 × 4"), true);
    written("NIfTI 2D", "nifti-2d", "flat.nii", 0, unsupported,
            QStringLiteral("a 2D image of 5 × 4"), true);
    written("TIFF of one page", "tiff-page", "page.tif", 0, unsupported,
            QStringLiteral("a 2D image of 5 × 4"), true);
    bytes("NRRD side above 65535 (header only)", "long.nhdr",
          "NRRD0004\ntype: short\ndimension: 3\nsizes: 70000 4 3\nencoding: raw\nendian: "
          "little\ndata file: long.raw\n",
          unsupported,
          QStringLiteral("an image of 70000 × 4 × 3, longer than 65535 voxels on a side"), true);
    bytes("MetaImage time axis above 65535 (header only)", "long.mhd",
          "ObjectType = Image\nNDims = 4\nDimSize = 5 4 3 70000\nElementType = "
          "MET_SHORT\nElementDataFile = long.raw\n",
          unsupported,
          QStringLiteral("an image of 5 × 4 × 3 × 70000, longer than 65535 voxels on a side"),
          true);
    bytes("NRRD 5D", "five.nrrd",
          "NRRD0004\ntype: uchar\ndimension: 5\nsizes: 5 4 3 2 2\nencoding: raw\n\n" +
              QByteArray(240, 0),
          unsupported, QStringLiteral("a 5D image of 5 × 4 × 3 × 2 × 2"), true);
    bytes("missing file", "missing.nii", QByteArray(), unreadable, QStringLiteral("no such file"),
          true);
}

void TestVolumeImporter::refusesWhatIsNoVolume()
{
    QFETCH(QString, format);
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(int, cut);
    QFETCH(QByteArray, message);
    QFETCH(QString, detail);
    QFETCH(bool, exact);
    QString path;
    if (format == QLatin1String("bytes")) {
        QDir dir(dir_.path());
        path = content.isNull() ? dir.filePath(name) : importtest::writeBytes(dir, name, content);
        // The data file a header-only fixture names: there, but empty.
        importtest::writeBytes(dir, QStringLiteral("long.raw"), QByteArray());
    } else {
        Pattern p = pattern("int16", 0, 1);
        if (format.startsWith(QLatin1String("tiff")) || format == QLatin1String("dicom"))
            p.type = QStringLiteral("uint16");
        if (format == QLatin1String("minc"))
            p.type = QStringLiteral("float32");
        path = write(format, name, p);
        if (path.startsWith(QLatin1String("SKIP:")))
            QSKIP(qPrintable(path.mid(5)));
        if (cut > 0) {
            // A DICOM series is cut in its first file.
            const QFileInfo info(path);
            QFile f(info.isDir() ? QDir(path).filePath(QDir(path).entryList(QDir::Files).first())
                                 : path);
            QVERIFY(f.resize(f.size() - cut));
        }
    }
    try {
        VolumeImporter::read(path);
        QFAIL("a file that is no volume was read");
    } catch (const VolumeImportError& e) {
        QCOMPARE(QByteArray(e.what()), message);
        if (exact)
            QCOMPARE(e.detail(), detail);
        else
            QVERIFY2(e.detail().contains(detail), qPrintable(e.detail()));
    }
}

void TestVolumeImporter::memoryIsBoundedBeforeReading()
{
    // A header that announces 60000³ voxels of a data file that does not
    // exist: refused from the header, before any reading or allocating.
    const QString huge = importtest::writeBytes(
        QDir(dir_.path()), QStringLiteral("huge.nhdr"),
        "NRRD0004\ntype: short\ndimension: 3\nsizes: 60000 60000 60000\nencoding: "
        "raw\nendian: little\ndata file: none.raw\n");
    importtest::writeBytes(QDir(dir_.path()), QStringLiteral("none.raw"), QByteArray());
    try {
        VolumeImporter::read(huge);
        QFAIL("a volume of 60000³ was read");
    } catch (const VolumeMemoryError& e) {
        QCOMPARE(
            QByteArray(e.what()),
            QByteArray("not enough memory to load a volume of 60000 × 60000 × 60000 (393 TiB)"));
    }

    // The bound of a small file: 60 int16 voxels read (120 bytes) beside
    // the 60 16-bit ones made from them (120 bytes). A 4D file through a
    // reader that reads it whole holds every time point too.
    for (const auto& [timePoints, bytes] : {std::pair(1, 240), std::pair(3, 600)}) {
        const QString path = write(QStringLiteral("nrrd"), QStringLiteral("bound.nrrd"),
                                   pattern("int16", 0, 1, timePoints));
        ImportOptions options;
        options.memoryLimit = std::uint64_t(bytes);
        QCOMPARE(VolumeImporter::read(path, options).z(), 3);
        options.memoryLimit = std::uint64_t(bytes - 1);
        QVERIFY_THROWS_EXCEPTION(VolumeMemoryError, VolumeImporter::read(path, options));
    }
}

void TestVolumeImporter::headersThatCrashedTheirReaders_data()
{
    // Inputs the importer's fuzzer found (fuzz/README.md), each of which
    // ended the process inside ITK 5.2 before HeaderCheck: refused now.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("detail");
    const QString meta = QStringLiteral("a MetaImage header Quenfar does not take: ");
    QTest::newRow("NIfTI NaN in the sform's offset: vnl_svd aborted")
        << "nifti-nan-in-sform-offset.nii"
        << "a NIfTI header whose orientation cannot be used: its sform holds nan";
    QTest::newRow("MetaImage binary before its header: MetaIO overran a buffer")
        << "metaimage-binary-before-header-overruns-metaio.mha"
        << meta + QStringLiteral("a control character in a line");
    QTest::newRow("MetaImage garbled keys: MetaIO divided by zero")
        << "metaimage-garbled-keys-divide-by-zero.mha"
        << meta + QStringLiteral("a line that is not “Key = Value”");
    QTest::newRow("MetaImage repeated keys: MetaIO overran a buffer")
        << "metaimage-repeated-keys-overrun-metaio.mha"
        << meta + QStringLiteral("a line that is not “Key = Value”");
    QTest::newRow("MetaImage long line: MetaIO overran a buffer")
        << "metaimage-long-line-overruns-metaio.mha"
        << meta + QStringLiteral("a line longer than 250 characters");
    QTest::newRow("MetaImage: MetaIO allocated without bound")
        << "metaimage-unbounded-allocation.mha"
        << meta + QStringLiteral("a line that is not “Key = Value”");
    QTest::newRow("MetaImage negative NDims: MetaIO did not return")
        << "metaimage-negative-ndims-hangs.mha"
        << meta + QStringLiteral("NDims = -3, not a positive integer");
}

void TestVolumeImporter::headersThatCrashedTheirReaders()
{
    QFETCH(QString, file);
    QFETCH(QString, detail);
    const QString path = QStringLiteral(QUENFAR_SOURCE_DIR "/tests/import/data/refused/") + file;
    QVERIFY(QFile::exists(path));
    try {
        VolumeImporter::read(path);
        QFAIL("a header that crashed its reader was read");
    } catch (const VolumeImportError& e) {
        QCOMPARE(QByteArray(e.what()), QByteArray(VolumeImportError::kUnreadable));
        QCOMPARE(e.detail(), detail);
    }
}

void TestVolumeImporter::dataThatIsNoRegularFileIsRefused_data()
{
    QTest::addColumn<QString>("header");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("data");
    QTest::newRow("NRRD, detached") << "fifo.nhdr"
                                    << QByteArray("NRRD0004\ntype: uint16\ndimension: 3\n"
                                                  "sizes: 2 2 2\nencoding: raw\n"
                                                  "endian: little\ndata file: fifo.raw\n\n")
                                    << "fifo.raw";
    QTest::newRow("MetaImage, detached")
        << "fifo.mhd"
        << QByteArray("ObjectType = Image\nNDims = 3\nDimSize = 2 2 2\n"
                      "ElementType = MET_USHORT\nElementDataFile = fifo.raw\n")
        << "fifo.raw";
    QTest::newRow("Analyze pair") << "pair.hdr" << QByteArray(348, '\0') << "pair.img";
}

void TestVolumeImporter::dataThatIsNoRegularFileIsRefused()
{
    QFETCH(QString, header);
    QFETCH(QByteArray, text);
    QFETCH(QString, data);
    // A FIFO with no writer: a reader that opened it would wait for ever.
    QTemporaryDir dir;
    QFile file(dir.filePath(header));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();
    QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath(data)).constData(), 0600), 0);
    try {
        VolumeImporter::read(file.fileName());
        QFAIL("read");
    } catch (const VolumeImportError& e) {
        QVERIFY2(e.detail().contains(QStringLiteral("“%1” is not a regular file").arg(data)),
                 qPrintable(e.detail()));
    }
}

void TestVolumeImporter::metaImageHeaderAsItkWritesIt()
{
    // HeaderCheck takes the keys MetaIO itself writes, in its order.
    const Pattern p = pattern("int16", -1024, 1, 1, {0.5, 0.25, 2});
    const QByteArray header = "ObjectType = Image\nNDims = 3\nBinaryData = True\n"
                              "BinaryDataByteOrderMSB = False\nCompressedData = False\n"
                              "TransformMatrix = 1 0 0 0 1 0 0 0 1\nOffset = 0 0 0\n"
                              "CenterOfRotation = 0 0 0\nAnatomicalOrientation = RAI\n"
                              "ElementSpacing = 0.5 0.25 2\nDimSize = 5 4 3\n"
                              "ElementType = MET_SHORT\nElementDataFile = LOCAL\n";
    const QString path = importtest::writeBytes(QDir(dir_.path()), QStringLiteral("itk.mha"),
                                                header + importtest::rawVoxels(p));
    const ImportedVolume imported = VolumeImporter::read(path);
    QCOMPARE(imported.z(), 3);
    QCOMPARE(imported.spacing()[0], 0.5f);
    QCOMPARE(imported.mapping().low(), -1024.0);
}

void TestVolumeImporter::claimsPaths_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content"); // null: a folder
    QTest::addColumn<bool>("claimed");
    const QByteArray dicom = QByteArray(128, '\0') + "DICM" + QByteArray(16, '\0');
    QTest::newRow(".dat") << "a.dat" << QByteArray("x") << false;
    QTest::newRow(".dat.bz2") << "a.dat.bz2" << QByteArray("x") << false;
    QTest::newRow(".bz2") << "a.bz2" << QByteArray("x") << false;
    QTest::newRow("no extension") << "volume" << QByteArray("x") << false;
    QTest::newRow(".raw") << "volume.raw" << QByteArray("x") << false;
    QTest::newRow("DICOM mark at 128, no extension") << "IM0001" << dicom << true;
    QTest::newRow("a folder") << "series" << QByteArray() << true;
    for (const char* name :
         {"a.nrrd", "a.nhdr", "a.nii", "A.NII.GZ", "a.hdr", "a.img", "a.mha", "a.MHD", "a.dcm",
          "a.tif", "a.tiff", "a.mrc", "a.map", "a.vtk", "a.mnc"})
        QTest::newRow(name) << QString::fromLatin1(name) << QByteArray("x") << true;
}

void TestVolumeImporter::claimsPaths()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(bool, claimed);
    QDir dir(dir_.path());
    const QString path = dir.filePath(name);
    if (content.isNull())
        QVERIFY(dir.mkpath(name));
    else
        importtest::writeBytes(dir, name, content);
    QCOMPARE(VolumeImporter::claims(path), claimed);
}

QTEST_GUILESS_MAIN(TestVolumeImporter)
#include "tst_volume_importer.moc"
