#include "ImportFixtures.h"
#include "ReaderProcess.h"
#include "VolumeImportError.h"
#include "VolumeMemoryError.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

namespace {

const QString kCrashers = QStringLiteral(QUENFAR_SOURCE_DIR "/tests/import/data/crashers/");

// What a reading came to.
enum class Verdict { Refused, Stopped, Accepted };

// A reader that hangs is given this long.
constexpr int kHangSeconds = 3;
// The memory every reading here is given: what a test machine shared with
// other tests can spare, where the machine's own would let a reader that
// allocates what a damaged header announces take GiBs.
constexpr std::uint64_t kTestMemory = std::uint64_t(1) << 30;

QString verdictName(Verdict v)
{
    switch (v) {
    case Verdict::Refused:
        return QStringLiteral("refused");
    case Verdict::Stopped:
        return QStringLiteral("stopped");
    case Verdict::Accepted:
        return QStringLiteral("accepted");
    }
    return QString();
}

// Copies a fixture (a file, or a folder of them) alone into `into`: a DICOM
// file is read with the files of its folder, which must be only its own.
bool copyFixture(const QString& source, const QString& into)
{
    const QFileInfo info(source);
    if (info.isFile())
        return QFile::copy(source, into + QLatin1Char('/') + info.fileName());
    const QString target = into + QLatin1Char('/') + info.fileName();
    if (!QDir().mkpath(target))
        return false;
    QDirIterator files(source, QDir::Files);
    while (files.hasNext()) {
        files.next();
        if (!QFile::copy(files.filePath(), target + QLatin1Char('/') + files.fileName()))
            return false;
    }
    return true;
}

// A bare Zarr array of 2 × 2 × 2 uint16 voxels in one uncompressed chunk,
// written by hand: the chunk's 16 bytes, which a reader that followed a
// link out of the store would accept as they are.
const QByteArray kZarray = R"({"zarr_format": 2, "shape": [2, 2, 2], "chunks": [2, 2, 2],
    "dtype": "<u2", "order": "C", "compressor": null, "fill_value": 0, "filters": null})";
const QByteArray kChunk(16, '\x01');

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

// Files that crashed a reader library, hung it, made it take far more memory
// than the file holds, or gave a wrong volume (fuzz/README.md), each read
// through the reader process as the application reads it: every one must be
// refused — a VolumeFormatError or a VolumeMemoryError — in bounded time,
// with this process (the parent) going on. Where the importer does not yet
// give the verdict itself, the reader stopping is allowed for now.
class TestRefusedFiles : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void refusedInBoundedTime_data();
    void refusedInBoundedTime();
    void readAsWritten_data();
    void readAsWritten();
    void hostileZarrStoresRefused_data();
    void hostileZarrStoresRefused();
    void theParentReadsOnAfterwards();
};

