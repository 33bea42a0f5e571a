/*
 * Reads volume files of many formats through the importer and checks the voxels, spacing,
 * orientation and descriptive texts it gives, or the message and reason with which it refuses.
 * Most tests pair a table slot with a slot run once per row, which writes a fixture from a Pattern
 * or from raw bytes, reads it, and compares the result with the pattern's own formula. Formats and
 * orderly refusals are read in this process through VolumeImporter; headers that crashed or hung a
 * library, damaged compressed data and FIFOs go through refusalInReader, where short limits end
 * the separate reader process. The fixtures share one temporary folder, which initTestCase must
 * find valid first, and a running number keeps the written ones apart. A fixture whose writer is
 * missing comes back as a path beginning with “SKIP:”, which the calling test has to turn into a
 * skip before it reads.
 */
#include "ImportFixtures.h"
#include "ReaderProcess.h"
#include "Volume.h"
#include "VolumeImportError.h"
#include "VolumeImporter.h"
#include "VolumeMemoryError.h"
#include "VolumeSource.h"

#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

using importtest::Pattern;
// Makes Pattern known to Qt's meta-type system, so that addColumn and QFETCH can carry one through
// a table row. The macro specialises a template and so has to stand in the global namespace,
// before the anonymous one below.
Q_DECLARE_METATYPE(importtest::Pattern)

namespace {

// Voxel (i, j, k) holds offset + scale × (i + 10 j + 100 k), so a swapped axis or a shifted index
// changes the value. The size stays at the default of 5 × 4 × 3, on which byte counts such as 60 ×
// 2 = 120 throughout these tests depend. The values then run from offset to offset + 234 × scale,
// which has to fit the type: int8 from −117 with scale 1 ends at 117.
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

// Takes its pattern by value and returns the changed copy, so it can wrap a call of pattern()
// inside a table row. Sides above 10 repeat some values, since i = 10 equals j = 1, but
// neighbouring voxels still differ.
Pattern sized(Pattern p, int x, int y, int z)
{
    p.x = x;
    p.y = y;
    p.z = z;
    return p;
}

// Short limits for the reader process: a file that hangs its reader again
// fails its row in seconds, one that makes it allocate what its header
// announces fails it for memory.
const ReaderProcess::Limits kShortLimits{std::uint64_t(256) << 20, 10};

// What the reader process said of `path` (its message and detail), so that
// a file that crashes or hangs ITK again stops only the reader: "read" for a
// volume it read.
std::pair<QByteArray, QString> refusalInReader(const QString& path)
{
    // Expected refusals become plain values here, because callers compare the message and the
    // detail separately. An exception of any other type passes through to the test.
    try {
        ReaderProcess::read(path, {}, {}, kShortLimits);
    } catch (const VolumeFormatError& e) {
        return {QByteArray(e.what()), e.detail()};
    } catch (const VolumeMemoryError& e) {
        // A memory refusal has no detail to give. Its message is not kUnreadable either, so a row
        // that expects a refusal from the header fails if the reader ran into its 256 MiB first.
        return {QByteArray(e.what()), QString()};
    }
    // A file that was read must not look like a refusal: “read” matches no error message, and the
    // empty detail contains none of the phrases the callers look for.
    return {QByteArrayLiteral("read"), QString()};
}

} // namespace

// Qt Test calls initTestCase first and then the slots in the order of their declaration. A slot
// named with _data runs just before its namesake and fills the table whose rows that one fetches,
// so the two names have to stay in step.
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
    void refusesDamagedCompressedData_data();
    void refusesDamagedCompressedData();
    void metaImageHeaderAsItkWritesIt();
    void nrrdTextOfAnyLength();
    void dataThatIsNoRegularFileIsRefused_data();
    void dataThatIsNoRegularFileIsRefused();
    void claimsPaths_data();
    void claimsPaths();

private:
    // A fixture in a folder of its own (a DICOM series is a folder); skips
    // the test when its writer is missing.
    QString write(const QString& format, const QString& name, const Pattern& p);

    // Lives as long as the test object and is removed with its contents at the end. Files written
    // straight into it by different tests and rows stay side by side, so their names must not make
    // one the partner of another by accident.
    QTemporaryDir dir_;
    // Counted up before each use and never reset, so a folder or file named after it is new even
    // when several rows ask for the same fixture name.
    int fixtures_ = 0;
};

// A failure here makes Qt Test leave out the remaining tests, which would otherwise each fail for
// want of a folder to write into.
void TestVolumeImporter::initTestCase()
{
    QVERIFY(dir_.isValid());
}

// Returns the path to read, or “SKIP:” followed by the name of what is missing. QSKIP works by
// returning from the function it stands in, so it cannot be used in this helper, which returns a
// string; the caller checks for the prefix and skips with path.mid(5), the text after its five
// characters.
QString TestVolumeImporter::write(const QString& format, const QString& name, const Pattern& p)
{
    QDir dir(dir_.path());
    const QString sub = QString::number(++fixtures_);
    // mkdir also fails for a folder that already exists, so this guards the uniqueness of the
    // number as well as the disk. There is no test result to return from here, hence the abort.
    if (!dir.mkdir(sub))
        qFatal("cannot make a fixture folder");
    // The folder of its own matters for DICOM, where a file is read together with the others
    // beside it: two series in one folder could be taken for one, and both series rows use the
    // same name.
    const importtest::Written written =
        importtest::writeFixture(QDir(dir.filePath(sub)), format, name, p);
    return written.missing.isEmpty() ? written.path
                                     : QString(QStringLiteral("SKIP:") + written.missing);
}

namespace {

// Whether every voxel of `volume` is `expected` of the pattern's value
// there; the first that is not fails the test with its place.
template <class Expected>
bool voxelsAre(const Volume& volume, const Pattern& pattern, Expected expected)
{
    // A bool goes back to the caller's QVERIFY, since a failed QCOMPARE in here would return from
    // this helper alone and let the test run on. Stopping at the first wrong voxel keeps the log
    // to one line.
    for (int k = 0; k < pattern.z; ++k)
        for (int j = 0; j < pattern.y; ++j)
            for (int i = 0; i < pattern.x; ++i) {
                // The expectation is computed from the pattern's double value and not from
                // anything the importer returned, so an error in reading and one in mapping both
                // show.
                const std::uint16_t want = expected(pattern.value(i, j, k));
                if (volume.value(i, j, k) != want) {
                    qWarning("voxel (%d, %d, %d): %d, expected %d", i, j, k,
                             int(volume.value(i, j, k)), int(want));
                    return false;
                }
            }
    return true;
}

} // namespace

