#include "Bzip2.h"
#include "LoadedVolume.h"
#include "NamedException.h"
#include "ResourceLocator.h"
#include "Volume.h"
#include "VolumeChoice.h"
#include "VolumeFixtures.h"
#include "VolumeFormatError.h"
#include "VolumeMemoryError.h"
#include "VolumeSource.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// Bytes that bzip2 cannot shrink: a stream about as long as its content.
QByteArray noise(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(7);
    generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    return bytes;
}

// What the loader makes of a file: the class of its verdict ("good",
// "format", "bzip2", "memory") and the words the user reads with it.
struct Verdict {
    QString kind;
    QString detail;
};

Verdict readAsVolume(const QString& path, const InflationProgress& progress = {})
{
    try {
        Volume::fromBlock(VolumeSource::readFile(path, progress));
        return {QStringLiteral("good"), {}};
    } catch (const VolumeFormatError& e) {
        return {QStringLiteral("format"), e.detail()};
    } catch (const VolumeMemoryError& e) {
        return {QStringLiteral("memory"), QString::fromUtf8(e.what())};
    } catch (const NamedException& e) {
        return {e.name(), e.reason()};
    }
}

// The volume's block as a .dat file holds it.
QByteArray blockOf(const Volume& v)
{
    return volumeBlock(v.x(), v.y(), v.z(), {}).left(Volume::kHeaderSize) +
           QByteArray(reinterpret_cast<const char*>(v.voxelBytes()), qsizetype(2 * v.voxelCount()));
}

} // namespace

class TestVolumeSource : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void loadsTheChosenVolume_data();
    void loadsTheChosenVolume();
    void unreadableSourcesGiveFormatError_data();
    void unreadableSourcesGiveFormatError();
    void inflationFailureIsNamed();
    void fileLongerOrShorterThanItsHeaderIsRefused_data();
    void fileLongerOrShorterThanItsHeaderIsRefused();
    void bigFileIsCheckedBeforeItIsRead();
    void compressedVerdicts_data();
    void compressedVerdicts();
    void collectionReadAsVolumes_data();
    void collectionReadAsVolumes();
    void memoryThatCannotBeHadIsNamedBeforeInflating();
    void onlyRegularFilesAreOpened();

private:
    // Kept out of the slots section, since Qt Test would otherwise treat it as a test. It returns
    // the full path, which can go straight into a FakeChooser.
    QString write(const QString& name, const QByteArray& bytes);

    // Shared by the tests and removed with its contents when the test object is destroyed, so file
    // names must not clash between tests.
    QTemporaryDir dir_;
    // The three volumes are kept uncompressed, as the bytes that read() must return.
    QByteArray beetle_;
    QByteArray tree_;
    QByteArray picked_;
};

QString TestVolumeSource::write(const QString& name, const QByteArray& bytes)
{
    return fixtures::writeFile(dir_, name, bytes);
}

void TestVolumeSource::initTestCase()
{
    QVERIFY(dir_.isValid());
    beetle_ = volumeBlock(2, 2, 1, {1, 2, 3, 4});
    tree_ = volumeBlock(1, 1, 3, {9, 8, 7});
    picked_ = volumeBlock(3, 1, 1, {100, 200, 300});
    write(QStringLiteral("stagbeetle277x277x164.dat.bz2"), bzip2(beetle_));
    write(QStringLiteral("XMasTree.dat.bz2"), bzip2(tree_));
    write(QStringLiteral("picked.dat"), picked_);
    write(QStringLiteral("picked.dat.bz2"), bzip2(picked_));
    write(QStringLiteral("pickedbz2"), bzip2(picked_));
    write(QStringLiteral("compressed-but-named.dat"), bzip2(picked_));
}

void TestVolumeSource::loadsTheChosenVolume_data()
{
    QTest::addColumn<int>("index");      // of a built-in dataset, when no file is named
    QTest::addColumn<QString>("chosen"); // a file
    QTest::addColumn<QString>("expect"); // "beetle", "tree" or "picked"
    QTest::newRow("0: first built-in") << 0 << QString() << "beetle";
    QTest::newRow("1: second built-in") << 1 << QString() << "tree";
    QTest::newRow("a .dat file as read") << 0 << "picked.dat"
                                         << "picked";
    QTest::newRow("a .dat.bz2 file inflated") << 0 << "picked.dat.bz2"
                                              << "picked";
    QTest::newRow("any path ending in bz2 is inflated") << 0 << "pickedbz2"
                                                        << "picked";
}