void TestRefusedFiles::refusedInBoundedTime_data()
{
    QTest::addColumn<QString>("fixture");   // in tests/import/data/crashers/
    QTest::addColumn<QString>("read");      // the path read, in the fixture's copy
    QTest::addColumn<QStringList>("fifos"); // made beside it, for readers that open them
    QTest::addColumn<bool>("hangs");        // read with kHangSeconds
    // The verdict once the importer's mends land: whether the reader may
    // still stop on it (false: the importer refuses it itself, today).
    QTest::addColumn<bool>("stoppedAllowed");

    const auto row = [](const char* title, const char* fixture, const char* read = "",
                        QStringList fifos = {}, bool hangs = false, bool stoppedAllowed = true) {
        QTest::newRow(title) << QString::fromLatin1(fixture) << QString::fromLatin1(read) << fifos
                             << hangs << stoppedAllowed;
    };
    const bool hangs = true;
    const bool mended = false; // "stopped" no longer allowed

    // Refused by the importer itself today.
    row("NIfTI .gz with a damaged deflate stream", "nifti-gz-damaged-deflate.nii.gz", "", {}, false,
        mended);
    row("DICOM frames cut short in their pixels", "dicom-cut-short.dcm", "", {}, false, mended);
    // GDCM asserted on each of these, or read past the pixels it was given.
    row("DICOM PixelData shorter than rows × columns × frames",
        "dicom-pixel-data-shorter-than-rows-by-columns.dcm", "", {}, false, mended);
    row("DICOM dose grid with more offsets than frames",
        "dicom-dose-grid-offsets-beside-one-frame.dcm", "", {}, false, mended);
    row("DICOM folder: a file that crashes GDCM beside good ones",
        "dicom-folder-crashing-file-beside-good", "", {}, false, mended);
    row("DICOM SamplesPerPixel 255", "dicom-samples-per-pixel-255.dcm", "", {}, false, mended);
    row("DICOM PALETTE COLOR without a palette", "dicom-palette-color-without-palette.dcm", "", {},
        false, mended);
    row("DICOM PlanarConfiguration 4", "dicom-planar-configuration-4.dcm", "", {}, false, mended);
    row("DICOM cut inside its meta header", "dicom-cut-in-its-header.dcm", "", {}, false, mended);
    // With the machine's memory the reader takes 13 GiB for this 3.4 KB file
    // before its time is up, and 3.7 GiB for the 1 KB NRRD file; with
    // kTestMemory the memory check refuses both.
    row("NIfTI of 3.4 KB announcing 1500³", "nifti-3kb-announcing-1500-cubed.nii", "", {}, false,
        mended);
    row("NRRD of 1 KB announcing 1200³", "nrrd-1kb-announcing-1200-cubed.nrrd", "", {}, false,
        mended);

    // The reader stopped on these before the importer refused them from
    // their headers. teem's error messages overran a fixed buffer with the
    // header's text.
    row("NRRD encoding: raw followed by 1000 A", "nrrd-encoding-raw-then-1000-a.nrrd", "", {},
        false, mended);
    row("NRRD data file list naming a file of 1000 characters", "nrrd-data-file-list-long-name",
        "v.nhdr", {}, false, mended);
    // teem opens the files a pattern names, whatever they are: it waited for
    // a writer for ever.
    row("NRRD data-file pattern naming a FIFO", "nrrd-data-file-pattern-fifo.nhdr", "",
        {QStringLiteral("slice0.raw"), QStringLiteral("slice1.raw")}, hangs, mended);
    row("MetaImage TransformMatrix entry of 1e308: hangs", "metaimage-transform-1e308.mha", "", {},
        hangs, mended);
    row("VTK SCALARS data type of 400 characters", "vtk-long-scalars-type.vtk", "", {}, false,
        mended);
    row("VTK spacing NaN: vnl_svd asserts", "vtk-spacing-nan.vtk", "", {}, false, mended);
    row("MRC nsymbt −1: an allocation of 4 GiB", "mrc-nsymbt-minus-one.mrc", "", {}, false, mended);
    row("MRC cell of NaN: vnl_svd asserts", "mrc-cell-of-nan.mrc", "", {}, false, mended);
    row("TIFF page directories that loop: hangs", "tiff-page-directories-loop.tif", "", {}, hangs,
        mended);
    row("TIFF pages that differ in size: a heap overrun", "tiff-pages-differ-in-size.tif", "", {},
        false, mended);
    row("TIFF tag values that ITK's ReadTIFFTags overruns",
        "tiff-tag-values-overrun-readtifftags.tif", "", {}, false, mended);
    // With the machine's memory the reader took GiBs within seconds.
    row("TIFF first page of 2³¹ rows", "tiff-first-page-2-31-rows.tif", "", {}, hangs, mended);
    row("MetaImage with corrupt zlib data", "metaimage-corrupt-zlib.mha", "", {}, false, mended);
    // Found by fuzz_volume_importer: compressed data and an ElementDataFile
    // that names nothing; MetaIO asked for 2⁶³ bytes.
    row("MetaImage compressed, its ElementDataFile naming no file",
        "metaimage-compressed-data-named-no-file.mha", "", {}, false, mended);
    // Found by fuzz_volume_importer after the mends: tags ITK's copy of
    // libtiff copied by their count and type past its buffers.
    row("TIFF tag of a type TIFF does not define", "tiff-tag-of-an-undefined-type.tif", "", {},
        false, mended);
    row("TIFF tag whose values lie outside the file", "tiff-tag-values-outside-the-file.tif", "",
        {}, false, mended);
    // Should improve: a custom tag whose count is not the one libtiff's
    // field table gives it still overruns ITK's ReadTIFFTags, in the reader.
    row("TIFF custom tag whose count overruns ReadTIFFTags",
        "tiff-custom-tag-count-overruns-readtifftags.tif");
    // Should improve: libnetcdf aborts on this MINC 1 header, in the reader.
    row("MINC 1 header libnetcdf aborts on", "minc1-netcdf-header-aborts.mnc");
    // Found by fuzz_volume_importer: GDCM asserts ("Pixel type larger than
    // output") on a series of 2 bits stored in 16 with a rescale whose
    // range fits a smaller type; refused from the header now.
    row("DICOM series of 2 bits stored with a rescale: GDCM asserts",
        "dicom-series-bits-stored-2-with-rescale", "", {}, false, mended);
    // Should improve (found by fuzz_volume_importer, stops the reader):
    // libhdf5 copies an attribute of this MINC 2 file past its buffer (seen
    // by the sanitizers only: without them the reader reads a volume).
    row("MINC 2 whose attribute libhdf5 copies past its buffer",
        "minc2-hdf5-attribute-overruns-memcpy.mnc");
    // libminc reads this file differently from run to run (the campaign saw
    // other extents each time): refused as too long on a side, or the reader
    // stops in its allocation. Either way, not a volume.
    row("MINC 2 with a damaged dimension: an allocation beyond memory",
        "minc2-mutated-dimension-allocates.mnc");
}