// Each row names a writer, the pattern it stores and what the importer must report about it. The
// expected spacing is a column of its own because some formats do not keep all that the pattern
// asks for.
void TestVolumeImporter::readsFormats_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("name");
    QTest::addColumn<Pattern>("pattern");
    QTest::addColumn<QList<double>>("spacing"); // expected
    QTest::addColumn<QString>("sourceType");
    // Integer data within 0…4095: the window 0…4095 of an older document
    // keeps it as stored.
    QTest::addColumn<bool>("storable");
    QTest::addColumn<QString>("reader");

    const std::array<double, 3> s{0.5, 0.25, 2};
    const QList<double> sl{0.5, 0.25, 2};
    const QList<double> one{1, 1, 1};
    // Streams its values in the order in which the columns were added; Qt Test matches them by
    // position and type, so a new column needs its value at the same place here.
    auto row = [](const char* title, const char* format, const char* name, const Pattern& p,
                  const QList<double>& spacing, const char* type, bool storable,
                  const char* reader) {
        QTest::newRow(title) << QString::fromLatin1(format) << QString::fromLatin1(name) << p
                             << spacing << QString::fromLatin1(type) << storable
                             << QString::fromLatin1(reader);
    };
    // Written here: NRRD, MetaImage, VTK.
    row("NRRD int16 below zero", "nrrd", "a.nrrd", pattern("int16", -1024, 3, 1, s), sl, "int16",
        false, "NrrdImageIO");
    // Runs from 100 to 100 + 7 × 234 = 1738, inside 0…4095, so the row also takes the second
    // reading with the stored window.
    row("NRRD detached uint16 within 0..4095", "nhdr", "b.nhdr", pattern("uint16", 100, 7, 1, s),
        sl, "uint16", true, "NrrdImageIO");
    // The same type as the row above, but its values run from 4000 to 4234 and pass 4095, so it is
    // the range and not the type that makes a row storable.
    row("NRRD uint16 beyond 4095", "nrrd", "b2.nrrd", pattern("uint16", 4000, 1), one, "uint16",
        false, "NrrdImageIO");
    row("NRRD float64", "nrrd", "c.nrrd", pattern("float64", -0.5, 0.125, 1, s), sl, "float64",
        false, "NrrdImageIO");
    row("NRRD int32 wide", "nrrd", "d.nrrd", pattern("int32", -100000, 1000), one, "int32", false,
        "NrrdImageIO");
    // Reaches 2.34 × 10¹⁴, far beyond 32 bits but below 2⁵³, so the doubles in which the
    // expectation is computed still hold each value exactly.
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
    // The file stores uint16, but the type reported is that of the rescaled values: with intercept
    // −1024 they go below zero, which uint16 could not hold. The fraction in the next row's slope
    // turns the type into float64 for the same reason.
    row("DICOM series, slope 2, intercept -1024", "dicom", "series",
        pattern("uint16", -1024, 2, 1, d), dl, "int32", false, "GDCMImageIO");
    row("DICOM series, slope 0.5, intercept -10.25", "dicom", "series",
        pattern("uint16", -10.25, 0.5, 1, d), dl, "float64", false, "GDCMImageIO");
    // The pattern asks for 2 between the pages, yet 1 is expected: the spacing within a page comes
    // back from the file, the distance between pages does not.
    row("TIFF stack uint16", "tiff", "s.tif", pattern("uint16", 0, 1, 1, s), {0.5, 0.25, 1},
        "uint16", true, "TIFFImageIO");
    row("TIFF stack uint8", "tiff", "t.tiff", pattern("uint8", 20, 1), one, "uint8", true,
        "TIFFImageIO");
    row("TIFF stack float32", "tiff", "u.tif", pattern("float32", -1, 0.5), one, "float32", false,
        "TIFFImageIO");
    // ITK 5.2 announces 32-bit integers and never writes them, refuses
    // 64-bit samples and reads tiles as RGBA: Quenfar reads these itself.
    row("TIFF stack uint32", "tiff", "u32.tif", pattern("uint32", 100000, 1000), one, "uint32",
        false, "TIFFImageIO");
    row("TIFF stack int32 below zero", "tiff", "i32.tif", pattern("int32", -70000, 500), one,
        "int32", false, "TIFFImageIO");
    row("TIFF stack float64", "tiff", "f64.tif", pattern("float64", -0.5, 0.001), one, "float64",
        false, "TIFFImageIO");
    // Sides of 37 and 20 are chosen so that the tiles at the right and lower edges are only partly
    // filled. A reader that copied whole tiles would shift or overwrite neighbours, which the
    // comparison of each voxel shows. The values end at 36 + 190 + 200 = 426, so the row is
    // storable.
    row("TIFF tiled uint16, tiles cut at the edges", "tiff-tiled", "tiles.tif",
        sized(pattern("uint16", 0, 1, 1, s), 37, 20, 3), {0.5, 0.25, 1}, "uint16", true,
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
    row("MINC 4D float32, time point 0", "minc", "z.mnc", pattern("float32", -1024, 1, 2, s), sl,
        "float32", false, "MINCImageIO");
}