void TestVolumeSource::loadsTheChosenVolume()
{
    QFETCH(int, index);
    QFETCH(QString, chosen);
    QFETCH(QString, expect);
    const QString path = chosen.isEmpty() ? QString() : QDir(dir_.path()).filePath(chosen);
    // A window means nothing to a .dat file, whose voxels are its
    // intensities: the loaded choice has none.
    const VolumeChoice choice = chosen.isEmpty() ? VolumeChoice::builtIn(index)
                                                 : VolumeChoice::file(path, IntensityWindow{0, 10});
    const LoadedVolume loaded = VolumeSource::load(choice, ResourceLocator({dir_.path()}));
    QCOMPARE(loaded.choice, chosen.isEmpty() ? choice : VolumeChoice::file(path));
    QVERIFY(!loaded.intensities);
    if (expect == QLatin1String("beetle"))
        QCOMPARE(blockOf(loaded.volume), beetle_);
    else if (expect == QLatin1String("tree"))
        QCOMPARE(blockOf(loaded.volume), tree_);
    else
        QCOMPARE(blockOf(loaded.volume), picked_);
}

void TestVolumeSource::unreadableSourcesGiveFormatError_data()
{
    // A file that cannot be read is refused by the reader, saying why; a
    // built-in one that is missing gives an empty block, which fails
    // validation, and so does an index that names no dataset.
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("resourceDir");
    QTest::addColumn<QString>("detail");
    QTest::newRow("missing file") << 2 << "no-such-file.dat" << QString() << "no such file";
    QTest::newRow("missing .bz2 file")
        << 2 << "no-such-file.dat.bz2" << QString() << "no such file";
    QTest::newRow("a folder") << 2 << "." << QString() << "is a directory";
    QTest::newRow("a device") << 2 << "/dev/zero" << QString() << "not a regular file";
    QTest::newRow("empty .dat file")
        << 2 << "empty.dat" << QString() << "the file has 0 bytes, fewer than its 6-byte header";
    QTest::newRow("missing built-in") << 0 << QString() << "/nonexistent"
                                      << "the file has 0 bytes, fewer than its 6-byte header";
    QTest::newRow("no such built-in")
        << 2 << QString() << QString() << "the file has 0 bytes, fewer than its 6-byte header";
}

void TestVolumeSource::unreadableSourcesGiveFormatError()
{
    QFETCH(int, index);
    QFETCH(QString, chosen);
    QFETCH(QString, resourceDir);
    QFETCH(QString, detail);
    write(QStringLiteral("empty.dat"), {});
    const VolumeChoice choice = chosen.isEmpty()
                                    ? VolumeChoice::builtIn(index)
                                    : VolumeChoice::file(QDir(dir_.path()).filePath(chosen));
    try {
        VolumeSource::load(choice,
                           ResourceLocator({resourceDir.isEmpty() ? dir_.path() : resourceDir}));
        QFAIL("an unreadable source gave a volume");
    } catch (const VolumeFormatError& e) {
        QCOMPARE(e.detail(), detail);
    }
}

void TestVolumeSource::inflationFailureIsNamed()
{
    const QByteArray good = bzip2(picked_);
    write(QStringLiteral("truncated.dat.bz2"), good.left(good.size() - 1));
    write(QStringLiteral("empty.dat.bz2"), {});
    for (const QString& name :
         {QStringLiteral("truncated.dat.bz2"), QStringLiteral("empty.dat.bz2")}) {
        QVERIFY_THROWS_EXCEPTION(
            NamedException, VolumeSource::load(VolumeChoice::file(QDir(dir_.path()).filePath(name)),
                                               ResourceLocator({dir_.path()})));
    }
}

