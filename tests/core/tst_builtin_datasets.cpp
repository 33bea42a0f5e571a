/*
 * Checks the two compressed volumes in the data directory, first as bzip2 files, then as inflated
 * voxel blocks, and finally against a fresh run of the generator program. The tests of content
 * take their bytes from `dataset()`, which inflates each volume once and keeps it, and read voxels
 * through helpers that share one layout: three little-endian 16-bit extents, then the voxels. The
 * content tests examine value histograms and single voxels against fixed bands and positions. The
 * generator tests run the real executable in temporary directories and compare its files, exit
 * code and error text.
 */
#include "Bzip2.h"
#include "Volume.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <algorithm>
#include <bzlib.h>
#include <map>
#include <vector>

namespace {

// `QUENFAR_BIN_DIR` has to be a string literal, since it is joined to the path at compile time.
// The data is looked up relative to the binary directory, not to the working directory.
const QString kDataDir = QStringLiteral(QUENFAR_BIN_DIR "/../share/quenfar/");
const QString kGenerator = QStringLiteral(QUENFAR_BIN_DIR "/quenfar-datagen");
const QString kBeetle = QStringLiteral("stagbeetle277x277x164.dat.bz2");
const QString kTree = QStringLiteral("XMasTree.dat.bz2");

// An unreadable file and an empty one both come back as empty bytes, so callers check `isEmpty()`
// before they rely on the content.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Inflates with libbz2 itself, stopping at the first stream's end, and says
// whether that stream was complete and how many bytes followed it.
struct Inflation {
    bool complete = false;
    unsigned int trailingBytes = 0;
    QByteArray content;
};

Inflation inflateFirstStream(const QByteArray& compressed)
{
    Inflation result;
    bz_stream stream{};
    // A failed initialisation returns the defaults, `complete` false, and the caller's check fails
    // on that.
    if (BZ2_bzDecompressInit(&stream, 0, 0) != BZ_OK)
        return result;
    // libbz2 declares `next_in` without const but only reads through it. `compressed` must outlive
    // the loop because the stream keeps a bare pointer into it.
    stream.next_in = const_cast<char*>(compressed.constData());
    stream.avail_in = static_cast<unsigned int>(compressed.size());
    QByteArray chunk(1 << 20, '\0');
    for (;;) {
        stream.next_out = chunk.data();
        stream.avail_out = static_cast<unsigned int>(chunk.size());
        const int rc = BZ2_bzDecompress(&stream);
        // Appended before `rc` is examined: the call that reports the stream's end can also
        // deliver the last bytes, which would otherwise be lost.
        result.content.append(chunk.constData(), chunk.size() - stream.avail_out);
        if (rc == BZ_STREAM_END) {
            result.complete = true;
            break;
        }
        // Out of input before the end marker: a truncated stream.
        if (rc != BZ_OK || (stream.avail_in == 0 && stream.avail_out != 0))
            break;
    }
    // Input the decoder has not consumed; 0 when the stream ends exactly with the file.
    result.trailingBytes = stream.avail_in;
    BZ2_bzDecompressEnd(&stream);
    return result;
}

// The inflated datasets, each read and inflated once for the whole run.
const QByteArray& dataset(const QString& name)
{
    // Adding to a `std::map` leaves references to its other elements valid, so a block returned
    // earlier survives the loading of the second one.
    static std::map<QString, QByteArray> cache;
    auto found = cache.find(name);
    if (found == cache.end()) {
        const QByteArray compressed = readFile(kDataDir + name);
        // An unreadable file is cached as an empty block instead of being passed to `bunzip2`,
        // which throws on empty input. The tests then fail on their own checks.
        found =
            cache.emplace(name, compressed.isEmpty() ? QByteArray() : bunzip2(compressed)).first;
    }
    return found->second;
}

// The 16-bit word at `index` (0–2 the extents, then the voxels); 0 past the
// end, so that a short block fails the checks instead of reading beyond it.
std::uint16_t word(const QByteArray& block, qsizetype index)
{
    // In a block of 8 bytes, index 3 reads bytes 6 and 7, while index 4 would need 10 bytes and
    // gives 0.
    if (index < 0 || 2 * index + 2 > block.size())
        return 0;
    return qFromLittleEndian<std::uint16_t>(block.constData() + 2 * index);
}

struct Extents {
    int x;
    int y;
    int z;
};

Extents extentsOf(const QByteArray& block)
{
    return {word(block, 0), word(block, 1), word(block, 2)};
}

// x runs fastest, then y, then z, after the three extent words. With extents 277 × 277 × 164,
// voxel (1, 2, 0) is word 3 + 1 + 277 · 2 = 558. Only the ends of the block are checked: an `i`
// equal to the x extent silently reads the next row.
std::uint16_t voxel(const QByteArray& block, int i, int j, int k)
{
    const Extents e = extentsOf(block);
    return word(block, 3 + qsizetype(i) + qsizetype(e.x) * (j + qsizetype(e.y) * k));
}

// Counts of voxels per value, air included.
std::vector<qint64> histogram(const QByteArray& block)
{
    // One counter for each value 16 bits can hold, so no voxel can index past the end.
    std::vector<qint64> counts(65536, 0);
    const auto* bytes = reinterpret_cast<const uchar*>(block.constData());
    // Starts behind the 6 bytes of extents; an odd byte at the end is left out.
    for (qsizetype at = 6; at + 1 < block.size(); at += 2)
        ++counts[qFromLittleEndian<std::uint16_t>(bytes + at)];
    return counts;
}

// The range is half-open: `from` counts, `to` does not.
qint64 countIn(const std::vector<qint64>& counts, int from, int to)
{
    qint64 sum = 0;
    for (int v = from; v < to; ++v)
        sum += counts[std::size_t(v)];
    return sum;
}

// Waits up to four minutes. `exitCode` becomes -1 when the program does not start, crashes or runs
// out of time, which keeps these apart from an exit code of its own. `errors` is left as it was
// unless the process finished.
QByteArray runGenerator(const QStringList& arguments, int* exitCode, QByteArray* errors)
{
    QProcess process;
    process.start(kGenerator, arguments);
    if (!process.waitForFinished(240000)) {
        process.kill();
        // Lets the killed process end before the `QProcess` is destroyed.
        process.waitForFinished();
        *exitCode = -1;
        return {};
    }
    *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    *errors = process.readAllStandardError();
    return process.readAllStandardOutput();
}

// The caller must have added the single column `name` first.
void addBothDatasets()
{
    QTest::newRow("beetle") << kBeetle;
    QTest::newRow("tree") << kTree;
}

} // namespace