// Checks one row from the outside in: size, spacing and texts, then the mapping's range, then the
// voxels, then the last time point. Storable rows are read a second time with the window 0…4095.
void TestVolumeImporter::readsFormats()
{
    QFETCH(QString, format);
    QFETCH(QString, name);
    QFETCH(Pattern, pattern);
    QFETCH(QList<double>, spacing);
    QFETCH(QString, sourceType);
    QFETCH(bool, storable);
    QFETCH(QString, reader);
    const QString path = write(format, name, pattern);
    if (path.startsWith(QLatin1String("SKIP:")))
        QSKIP(qPrintable(path.mid(5)));

    const ImportedVolume imported = VolumeImporter::read(path);
    QCOMPARE(imported.x(), pattern.x);
    QCOMPARE(imported.y(), pattern.y);
    QCOMPARE(imported.z(), pattern.z);
    // The importer keeps spacing as float. The expected double is narrowed in the same way because
    // QCOMPARE wants equal types and a value such as 0.6 differs between the two.
    for (int d = 0; d < 3; ++d)
        QCOMPARE(imported.spacing()[std::size_t(d)], float(spacing[d]));
    QCOMPARE(imported.sourceType(), sourceType);
    QCOMPARE(imported.source().reader, reader);
    QCOMPARE(imported.source().timePoints, pattern.timePoints);
    // Memory allows every time point of these small files.
    QCOMPARE(imported.source().timePointsRead, pattern.timePoints);
    // The fixtures of the formats that state an orientation are written in
    // LPS order (so that the pattern reads back as written); the others
    // state none and keep the file's index order.
    const bool oriented = format.startsWith(QLatin1String("nifti")) ||
                          format == QLatin1String("dicom") || format == QLatin1String("minc");
    // A file without orientation has no patient data to ask, so the pointer is tested first and an
    // empty string stands for that case.
    QCOMPARE(imported.source().patient ? imported.source().patient->fileOrientation : QString(),
             oriented ? QStringLiteral("LPS") : QString());
    QVERIFY(imported.source().description.contains(
        oriented ? QStringLiteral("orientation LPS, as shown")
                 : QStringLiteral("no orientation in the file: voxels in its index order")));
    if (pattern.timePoints > 1)
        QVERIFY(imported.source().description.contains(
            QStringLiteral("all %1 time points").arg(pattern.timePoints)));

    // The range over all time points; the later ones hold the pattern
    // backwards, so it is the first one's.
    double low = pattern.value(0, 0, 0);
    // Both ends start from a real voxel and not from zero, which would widen the range of a
    // pattern that lies wholly on one side of it.
    double high = low;
    for (int k = 0; k < pattern.z; ++k)
        for (int j = 0; j < pattern.y; ++j)
            for (int i = 0; i < pattern.x; ++i) {
                low = std::min(low, pattern.value(i, j, k));
                high = std::max(high, pattern.value(i, j, k));
            }
    // Every type maps its own range onto the whole 12-bit range.
    const IntensityMapping& mapping = imported.mapping();
    QCOMPARE(mapping.kind(), IntensityMapping::Kind::DataRange);
    QCOMPARE(mapping.low(), low);
    QCOMPARE(mapping.high(), high);

    // The viewer's volume, validated as a .dat block is, voxel by voxel.
    const Volume volume = imported.volume();
    QCOMPARE(volume.x(), pattern.x);
    // low goes to 0 and high to 4095, with the values between them spread linearly. The lambda
    // takes the range found above and not the one the mapping reports, so the check does not lean
    // on the importer's own numbers.
    QVERIFY(voxelsAre(volume, pattern, [&](double v) { return importtest::mapped(v, low, high); }));
    // Both ends of the range are reached.
    QCOMPARE(volume.value(0, 0, 0), pattern.scale > 0 ? 0 : 4095);
    QCOMPARE(volume.value(pattern.x - 1, pattern.y - 1, pattern.z - 1),
             pattern.scale > 0 ? 4095 : 0);
    // The last time point, in its own block after the others, with the
    // same mapping: its first voxel holds the first time point's last.
    if (pattern.timePoints > 1) {
        // block() is the size of one time point, and timePointBlocks() holds them one after the
        // other. With three time points the last one starts at 2 × length, which last(length)
        // picks out.
        const qsizetype length = imported.block().size();
        QCOMPARE(imported.timePointBlocks().size(), length * pattern.timePoints);
        const Volume last = Volume::fromBlock(imported.timePointBlocks().last(length));
        // The mirroring runs along all three axes at once: (0, 0, 0) of the last time point
        // matches (4, 3, 2) of the first, and (4, 0, 0) matches (0, 3, 2). Equal 12-bit values
        // also show that both were mapped with one range, since a range taken per time point could
        // not be told from this by its ends alone.
        QCOMPARE(last.value(0, 0, 0), volume.value(pattern.x - 1, pattern.y - 1, pattern.z - 1));
        QCOMPARE(last.value(pattern.x - 1, 0, 0), volume.value(0, pattern.y - 1, pattern.z - 1));
    }

    // For the other rows the test is complete here; a window of 0…4095 would clamp or round their
    // values instead of keeping them.
    if (!storable)
        return;
    // The range 0…4095 that documents of such data were saved with keeps
    // the values as stored, and the text names the data's own range.
    ImportOptions options;
    options.window = std::pair{0.0, 4095.0};
    const ImportedVolume stored = VolumeImporter::read(path, options);
    QCOMPARE(stored.mapping().kind(), IntensityMapping::Kind::AsStored);
    // Each arg() fills all places of the lowest number left, so low and high appear on both sides
    // of the arrow, as in “uint16 100…1738 → 100…1738 (as stored)”.
    QCOMPARE(stored.mapping().text(),
             QStringLiteral("%1 %2…%3 → %2…%3 (as stored)").arg(sourceType).arg(low).arg(high));
    // A window 4095 wide mapped onto 0…4095 has a factor of 1, so the pattern's value itself is
    // expected, without scaling or rounding.
    QVERIFY(voxelsAre(stored.volume(), pattern, [](double v) { return std::uint16_t(v); }));
}

// Reads the same series once by its folder and once by each of its files, and wants the identical
// block each time. The order of the slices must therefore come from the positions in the files and
// not from the one that was opened.
void TestVolumeImporter::dicomFileBringsItsSeries()
{
    const Pattern p = pattern("uint16", -1024, 2, 1, {0.5, 0.6, 2.5});
    const QString folder = write(QStringLiteral("dicom"), QStringLiteral("series"), p);
    if (folder.startsWith(QLatin1String("SKIP:")))
        QSKIP(qPrintable(folder.mid(5)));
    // One file for each of the pattern's three slices. The count is checked first, since an empty
    // list would let the loop below pass without reading anything.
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

// Covers a window narrower than the data, where values are clamped at both ends, and then a window
// equal to the data's range, which must count as no window at all.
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
    // Voxel (0, 0, 0) above reaches 0 by clamping from −1024, while this one lies exactly on the
    // bottom. The two lines after it do the same at the top: −900 exactly, and −1024 + 234 = −790
    // from above.
    QCOMPARE(volume.value(4, 2, 0), 0);
    QCOMPARE(volume.value(4, 2, 1), 4095);
    QCOMPARE(volume.value(4, 3, 2), 4095);
    QCOMPARE(volume.value(4, 3, 0), importtest::mapped(-990, -1000, -900));
    // −924 lies 76 units above the bottom of a window 100 wide, so it comes to 76 × 40.95, about
    // 3112 of 4095. Together with the line before it, this tests the slope, which the clamped ends
    // leave open.
    QCOMPARE(volume.value(0, 0, 1), importtest::mapped(-924, -1000, -900));

    // The range a document keeps is usually the file's own: given as the
    // window, it is that mapping, and says so.
    const ImportedVolume own = VolumeImporter::read(path);
    QCOMPARE(own.mapping().kind(), IntensityMapping::Kind::DataRange);
    // The limits are taken from the mapping of the first reading and handed back unchanged, as a
    // saved document would. The importer has to recognise them and report DataRange, or the text
    // would call the file's own range a chosen window.
    options.window = std::pair{own.mapping().low(), own.mapping().high()};
    const ImportedVolume kept = VolumeImporter::read(path, options);
    QCOMPARE(kept.mapping().kind(), IntensityMapping::Kind::DataRange);
    QCOMPARE(kept.intensities().text, own.mapping().text());
    QCOMPARE(kept.block(), own.block());
}