void TestVolumeSource::fileLongerOrShorterThanItsHeaderIsRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("detail");
    const QString expected = QStringLiteral("header says 3 × 1 × 1, so 12 bytes are expected; ");
    QTest::newRow("one byte short")
        << "short.dat" << picked_.left(11) << expected + QStringLiteral("the file has 11");
    QTest::newRow("compressed content named .dat, not inflated")
        << "compressed-but-named.dat" << bzip2(picked_)
        << QStringLiteral("header says 23106 × 14696 × 16689, so 11334026471334 bytes are "
                          "expected; the file has %1")
               .arg(bzip2(picked_).size());
    // Zeros that inflate far past what the header announces: inflation stops
    // just past the announced length.
    QTest::newRow("a decompression bomb")
        << "bomb.dat.bz2" << bzip2(volumeBlock(2, 2, 2, {}) + QByteArray(20'000'000, '\0'))
        << QStringLiteral("header says 2 × 2 × 2, so 22 bytes are expected; the file inflates "
                          "to more");
}

void TestVolumeSource::fileLongerOrShorterThanItsHeaderIsRefused()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, detail);
    try {
        VolumeSource::load(VolumeChoice::file(write(name, bytes)), ResourceLocator({dir_.path()}));
        QFAIL("a file that is not a volume was read");
    } catch (const VolumeFormatError& e) {
        QCOMPARE(e.detail(), detail);
    }
}

void TestVolumeSource::bigFileIsCheckedBeforeItIsRead()
{
    // 4 GiB that the header says should be 22 bytes: refused from its size,
    // without the 4 GiB ever being read into memory.
    const QString path = write(QStringLiteral("sparse.dat"), volumeBlock(2, 2, 2, {}).left(6));
    QFile sparse(path);
    QVERIFY(sparse.resize(qint64(4) << 30));
    QVERIFY_THROWS_EXCEPTION(VolumeFormatError, VolumeSource::load(VolumeChoice::file(path),
                                                                   ResourceLocator({dir_.path()})));
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    QVERIFY2(usage.ru_maxrss < 1024 * 1024, qPrintable(QString::number(usage.ru_maxrss))); // KiB
}

void TestVolumeSource::compressedVerdicts_data()
{
    QTest::addColumn<QByteArray>("content"); // inflated
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("detail");
    // 2 × 300 × 400 voxels of noise: many chunks of output, in a stream of
    // five blocks at level 1 that is about as long as the volume.
    const QByteArray volume = volumeBlock(2, 300, 400, {}) + noise(2 * 2 * 300 * 400);
    const QString announced =
        QStringLiteral("header says 2 × 300 × 400, so %1 bytes are expected; ").arg(volume.size());
    QTest::newRow("exactly the announced length") << volume << "good" << QString();
    QTest::newRow("one byte short")
        << volume.chopped(1) << "format"
        << announced + QStringLiteral("the file has %1").arg(volume.size() - 1);
    QTest::newRow("one byte more") << volume + QByteArray(1, '\7') << "format"
                                   << announced + QStringLiteral("the file inflates to more");
    // The header announces half a petabyte; a stream of a few hundred bytes
    // cannot make that much, so it is inflated as it comes and ends short.
    QTest::newRow("more announced than the stream can hold")
        << volumeBlock(65535, 65535, 65535, {}) + QByteArray(3'000'000, '\1') << "format"
        << QStringLiteral("header says 65535 × 65535 × 65535, so 562924184010756 bytes are "
                          "expected; the file has 3000006");
    QTest::newRow("a decompression bomb past a large announcement")
        << volumeBlock(100, 100, 100, {}) + QByteArray(20'000'000, '\0') << "format"
        << QStringLiteral("header says 100 × 100 × 100, so 2000006 bytes are expected; the file "
                          "inflates to more");
}

void TestVolumeSource::compressedVerdicts()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, kind);
    QFETCH(QString, detail);
    const Verdict verdict =
        readAsVolume(write(QStringLiteral("verdict.dat.bz2"), bzip2(content, 1)));
    QCOMPARE(verdict.kind, kind);
    QCOMPARE(verdict.detail, detail);
}