// Qt Test calls each `_data` slot before the test of the same name and runs that test once per
// row.
class TestBuiltinDatasets : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void isOneCompleteBzip2Stream_data();
    void isOneCompleteBzip2Stream();
    void loadsWithItsExtents_data();
    void loadsWithItsExtents();
    void holdsTwelveBitIntensitiesWithAirOutside_data();
    void holdsTwelveBitIntensitiesWithAirOutside();
    void hasSeparateDensityPopulations_data();
    void hasSeparateDensityPopulations();
    void beetleShellIsDenserThanItsInterior_data();
    void beetleShellIsDenserThanItsInterior();
    void generatorWritesTheSameBytesAgain();
    void generatorFailsWithAMessage_data();
    void generatorFailsWithAMessage();
};

void TestBuiltinDatasets::isOneCompleteBzip2Stream_data()
{
    QTest::addColumn<QString>("name");
    addBothDatasets();
}

void TestBuiltinDatasets::isOneCompleteBzip2Stream()
{
    QFETCH(QString, name);
    const QByteArray compressed = readFile(kDataDir + name);
    QVERIFY2(!compressed.isEmpty(), qPrintable(QStringLiteral("cannot read ") + kDataDir + name));
    // "BZh1": a bzip2 stream with 100k blocks, which inflate in parallel.
    QCOMPARE(compressed.left(4), QByteArray("BZh1"));
    // `bunzip2` ignores whatever follows the first stream, so it could not reveal trailing bytes.
    // Inflating with libbz2 directly shows them, and also gives a second result to compare with
    // `bunzip2`'s.
    const Inflation inflation = inflateFirstStream(compressed);
    QVERIFY(inflation.complete);
    QCOMPARE(inflation.trailingBytes, 0u);
    QCOMPARE(inflation.content, dataset(name));
}

void TestBuiltinDatasets::loadsWithItsExtents_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("z");
    QTest::newRow("beetle") << kBeetle << 277 << 277 << 164;
    QTest::newRow("tree upright along z") << kTree << 192 << 192 << 256;
}