// Each row is either bytes given here or a file made by a writer and then shortened. Message and
// detail are compared separately: the message tells a file that cannot be read from one that can
// but is not supported.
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
    // 60 voxels of 2 bytes, so 120 bytes; the details below count with that number.
    const QByteArray voxels = importtest::rawVoxels(p);
    const QByteArray nrrd = "NRRD0004\ntype: short\ndimension: 3\nsizes: 5 4 3\nencoding: "
                            "raw\nendian: little\n\n";
    const QByteArray meta = "ObjectType = Image\nNDims = 3\nDimSize = 5 4 3\nElementType = "
                            "MET_SHORT\nElementDataFile = LOCAL\n";
    // Fills the column for the cut with 0, since such content is already written as it should be
    // found. Its counterpart below leaves the content null, which the test does not look at for a
    // written format.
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

    // Builds the expected sentence for 120 bytes of voxels of which the last 10 are gone. The NRRD
    // header above is 77 bytes long, so 77 + 120 = 197 are expected and 77 + 110 = 187 are there.
    // Taking the header's size as an argument keeps the text right when a header is edited.
    const auto cutShort = [](qsizetype header) {
        return QStringLiteral("the header announces 120 bytes of voxels from byte %1, so %2 bytes "
                              "are expected; the file has %3")
            .arg(header)
            .arg(header + 120)
            .arg(header + 110);
    };
    bytes("NRRD cut short", "cut.nrrd", nrrd + voxels.left(voxels.size() - 10), unreadable,
          cutShort(nrrd.size()), true);
    bytes("MetaImage cut short", "cut.mha", meta + voxels.left(voxels.size() - 10), unreadable,
          cutShort(meta.size()), true);
    bytes("NRRD detached, its data file empty", "empty.nhdr",
          "NRRD0004\ntype: short\ndimension: 3\nsizes: 5 4 3\nencoding: raw\nendian: "
          "little\ndata file: long.raw\n",
          unreadable,
          QStringLiteral("its data file “long.raw”: the header announces 120 bytes of voxels "
                         "from byte 0, so 120 bytes are expected; the file has 0"),
          true);
    bytes("MetaImage detached, its data file empty", "empty.mhd",
          "ObjectType = Image\nNDims = 3\nDimSize = 5 4 3\nElementType = "
          "MET_SHORT\nElementDataFile = long.raw\n",
          unreadable,
          QStringLiteral("its data file “long.raw”: the header announces 120 bytes of voxels "
                         "from byte 0, so 120 bytes are expected; the file has 0"),
          true);
    // 348 zero bytes have the length of an Analyze header but announce nothing. The row still
    // expects the missing partner as the reason, so that check has to come before the header's
    // content is judged.
    bytes("Analyze header without its .img", "alone.hdr", QByteArray(348, '\0'), unreadable,
          QStringLiteral("its data file “alone.img” is missing: an Analyze or NIfTI header "
                         "(.hdr) keeps its voxels in the .img file beside it"),
          true);
    // Only the last extension is exchanged, so “alone.data.img” looks for “alone.data.hdr”. The
    // longer name is needed as well: the row before leaves “alone.hdr” in the same folder, which
    // would be the partner of a plain “alone.img”.
    bytes("Analyze data without its .hdr", "alone.data.img", QByteArray(120, '\0'), unreadable,
          QStringLiteral("its header “alone.data.hdr” is missing: the voxels of an Analyze or "
                         "NIfTI pair (.img) are described by the .hdr file beside them"),
          true);
    // Header and voxels take 352 + 120 = 472 bytes, and cutting 20 leaves 452. The uncompressed
    // file gives exact numbers, whereas the gzip row after it can only say that the stream does
    // not end.
    written("NIfTI cut short", "nifti", "cut.nii", 20, unreadable,
            QStringLiteral("the header announces 120 bytes of voxels from byte 352, so 472 bytes "
                           "are expected; the file has 452"),
            true);
    written("NIfTI gzip cut short", "nifti", "cut.nii.gz", 30, unreadable,
            QStringLiteral("the compressed data ends before its stream does: the file is cut "
                           "short"),
            true);
    written("MRC cut short", "mrc", "cut.mrc", 10, unreadable,
            QStringLiteral("the header announces 120 bytes of voxels from byte 1024, so 1144 "
                           "bytes are expected; the file has 1134"),
            true);
    written("VTK cut short", "vtk", "cut.vtk", 10, unreadable,
            QStringLiteral("the header announces 120 bytes of voxels from byte 170, so 290 bytes "
                           "are expected; the file has 280"),
            true);
    // A slice of 5 × 4 voxels of 2 bytes makes the 40 bytes named here. The byte where they start
    // depends on what the writer put before them, so the row compares only the part up to that
    // number.
    written("DICOM slice cut short", "dicom", "cut", 10, unreadable,
            QStringLiteral("the file is cut short: PixelData announces 40 bytes from byte "),
            false);
    // The last page's directory is lost: ITK would read a shorter stack.
    written("TIFF cut in a page directory", "tiff", "cut.tif", 100, unreadable,
            QStringLiteral("TIFFFetchDirectory: Can not read TIFF directory"), true);
    written("MINC cut short", "minc", "cut.mnc", 100, unreadable, QStringLiteral("Could not open"),
            false);
    bytes("NRRD of an unknown type", "type.nrrd",
          "NRRD0004\ntype: bogus\ndimension: 3\nsizes: 5 4 3\nencoding: raw\n\n" + voxels,
          unreadable, QStringLiteral("couldn't parse type \"bogus\""), false);
    // 400 bytes are more than the 348 of a header, so the refusal has to come from the content and
    // not from the length. The MRC row after it does the opposite, with 100 bytes where a header
    // takes 1024.
    bytes("no NIfTI header", "text.nii", QByteArray(400, 'x'), unreadable,
          QStringLiteral("not a NIfTI-1 or Analyze file"), true);
    bytes("MRC without a header", "text.mrc", QByteArray(100, 'x'), unreadable,
          QStringLiteral("Header Read failed"), false);
    written("NIfTI-2", "nifti2", "two.nii", 0, unreadable,
            QStringLiteral("a NIfTI-2 file; ITK 5.2 reads NIfTI-1 only"), true);
    // ITK's reason, without the "ITK ERROR: " of a failure outside an object.
    written("NIfTI sheared", "nifti-sheared", "shear.nii", 0, unreadable,
            QStringLiteral("ITK only supports orthonormal direction cosines. No orthonormal "
                           "definition found!"),
            true);
    // The version stands in the header, which is compressed here with the rest, so the importer
    // has to inflate the beginning before it can give the same reason as for the plain file.
    written("NIfTI-2, gzip", "nifti2", "two.nii.gz", 0, unreadable,
            QStringLiteral("a NIfTI-2 file; ITK 5.2 reads NIfTI-1 only"), true);
    written("RGB TIFF stack", "tiff-rgb", "rgb.tif", 0, unsupported, QStringLiteral("an RGB image"),
            true);
    // 5 × 4 × 3 voxels of 3 components make 180 bytes, the full data. Nothing is cut short, so the
    // number of components is the one thing left to refuse.
    bytes("MetaImage of three channels", "vector.mha",
          "ObjectType = Image\nNDims = 3\nDimSize = 5 4 3\nElementNumberOfChannels = "
          "3\nElementType = MET_UCHAR\nElementDataFile = LOCAL\n" +
              QByteArray(180, '\1'),
          unsupported, QStringLiteral("a vector image of 3 components per pixel"), true);
    bytes("NRRD 2D", "flat.nrrd",
          "NRRD0004\ntype: uchar\ndimension: 2\nsizes: 5 4\nencoding: raw\n\n" + QByteArray(20, 0),
          unsupported, QStringLiteral("a 2D image of 5 × 4"), true);
    // Three dimensions in the header but one slice: the reason has to be the same as for the image
    // announced as 2D, so sides of length 1 at the end do not count.
    bytes("NRRD of one slice", "slice.nrrd",
          "NRRD0004\ntype: uchar\ndimension: 3\nsizes: 5 4 1\nencoding: raw\n\n" +
              QByteArray(20, 0),
          unsupported, QStringLiteral("a 2D image of 5 × 4"), true);
    written("NIfTI 2D", "nifti-2d", "flat.nii", 0, unsupported,
            QStringLiteral("a 2D image of 5 × 4"), true);
    written("TIFF of one page", "tiff-page", "page.tif", 0, unsupported,
            QStringLiteral("a 2D image of 5 × 4"), true);
    // The data file it names exists but is empty. The side has to be judged before the length of
    // the data, or the row would end as unreadable instead of unsupported.
    bytes("NRRD side above 65535 (header only)", "long.nhdr",
          "NRRD0004\ntype: short\ndimension: 3\nsizes: 70000 4 3\nencoding: raw\nendian: "
          "little\ndata file: long.raw\n",
          unsupported,
          QStringLiteral("an image of 70000 × 4 × 3, longer than 65535 voxels on a side"), true);
    // The limit holds for the fourth axis too, and the text lists all four sides although the
    // three of the volume are small.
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
    // The null content tells the test to write no file at all; an empty but non-null array would
    // create an empty one.
    bytes("missing file", "missing.nii", QByteArray(), unreadable, QStringLiteral("no such file"),
          true);
}