void TestVolumeSource::collectionReadAsVolumes_data()
{
    // None of the collection's streams holds a volume: each that inflates
    // gets the format error, with its whole first stream's length, and each
    // that must fail gets the bzip2 error. Their first bytes announce
    // volumes of terabytes, which must not be mistaken for the memory
    // verdict.
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("detail"); // how it ends
    const QDir collection(QStringLiteral(QUENFAR_SHARED_TESTDATA "/bzip2"));
    QFile manifest(collection.filePath(QStringLiteral("MANIFEST.tsv")));
    if (!manifest.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QTest::newRow("collection missing") << QString() << QString() << QString();
        return;
    }
    while (!manifest.atEnd()) {
        const QByteArray line = manifest.readLine().trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QList<QByteArray> f = line.split('\t');
        QVERIFY2(f.size() >= 3 && (f[1] == "inflate" || f[1] == "fail"), line.constData());
        const QString path = collection.filePath(QString::fromUtf8(f[0]));
        if (f[1] == "fail") {
            QTest::newRow(f[0].constData()) << path << "bzip2"
                                            << "BZ2_bzDecompress failed";
            continue;
        }
        const qint64 length = f[2].toLongLong();
        QTest::newRow(f[0].constData())
            << path << "format"
            << (length < 6 ? QStringLiteral("the file has %1 bytes, fewer than its 6-byte header")
                                 .arg(length)
                           : QStringLiteral("; the file has %1").arg(length));
    }
}

void TestVolumeSource::collectionReadAsVolumes()
{
    QFETCH(QString, path);
    QFETCH(QString, kind);
    QFETCH(QString, detail);
    if (path.isEmpty())
        QSKIP("the shared bzip2 collection (../shared/testdata/bzip2) is not present");
    const QString copy = QDir(dir_.path()).filePath(QStringLiteral("collection.dat.bz2"));
    QFile::remove(copy);
    QVERIFY(QFile::copy(path, copy));
    const Verdict verdict = readAsVolume(copy);
    QCOMPARE(verdict.kind, kind);
    QVERIFY2(verdict.detail.endsWith(detail), qPrintable(verdict.detail));
}

void TestVolumeSource::memoryThatCannotBeHadIsNamedBeforeInflating()
{
    // A header announcing 1.3 TB, more than this machine or the sanitizer's
    // allocator gives, and a megabyte of stream, which could inflate that
    // far: the user reads why it cannot be loaded, not "std::bad_alloc",
    // and learns it at the first block, before the rest is inflated.
    const QByteArray compressed = bzip2(volumeBlock(65535, 65535, 160, {}) + noise(1'000'000), 1);
    const QString path = write(QStringLiteral("huge.dat.bz2"), compressed);
    qsizetype consumed = 0;
    const Verdict verdict =
        readAsVolume(path, [&](qsizetype done, qsizetype) { consumed = std::max(consumed, done); });
    QCOMPARE(verdict.kind, QStringLiteral("memory"));
    QCOMPARE(verdict.detail,
             QStringLiteral("not enough memory to load a volume of 65535 × 65535 × 160 (1 TiB)"));
    QVERIFY2(consumed < compressed.size() / 4,
             qPrintable(QStringLiteral("%1 of %2").arg(consumed).arg(compressed.size())));
}

void TestVolumeSource::onlyRegularFilesAreOpened()
{
    // A FIFO without a writer would block the reader for ever: refused
    // unopened, plain or compressed.
    const QString fifo = QDir(dir_.path()).filePath(QStringLiteral("pipe.dat"));
    QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString fifoBz2 = fifo + QStringLiteral(".bz2");
    QCOMPARE(mkfifo(QFile::encodeName(fifoBz2).constData(), 0600), 0);
    for (const QString& path : {fifo, fifoBz2}) {
        try {
            VolumeSource::load(VolumeChoice::file(path), ResourceLocator({dir_.path()}));
            QFAIL("a FIFO was read");
        } catch (const VolumeFormatError& e) {
            QCOMPARE(e.detail(), QStringLiteral("not a regular file"));
        }
        QVERIFY(!VolumeSource::readWholeFile(path));
    }
}

// This main creates no GUI application, so the tests run without a display; the fake chooser makes
// that possible.
QTEST_GUILESS_MAIN(TestVolumeSource)
#include "tst_volume_source.moc"