void TestBuiltinDatasets::loadsWithItsExtents()
{
    QFETCH(QString, name);
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(int, z);
    const QByteArray& block = dataset(name);
    // The cast on `x` makes the whole product `qsizetype`. For the beetle it is 6 + 2 · 277 · 277
    // · 164 = 25 167 118 bytes.
    QCOMPARE(block.size(), 6 + 2 * qsizetype(x) * y * z);
    // The application's own loader accepts it as it is.
    const Volume volume = Volume::fromBlock(block);
    QCOMPARE(int(volume.x()), x);
    QCOMPARE(int(volume.y()), y);
    QCOMPARE(int(volume.z()), z);
    QVERIFY(volume.statistics().maxsum > 0.0f);
}

void TestBuiltinDatasets::holdsTwelveBitIntensitiesWithAirOutside_data()
{
    QTest::addColumn<QString>("name");
    addBothDatasets();
}

void TestBuiltinDatasets::holdsTwelveBitIntensitiesWithAirOutside()
{
    QFETCH(QString, name);
    const QByteArray& block = dataset(name);
    QVERIFY(!block.isEmpty());
    const auto counts = histogram(block);
    // Twelve bits end at 4095, so nothing may be counted from 4096 up.
    QCOMPARE(countIn(counts, 4096, 65536), qint64(0));
    const Extents e = extentsOf(block);
    for (int corner = 0; corner < 8; ++corner) {
        // Each bit of `corner` picks the near or far end of one axis: 5 is binary 101, hence far
        // in x, near in y, far in z.
        const int i = corner & 1 ? e.x - 1 : 0;
        const int j = corner & 2 ? e.y - 1 : 0;
        const int k = corner & 4 ? e.z - 1 : 0;
        QCOMPARE(voxel(block, i, j, k), std::uint16_t(0));
    }
    // Most of the range is used, and the top of it by real features rather
    // than by a few noisy voxels.
    int maximum = 4095;
    // Values above 4095 were ruled out above, so a block with at least one voxel has a non-zero
    // count at which this stops.
    while (counts[std::size_t(maximum)] == 0)
        --maximum;
    QVERIFY2(maximum >= 3800, qPrintable(QString::number(maximum)));
    QVERIFY2(countIn(counts, 3800, 4096) >= 500,
             qPrintable(QString::number(countIn(counts, 3800, 4096))));
    // Mostly air, but not empty.
    const qint64 total = block.size() / 2 - 3;
    // `total` is the number of 16-bit words less the three extents.
    QVERIFY(counts[0] > total / 2);
    QVERIFY(counts[0] < total);
}

void TestBuiltinDatasets::hasSeparateDensityPopulations_data()
{
    // Two populations of voxels (each a band of intensities) with a band of
    // the same width between them that holds far fewer voxels: the materials
    // stay apart, so a transfer function can pick one of them.
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("low");
    QTest::addColumn<int>("valley");
    QTest::addColumn<int>("high");
    QTest::addColumn<int>("width");
    // With a width of 600 the bands are [900, 1500), [1600, 2200) and [2800, 3400); the tree's,
    // 300 wide, are [700, 1000), [1050, 1350) and [1500, 1800). They must not overlap, or voxels
    // would count twice.
    QTest::newRow("beetle soft tissue and chitin") << kBeetle << 900 << 1600 << 2800 << 600;
    QTest::newRow("tree needle core and needle tips") << kTree << 700 << 1050 << 1500 << 300;
}

void TestBuiltinDatasets::hasSeparateDensityPopulations()
{
    QFETCH(QString, name);
    QFETCH(int, low);
    QFETCH(int, valley);
    QFETCH(int, high);
    QFETCH(int, width);
    const QByteArray& block = dataset(name);
    QVERIFY(!block.isEmpty());
    const auto counts = histogram(block);
    // Air is left out, as it makes up more than half of the block and would swamp the shares
    // below.
    const qint64 solid = countIn(counts, 1, 4096);
    const qint64 lowCount = countIn(counts, low, low + width);
    const qint64 valleyCount = countIn(counts, valley, valley + width);
    const qint64 highCount = countIn(counts, high, high + width);
    const QByteArray counted = QByteArray::number(lowCount) + " / " +
                               QByteArray::number(valleyCount) + " / " +
                               QByteArray::number(highCount) + " of " + QByteArray::number(solid);
    QVERIFY2(lowCount >= solid / 10, counted.constData());
    QVERIFY2(highCount >= solid / 10, counted.constData());
    // Strictly more than twice: of 1000 solid voxels a band needs at least 100, and a low band of
    // just 100 allows at most 49 in the valley. A block of nothing but air fails here too, since 0
    // > 0 is false.
    QVERIFY2(lowCount > 2 * valleyCount, counted.constData());
    QVERIFY2(highCount > 2 * valleyCount, counted.constData());
}