// Reads in this process, unlike the tests for crashing headers further down, since these files are
// expected to end in an ordinary exception. VolumeImportError is the one type caught, so a refusal
// for lack of memory does not pass for it.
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
        // The values 0…234 fit each type used here. TIFF and DICOM get uint16 and MINC gets
        // float32, types that the format table above also writes with them; the prefix covers the
        // RGB and single-page TIFF writers as well.
        Pattern p = pattern("int16", 0, 1);
        if (format.startsWith(QLatin1String("tiff")) || format == QLatin1String("dicom"))
            p.type = QStringLiteral("uint16");
        if (format == QLatin1String("minc"))
            p.type = QStringLiteral("float32");
        path = write(format, name, p);
        if (path.startsWith(QLatin1String("SKIP:")))
            QSKIP(qPrintable(path.mid(5)));
        // Shortens the finished file from its end, which removes voxels in a format that stores
        // them last and the end of the stream or a page directory in the others. For a folder the
        // path moves on to the first file by name, so that the damaged one is what gets opened.
        if (cut > 0) {
            // A DICOM series is cut in its first file, which is read.
            if (QFileInfo(path).isDir())
                path = QDir(path).filePath(QDir(path).entryList(QDir::Files).first());
            QFile f(path);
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

// Two kinds of bound: a header whose voxels could fit no machine, and small files at the exact
// byte where reading becomes possible. The second kind changes whenever the importer or a library
// holds one more copy of the data.
void TestVolumeImporter::memoryIsBoundedBeforeReading()
{
    // A header that announces 60000³ voxels of bzip2 data, whose length
    // bounds nothing: refused from the header, before any reading or
    // allocating.
    const QString huge = importtest::writeBytes(
        QDir(dir_.path()), QStringLiteral("huge.nrrd"),
        "NRRD0004\ntype: short\ndimension: 3\nsizes: 60000 60000 60000\nencoding: "
        "bzip2\nendian: little\n\n");
    try {
        VolumeImporter::read(huge);
        QFAIL("a volume of 60000³ was read");
    } catch (const VolumeMemoryError& e) {
        // 60000³ is 2.16 × 10¹⁴ voxels, at 2 bytes each 4.32 × 10¹⁴ bytes, and divided by 2⁴⁰ that
        // gives the 393 TiB of the message.
        QCOMPARE(
            QByteArray(e.what()),
            QByteArray("not enough memory to load a volume of 60000 × 60000 × 60000 (393 TiB)"));
    }

    // The bound of a small file: 60 int16 voxels read (120 bytes) beside
    // the 60 16-bit ones made from them (120 bytes). A 4D file through a
    // reader that reads it whole holds every time point too; niftilib
    // reads into a buffer of its own, which ITK's reader copies.
    const struct {
        const char* format;
        const char* name;
        int timePoints;
        // The smallest limit with which the file is still read; one byte less must throw.
        int bytes;
    } bounds[] = {{"nrrd", "bound.nrrd", 1, 240},
                  {"nrrd", "bound4d.nrrd", 3, 600},
                  {"nifti", "bound.nii", 1, 360}};
    // The NIfTI file, whose writer may be missing, stands last, because QSKIP leaves the whole
    // function: by then both NRRD bounds have been checked.
    for (const auto& b : bounds) {
        const QString path = write(QString::fromLatin1(b.format), QString::fromLatin1(b.name),
                                   pattern("int16", 0, 1, b.timePoints));
        if (path.startsWith(QLatin1String("SKIP:")))
            QSKIP(qPrintable(path.mid(5)));
        ImportOptions options;
        options.memoryLimit = std::uint64_t(b.bytes);
        QCOMPARE(VolumeImporter::read(path, options).z(), 3);
        // Trying the limit and the limit less one pins the estimate from both sides: a larger
        // estimate fails the reading above, a smaller one fails to throw here.
        options.memoryLimit = std::uint64_t(b.bytes - 1);
        QVERIFY_THROWS_EXCEPTION(VolumeMemoryError, VolumeImporter::read(path, options));
    }
}

void TestVolumeImporter::headersThatCrashedTheirReaders_data()
{
    // Inputs the importer's fuzzer and a run of mutated files found, each of
    // which crashed, hung or (the last rows) made ITK allocate what its
    // header announced before the refusal: refused now from the header,
    // and read in the reader process, with short limits, so that a
    // regression fails its row only.
    QTest::addColumn<QString>("format"); // "refused" (a file there), "bytes" or a writer
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<Pattern>("pattern");
    QTest::addColumn<QString>("detail");
    // Names a file kept with the sources, so content and pattern are filled with empty values that
    // the test does not read for this format.
    const auto refused = [](const char* title, const char* file, const QString& detail) {
        QTest::newRow(title) << "refused" << QString::fromLatin1(file) << QByteArray() << Pattern()
                             << detail;
    };
    const auto bytes = [](const char* title, const char* name, const QByteArray& content,
                          const QString& detail) {
        QTest::newRow(title) << "bytes" << QString::fromLatin1(name) << content << Pattern()
                             << detail;
    };
    // The name is fixed because all rows made this way are TIFF files; a writer of another format
    // would need a name with its own extension.
    const auto written = [](const char* title, const char* format, const Pattern& p,
                            const QString& detail) {
        QTest::newRow(title) << QString::fromLatin1(format) << QStringLiteral("pages.tif")
                             << QByteArray() << p << detail;
    };
    const QString meta = QStringLiteral("a MetaImage header Quenfar does not take: ");
    const QString nrrd = QStringLiteral("a NRRD header Quenfar does not take: ");
    const QString vtk = QStringLiteral("a VTK header Quenfar does not take: ");
    const QString mrc = QStringLiteral("an MRC header Quenfar does not take: ");
    refused("NIfTI NaN in the sform's offset: vnl_svd aborted", "nifti-nan-in-sform-offset.nii",
            QStringLiteral("a NIfTI header whose orientation cannot be used: its sform holds nan"));
    refused("MetaImage binary before its header: MetaIO overran a buffer",
            "metaimage-binary-before-header-overruns-metaio.mha",
            meta + QStringLiteral("a control character in a line"));
    refused("MetaImage garbled keys: MetaIO divided by zero",
            "metaimage-garbled-keys-divide-by-zero.mha",
            meta + QStringLiteral("a line that is not “Key = Value”"));
    refused("MetaImage repeated keys: MetaIO overran a buffer",
            "metaimage-repeated-keys-overrun-metaio.mha",
            meta + QStringLiteral("a line that is not “Key = Value”"));
    refused("MetaImage long line: MetaIO overran a buffer",
            "metaimage-long-line-overruns-metaio.mha",
            meta + QStringLiteral("a line longer than 250 characters"));
    refused("MetaImage: MetaIO allocated without bound", "metaimage-unbounded-allocation.mha",
            meta + QStringLiteral("a line that is not “Key = Value”"));
    refused("MetaImage negative NDims: MetaIO did not return", "metaimage-negative-ndims-hangs.mha",
            meta + QStringLiteral("NDims = -3, not a positive integer"));
    // 1e155 is itself a finite double, but its square of 1e310 is beyond the largest, about
    // 1.8e308. A test for infinite values alone would therefore let this matrix through.
    refused("MetaImage TransformMatrix near 1e308: vnl_svd did not return",
            "metaimage-huge-transform-hangs-svd.mha",
            meta + QStringLiteral("TransformMatrix holds 1e155"));
    refused("NRRD field of 1013 characters: teem overran its error buffer",
            "nrrd-long-field-overruns-teem.nrrd",
            nrrd + QStringLiteral("a field line of 1013 characters (at most 512 are taken)"));
    // In a printf format %n stores a count through a pointer argument and prints nothing, so a
    // pattern from a file must not reach sprintf with it. The reason quotes the whole pattern.
    refused("NRRD data file pattern with %n: teem's sprintf aborted",
            "nrrd-data-file-pattern-reaches-sprintf.nhdr",
            nrrd + QStringLiteral("a data file pattern “slice%d%n.raw” that is more than a name "
                                  "with one number in it"));
    refused("VTK SCALARS type of 400 characters: ITK overran a stack buffer",
            "vtk-long-scalars-type-overruns-itk.vtk",
            vtk + QStringLiteral("a word of 400 characters in its SCALARS line"));
    refused("VTK spacing of NaN: ITK aborted", "vtk-nan-spacing-aborts.vtk",
            vtk + QStringLiteral("“spacing 1 nan 1” is not three finite numbers"));
    refused("VTK DIMENSIONS not numbers: ITK used them uninitialised",
            "vtk-dimensions-not-numbers-uninitialised.vtk",
            vtk + QStringLiteral("its DIMENSIONS are not three whole numbers"));
    refused("MRC extended header of -1 bytes: ITK freed twice",
            "mrc-negative-extended-header-frees-twice.mrc",
            mrc + QStringLiteral("its extended header (bytes 92–95) is -1 bytes long; the file has "
                                 "120 after its header"));
    refused("MRC cell length of NaN: ITK aborted", "mrc-nan-cell-length-aborts.mrc",
            mrc + QStringLiteral("its cell length xlen is nan"));
    refused("MRC grid sampling of 0: ITK aborted", "mrc-zero-grid-sampling-aborts.mrc",
            mrc + QStringLiteral("its grid sampling mx is 0"));
    refused("TIFF page directories in a loop: ITK's libtiff counted for ever",
            "tiff-page-directories-loop-for-ever.tif",
            QStringLiteral("the page directories of the file loop back to page 3"));
    refused("TIFF page of 0-bit samples: ITK read past its scanline buffer",
            "tiff-sample-of-no-bits-overruns-itk.tif",
            QStringLiteral("page 2 cannot be read: TIFFScanlineSize64: Computed scanline size "
                           "is zero"));
    refused("TIFF tile offsets past the file: ITK's libtiff allocated gigabytes a page",
            "tiff-tile-offsets-past-the-file-cost-itk-gigabytes.tif",
            QStringLiteral("page 1 cannot be read: TIFFFetchStripThing: Incorrect count for "
                           "\"TileOffsets\""));
    refused("TIFF tiles of 16 × 2³¹ for a page of 37 × 20: a tile's buffer of 2 GiB",
            "tiff-tiles-larger-than-their-page.tif",
            QStringLiteral("page 1 has tiles of 16 × 2147483648, which Quenfar does not read"));
    written("TIFF written by tifffile, its last directory pointing at its first", "tiff-loop",
            pattern("uint16", 0, 1),
            QStringLiteral("the page directories of the file loop back "
                           "to page 1"));
    // 64 × 64 pages leave room for a last page that is 4 rows shorter. The reason gives both sizes
    // and counts the pages from 1.
    written("TIFF pages of different sizes: ITK read every page as large as the first",
            "tiff-ragged", sized(pattern("uint16", 0, 1), 64, 64, 3),
            QStringLiteral("page 3 is 64 × 60; page 1 is 64 × 64"));
    written("TIFF with a reduced image after its first page: ITK wrote past its buffer",
            "tiff-reduced", pattern("uint16", 0, 1),
            QStringLiteral("page 2 is a reduced image or a mask between the slices"));
    // 1500³ voxels of one byte are 3375000000 bytes after a header of 352, while the file has 352
    // + 3000 = 3352. Comparing the two needs no buffer, so the refusal costs no memory; the sum
    // passes 2³¹ and needs 64-bit arithmetic.
    bytes("NIfTI of 3.4 KB announcing 1500³ uint8: ITK allocated 13 GB first", "huge.nii",
          importtest::niftiHeader({1500, 1500, 1500}) + QByteArray(3000, '\1'),
          QStringLiteral("the header announces 3375000000 bytes of voxels from byte 352, so "
                         "3375000352 bytes are expected; the file has 3352"));
    const QByteArray doubles = "NRRD0004\ntype: double\ndimension: 3\nsizes: 1200 1200 1200\n"
                               "endian: little\nencoding: ";
    // 1200³ doubles of 8 bytes make 13824000000 bytes. The 5 added to the size is “raw” with its
    // two line ends: the text before it is 82 bytes long, so the voxels start at byte 87 and the
    // file has 987. The LL suffix keeps the sum in 64 bits.
    bytes("NRRD of 1 KB announcing 1200³ doubles: teem allocated 13.8 GB first", "huge.nrrd",
          doubles + "raw\n\n" + QByteArray(900, '\1'),
          QStringLiteral("the header announces 13824000000 bytes of voxels from byte %1, so %2 "
                         "bytes are expected; the file has %3")
              .arg(doubles.size() + 5)
              .arg(13824000000LL + doubles.size() + 5)
              .arg(doubles.size() + 5 + 900));
    // Compressed data may well be shorter than what it holds, so its length cannot be compared
    // directly. Deflate gains at most about 1032 to 1, though, and 900 bytes therefore inflate to
    // less than 1 MB, far from 13.8 GB.
    bytes("NRRD gzip of 1 KB announcing 1200³ doubles", "huge-gzip.nrrd",
          doubles + "gzip\n\n" + QByteArray(900, '\1'),
          QStringLiteral("the header announces 13824000000 bytes of voxels; 900 bytes of "
                         "compressed data cannot hold them"));
}

// Finds or makes the file by the row's format and has the reader process read it. The detail is
// compared whole, so a refusal for another reason than the row's own fails too.
void TestVolumeImporter::headersThatCrashedTheirReaders()
{
    QFETCH(QString, format);
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(Pattern, pattern);
    QFETCH(QString, detail);
    QString path;
    if (format == QLatin1String("refused")) {
        path = QStringLiteral(QUENFAR_SOURCE_DIR "/tests/import/data/refused/") + name;
        // A missing file is also refused as unreadable, so its absence is reported here, before it
        // could be mistaken for a change in the importer's wording.
        QVERIFY(QFile::exists(path));
    } else if (format == QLatin1String("bytes")) {
        path = importtest::writeBytes(QDir(dir_.path()), name, content);
    } else {
        path = write(format, name, pattern);
        if (path.startsWith(QLatin1String("SKIP:")))
            QSKIP(qPrintable(path.mid(5)));
    }
    const auto [message, why] = refusalInReader(path);
    // All rows expect the message for an unreadable file. This rules out the memory refusal, with
    // which a header announcing gigabytes would also be turned away, but without saying what is
    // wrong in it.
    QCOMPARE(message, QByteArray(VolumeImportError::kUnreadable));
    QCOMPARE(why, detail);
}

// Each row names a container format and a kind of damage that the test applies to a good stream.
// The reason has to tell damaged, cut short and too short apart, since the remedy for the user
// differs.
void TestVolumeImporter::refusesDamagedCompressedData_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<bool>("exact"); // else a part of the detail
    const QString damaged = QStringLiteral("the compressed data is damaged: zlib says ");
    const QString cut =
        QStringLiteral("the compressed data ends before its stream does: the file is cut short");
    // The numbers count what the stream holds: the header too for NIfTI, where the whole file is
    // compressed (472 bytes, 452 after the loss of 20), and just the voxels for NRRD and MetaImage
    // (120 and 110).
    const auto inflatesTo = [](int got, int announced) {
        return QStringLiteral("the compressed data inflates to %1 bytes; the header announces %2")
            .arg(got)
            .arg(announced);
    };
    // NIfTI's gzip: niftilib took zlib's read error for a full read (and
    // the importer's own count of the inflated bytes never ended).
    QTest::newRow("NIfTI gzip, CRC wrong")
        << "nifti"
        << "check" << damaged + QStringLiteral("“incorrect data check”") << true;
    QTest::newRow("NIfTI gzip, length wrong")
        << "nifti"
        << "length" << damaged + QStringLiteral("“incorrect length check”") << true;
    QTest::newRow("NIfTI gzip, stream damaged") << "nifti"
                                                << "stream" << damaged << false;
    QTest::newRow("NIfTI gzip, cut short") << "nifti"
                                           << "cut" << cut << true;
    QTest::newRow("NIfTI gzip, whole but short") << "nifti"
                                                 << "short" << inflatesTo(452, 472) << true;
    // NRRD's gzip encoding: teem stops once it has its bytes, before the
    // stream's check.
    QTest::newRow("NRRD gzip, CRC wrong")
        << "nrrd"
        << "check" << damaged + QStringLiteral("“incorrect data check”") << true;
    QTest::newRow("NRRD gzip, length wrong")
        << "nrrd"
        << "length" << damaged + QStringLiteral("“incorrect length check”") << true;
    QTest::newRow("NRRD gzip, stream damaged") << "nrrd"
                                               << "stream" << damaged << false;
    QTest::newRow("NRRD gzip, whole but short") << "nrrd"
                                                << "short" << inflatesTo(110, 120) << true;
    // MetaImage's zlib data: MetaIO ignores zlib's complaints.
    QTest::newRow("MetaImage zlib, Adler sum wrong")
        << "mha"
        << "check" << damaged + QStringLiteral("“incorrect data check”") << true;
    QTest::newRow("MetaImage zlib, stream damaged") << "mha"
                                                    << "stream" << damaged << false;
    // This header states the length of the compressed data, so the loss shows before anything is
    // inflated and the reason names that length instead of the end of the stream.
    QTest::newRow("MetaImage zlib, cut short")
        << "mha"
        << "cut" << QStringLiteral("bytes of compressed data from byte") << false;
    QTest::newRow("MetaImage zlib, whole but short") << "mha"
                                                     << "short" << inflatesTo(110, 120) << true;
}