void TestRefusedFiles::refusedInBoundedTime()
{
    QFETCH(QString, fixture);
    QFETCH(QString, read);
    QFETCH(QStringList, fifos);
    QFETCH(bool, hangs);
    QFETCH(bool, stoppedAllowed);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY2(copyFixture(kCrashers + fixture, dir.path()), qPrintable(fixture));
    const QString copied = dir.filePath(fixture);
    const QString path = read.isEmpty() ? copied : copied + QLatin1Char('/') + read;
    for (const QString& fifo : fifos)
        QCOMPARE(
            ::mkfifo(QFile::encodeName(QFileInfo(path).dir().filePath(fifo)).constData(), 0600), 0);

    ReaderProcess::Limits limits = ReaderProcess::limitsFor(path);
    if (hangs)
        limits.seconds = kHangSeconds;
    limits.memoryBytes = kTestMemory;
    Verdict verdict = Verdict::Accepted;
    QString why;
    QElapsedTimer clock;
    clock.start();
    try {
        const ImportedVolume volume = ReaderProcess::read(path, {}, {}, limits);
        why = QStringLiteral("a volume of %1 × %2 × %3")
                  .arg(volume.x())
                  .arg(volume.y())
                  .arg(volume.z());
    } catch (const VolumeImportError& e) {
        verdict =
            e.kind() == VolumeImportError::Kind::Stopped ? Verdict::Stopped : Verdict::Refused;
        why = e.detail();
    } catch (const VolumeFormatError& e) {
        verdict = Verdict::Refused;
        why = e.detail();
    } catch (const VolumeMemoryError& e) {
        verdict = Verdict::Refused;
        why = QString::fromUtf8(e.what());
    }
    const qint64 elapsed = clock.elapsed();
    qInfo("%s in %lld ms: %s", qPrintable(verdictName(verdict)), elapsed, qPrintable(why));

    // The reader's limit bounds the reading, whatever the file does; the
    // margin is for a loaded machine, not for the reader.
    QVERIFY2(elapsed < 1000 * qint64(limits.seconds) + 15000, qPrintable(QString::number(elapsed)));
    QVERIFY2(verdict != Verdict::Accepted, qPrintable(why));
    if (!stoppedAllowed)
        QVERIFY2(verdict == Verdict::Refused, qPrintable(why));
}