void TestBuiltinDatasets::beetleShellIsDenserThanItsInterior_data()
{
    // A point deep inside each main body part, off the mid-line seam.
    QTest::addColumn<int>("i");
    QTest::addColumn<int>("j");
    QTest::addColumn<int>("k");
    // Positions are voxel indices fitted to the beetle's present shape and extents; a change to
    // its geometry may require new ones.
    QTest::newRow("abdomen") << 158 << 70 << 90;
    QTest::newRow("pronotum") << 153 << 150 << 92;
    QTest::newRow("head") << 153 << 186 << 91;
}

void TestBuiltinDatasets::beetleShellIsDenserThanItsInterior()
{
    QFETCH(int, i);
    QFETCH(int, j);
    QFETCH(int, k);
    const QByteArray& block = dataset(kBeetle);
    QVERIFY(!block.isEmpty());
    const int inside = voxel(block, i, j, k);
    QVERIFY2(inside >= 900 && inside <= 1500, qPrintable(QString::number(inside)));
    // Upwards from the inside to the air above, the ray crosses the shell:
    // much denser than the tissue, with no air before it.
    int shell = 0;
    int top = k;
    // Climbs one voxel at a time and stops below the first air voxel or at the top layer, keeping
    // the densest value met.
    while (top + 1 < extentsOf(block).z && voxel(block, i, j, top + 1) != 0) {
        ++top;
        shell = std::max(shell, int(voxel(block, i, j, top)));
    }
    // 2800 is also where the beetle's high band starts in the population test.
    QVERIFY2(shell >= 2800, qPrintable(QString::number(shell)));
    // Tells the two ways out of the loop apart: stopped by the edge, `top` is 163 of 164 layers
    // and the check fails.
    QVERIFY(top + 1 < extentsOf(block).z); // air above the back
}

void TestBuiltinDatasets::generatorWritesTheSameBytesAgain()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString outDir = dir.filePath(QStringLiteral("out"));
    int exitCode = 0;
    QByteArray errors;
    // `outDir` does not exist yet, so the generator has to create it.
    runGenerator({outDir}, &exitCode, &errors);
    QVERIFY2(exitCode == 0, errors.constData());
    // Exactly the two files: no temporary left behind.
    const QStringList written = QDir(outDir).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    // The sort by name is case-sensitive, which puts the capital X before the small s. Hidden
    // files are listed so that a leftover dot file would show.
    QCOMPARE(written, (QStringList{kTree, kBeetle}));
    for (const QString& name : {kBeetle, kTree}) {
        const QByteArray built = readFile(kDataDir + name);
        // Without this, two unreadable files would compare equal as empty bytes.
        QVERIFY(!built.isEmpty());
        QVERIFY2(readFile(outDir + QLatin1Char('/') + name) == built, qPrintable(name));
    }
}

void TestBuiltinDatasets::generatorFailsWithAMessage_data()
{
    QTest::addColumn<bool>("withOutDir");
    QTest::addColumn<QByteArray>("message");
    QTest::newRow("no output directory") << false << QByteArray("usage: quenfar-datagen OUTDIR\n");
    // Only the start of the message is compared, so this row fixes the program's prefix and leaves
    // the rest open.
    QTest::newRow("output directory under a file") << true << QByteArray("quenfar-datagen: ");
}

void TestBuiltinDatasets::generatorFailsWithAMessage()
{
    QFETCH(bool, withOutDir);
    QFETCH(QByteArray, message);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString plainFile = dir.filePath(QStringLiteral("file"));
    QFile file(plainFile);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QStringList arguments;
    // A directory cannot be created beneath a regular file, whatever the user's permissions, so
    // the failure does not depend on who runs the test.
    if (withOutDir)
        arguments << plainFile + QStringLiteral("/out");
    int exitCode = 0;
    QByteArray errors;
    runGenerator(arguments, &exitCode, &errors);
    // Exactly 1: a crash or a timeout gives -1 and does not pass for an orderly failure.
    QCOMPARE(exitCode, 1);
    QVERIFY2(errors.startsWith(message), errors.constData());
    QCOMPARE(QFileInfo(plainFile).size(), qint64(0)); // the file in the way is untouched
}

// Runs with a `QCoreApplication` only, so no display is needed.
QTEST_GUILESS_MAIN(TestBuiltinDatasets)
#include "tst_builtin_datasets.moc"