// Compresses a good payload, damages it in one way and wraps it for the format. The steps depend
// on their order: “short” acts before compression and gives a sound stream with too little in it,
// the other kinds act on the finished stream.
void TestVolumeImporter::refusesDamagedCompressedData()
{
    QFETCH(QString, format);
    QFETCH(QString, damage);
    QFETCH(QString, detail);
    QFETCH(bool, exact);
    const Pattern p = pattern("int16", 0, 1);
    QByteArray payload = importtest::rawVoxels(p);
    if (format == QLatin1String("nifti")) {
        const QString nii = write(format, QStringLiteral("plain.nii"), p);
        if (nii.startsWith(QLatin1String("SKIP:")))
            QSKIP(qPrintable(nii.mid(5)));
        QFile f(nii);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // A .nii.gz is the complete NIfTI file compressed, so header and voxels together replace
        // the bare voxels as the payload.
        payload = f.readAll();
    }
    const bool gzip = format != QLatin1String("mha");
    if (damage == QLatin1String("short"))
        payload.chop(format == QLatin1String("nifti") ? 20 : 10);
    QByteArray z = importtest::deflated(payload, gzip);
    // Taken before the damage, so that the MetaImage header goes on announcing the full length
    // when the stream is cut.
    const qsizetype compressedSize = z.size();
    // gzip ends with the CRC-32 and the length, zlib with the Adler-32 sum.
    if (damage == QLatin1String("check"))
        z[z.size() - (gzip ? 8 : 1)] = char(z[z.size() - (gzip ? 8 : 1)] ^ 0xff);
    // The last four bytes of gzip hold the uncompressed length, lowest byte first. Flipping the
    // lowest bit turns 120 into 121 and leaves the CRC before it right, so that zlib gets as far
    // as the length check.
    if (damage == QLatin1String("length"))
        z[z.size() - 4] = char(z[z.size() - 4] ^ 0x01);
    // Changes four bytes just before the middle, away from the check values at the end. Which of
    // its complaints zlib raises depends on the bits that are hit, so these rows compare only the
    // part of the reason before it.
    if (damage == QLatin1String("stream"))
        for (qsizetype i = z.size() / 2 - 4; i < z.size() / 2; ++i)
            z[i] = char(z[i] ^ 0x55);
    if (damage == QLatin1String("cut"))
        z.chop(z.size() / 3);
    QByteArray file = z;
    // The default case, NIfTI, where the damaged stream is the file as it stands. The other two
    // formats replace both name and content below and put their text header in front.
    QString name = QStringLiteral("damaged-%1.nii.gz").arg(++fixtures_);
    if (format == QLatin1String("nrrd")) {
        name = QStringLiteral("damaged-%1.nrrd").arg(++fixtures_);
        file = "NRRD0004\ntype: short\ndimension: 3\nsizes: 5 4 3\nencoding: gzip\nendian: "
               "little\n\n" +
               z;
    } else if (format == QLatin1String("mha")) {
        name = QStringLiteral("damaged-%1.mha").arg(++fixtures_);
        file = "ObjectType = Image\nNDims = 3\nDimSize = 5 4 3\nElementType = "
               "MET_SHORT\nCompressedData = True\nCompressedDataSize = " +
               QByteArray::number(compressedSize) + "\nElementDataFile = LOCAL\n" + z;
    }
    const auto [message, why] =
        refusalInReader(importtest::writeBytes(QDir(dir_.path()), name, file));
    QCOMPARE(message, QByteArray(VolumeImportError::kUnreadable));
    if (exact)
        QCOMPARE(why, detail);
    else
        QVERIFY2(why.contains(detail), qPrintable(why));
}