void TestRefusedFiles::hostileZarrStoresRefused_data()
{
    QTest::addColumn<QString>("hostile"); // what stands where the store's file should be
    QTest::addColumn<QString>("file");    // that file, in the store
    QTest::addColumn<QString>("reason");  // in the refusal's detail
    QTest::newRow("a chunk that is a FIFO") << "fifo"
                                            << "0.0.0"
                                            << "regular file";
    QTest::newRow("a chunk linked outside the store") << "link"
                                                      << "0.0.0"
                                                      << "outside";
    QTest::newRow(".zarray a FIFO") << "fifo"
                                    << ".zarray"
                                    << "regular file";
    QTest::newRow(".zarray linked outside the store") << "link"
                                                      << ".zarray"
                                                      << "outside";
}

// Through the reader process, as the application opens a store: refused
// with the reason, in bounded time (a FIFO opened for reading would wait
// for a writer for ever).
void TestRefusedFiles::hostileZarrStoresRefused()
{
    QFETCH(QString, hostile);
    QFETCH(QString, file);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString store = dir.filePath(QStringLiteral("store.zarr"));
    QVERIFY(QDir().mkpath(store));
    QVERIFY(writeFile(store + QStringLiteral("/.zarray"), kZarray));
    QVERIFY(writeFile(store + QStringLiteral("/0.0.0"), kChunk));
    const QString outside = dir.filePath(file);
    QVERIFY(QFile::rename(store + QLatin1Char('/') + file, outside));
    const QByteArray target = QFile::encodeName(store + QLatin1Char('/') + file);
    if (hostile == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(target.constData(), 0600), 0);
    else
        QVERIFY(QFile::link(outside, store + QLatin1Char('/') + file));

    ReaderProcess::Limits limits = ReaderProcess::limitsFor(store);
    limits.seconds = kHangSeconds;
    limits.memoryBytes = kTestMemory;
    QElapsedTimer clock;
    clock.start();
    QString why;
    try {
        ReaderProcess::read(store, {}, {}, limits);
        why = QStringLiteral("a volume");
    } catch (const VolumeImportError& e) {
        why = e.kind() == VolumeImportError::Kind::Stopped
                  ? QStringLiteral("stopped: ") + e.detail()
                  : e.detail();
    } catch (const VolumeFormatError& e) {
        why = e.detail();
    }
    QVERIFY2(clock.elapsed() < 1000 * qint64(kHangSeconds), qPrintable(why));
    QVERIFY2(why.contains(reason), qPrintable(why));
}

void TestRefusedFiles::readAsWritten_data()
{
    // Read once from memory the reader never wrote, which differed from run
    // to run; now the values the files hold (written by tifffile: 70000 +
    // a step, and its negative).
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::newRow("TIFF stack of uint32") << "tiff-stack-of-uint32.tif" << 70000.0 << 70002.0;
    QTest::newRow("TIFF stack of int32") << "tiff-stack-of-int32.tif" << -70002.0 << -70000.0;
}

void TestRefusedFiles::readAsWritten()
{
    QFETCH(QString, fixture);
    QFETCH(double, low);
    QFETCH(double, high);
    ImportOptions options;
    options.memoryLimit = kTestMemory;
    const ImportedVolume volume = ReaderProcess::read(kCrashers + fixture, options);
    QCOMPARE(volume.x(), 4);
    QCOMPARE(volume.y(), 3);
    QCOMPARE(volume.z(), 3);
    QCOMPARE(volume.mapping().low(), low);
    QCOMPARE(volume.mapping().high(), high);
}

void TestRefusedFiles::theParentReadsOnAfterwards()
{
    // After every refusal above, this process reads a good file as before.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    importtest::Pattern p;
    const QString path = importtest::writeNrrd(QDir(dir.path()), QStringLiteral("good.nrrd"), p);
    const ImportedVolume volume = ReaderProcess::read(path);
    QCOMPARE(volume.x(), p.x);
    QCOMPARE(volume.z(), p.z);
}

QTEST_GUILESS_MAIN(TestRefusedFiles)
#include "tst_refused_files.moc"