// Pairs a header with the data file that will be a FIFO. The header must be good enough for the
// importer to get as far as looking at that file.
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
    // The three numbers are first, last and step, so the pattern names part01.raw and part02.raw.
    // The FIFO is the second and the first does not exist, yet the reason must name the FIFO:
    // looking at the first file of a set is not enough.
    QTest::newRow("NRRD, a pattern of data files")
        << "pattern.nhdr"
        << QByteArray("NRRD0004\ntype: uint16\ndimension: 3\nsizes: 2 2 2\nencoding: raw\n"
                      "endian: little\ndata file: part%02d.raw 1 2 1\n")
        << "part02.raw";
    // The same with names listed one to a line after LIST: the second is the FIFO, and the first
    // is not there.
    QTest::newRow("NRRD, a LIST of data files")
        << "list.nhdr"
        << QByteArray("NRRD0004\ntype: uint16\ndimension: 3\nsizes: 2 2 2\nencoding: raw\n"
                      "endian: little\ndata file: LIST\nfirst.raw\nsecond.raw\n")
        << "second.raw";
    QTest::newRow("MetaImage, detached")
        << "fifo.mhd"
        << QByteArray("ObjectType = Image\nNDims = 3\nDimSize = 2 2 2\n"
                      "ElementType = MET_USHORT\nElementDataFile = fifo.raw\n")
        << "fifo.raw";
    QTest::newRow("Analyze pair") << "pair.hdr" << QByteArray(348, '\0') << "pair.img";
}

// Checks the detail alone, which has to name the data file and not the header that was opened. A
// reader stopped by the time limit gives another reason and so fails here.
void TestVolumeImporter::dataThatIsNoRegularFileIsRefused()
{
    QFETCH(QString, header);
    QFETCH(QByteArray, text);
    QFETCH(QString, data);
    // A FIFO with no writer: a reader that opened it would wait for ever
    // (read in the reader process, which the time limit ends).
    QTemporaryDir dir;
    QFile file(dir.filePath(header));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
    // Closing writes out what QFile still buffers; the reader is another process and sees only
    // what has reached the file.
    file.close();
    QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath(data)).constData(), 0600), 0);
    const QString detail = refusalInReader(file.fileName()).second;
    QVERIFY2(detail.contains(QStringLiteral("“%1” is not a regular file").arg(data)),
             qPrintable(detail));
}

// The counterpart to the refused MetaImage headers: strict checks of keys and lines must not turn
// away an ordinary file. Size, spacing and the lowest value show that the header was also
// understood.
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

// The row above with a field line of 1013 characters is refused because at most 512 are taken.
// Here the three kinds of free text are nearly ten times that limit and the file must still be
// read.
void TestVolumeImporter::nrrdTextOfAnyLength()
{
    // The limit on NRRD field lines spares what teem keeps as text: a
    // content, a key/value pair, a comment of 5000 characters.
    const QByteArray text(5000, 'A');
    const QByteArray header = "NRRD0004\ntype: short\ndimension: 3\nsizes: 5 4 3\nencoding: "
                              "raw\nendian: little\ncontent: " +
                              text + "\nnote:=" + text + "\n# " + text + "\n\n";
    const QString path =
        importtest::writeBytes(QDir(dir_.path()), QStringLiteral("text.nrrd"),
                               header + importtest::rawVoxels(pattern("int16", 0, 1)));
    QCOMPARE(VolumeImporter::read(path).z(), 3);
}

// Only the DICOM row depends on what is in the file. The listed extensions are claimed even with
// the single byte “x” as content, so claiming a path does not promise that it can be read.
void TestVolumeImporter::claimsPaths_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content"); // null: a folder
    QTest::addColumn<bool>("claimed");
    // A DICOM file starts with 128 bytes of any content followed by the letters DICM. The 16 bytes
    // after them only give the file some length beyond its mark.
    const QByteArray dicom = QByteArray(128, '\0') + "DICM" + QByteArray(16, '\0');
    QTest::newRow(".dat") << "a.dat" << QByteArray("x") << false;
    QTest::newRow(".dat.bz2") << "a.dat.bz2" << QByteArray("x") << false;
    QTest::newRow(".bz2") << "a.bz2" << QByteArray("x") << false;
    QTest::newRow("no extension") << "volume" << QByteArray("x") << false;
    QTest::newRow(".raw") << "volume.raw" << QByteArray("x") << false;
    QTest::newRow("DICOM mark at 128, no extension") << "IM0001" << dicom << true;
    QTest::newRow("a folder") << "series" << QByteArray() << true;
    // One row for each extension, named after its file. Two are in capitals or partly so, because
    // the comparison must not depend on case, and .nii.gz has to be known as a whole although .bz2
    // above is not claimed.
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
    // A null array asks for a folder and a non-null one for a file, so rows for files carry at
    // least one byte.
    if (content.isNull())
        QVERIFY(dir.mkpath(name));
    else
        importtest::writeBytes(dir, name, content);
    QCOMPARE(VolumeImporter::claims(path), claimed);
}

QTEST_GUILESS_MAIN(TestVolumeImporter)
#include "tst_volume_importer.moc"
