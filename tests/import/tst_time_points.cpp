#include "ImportedVolume.h"
#include "ReaderProcess.h"
#include "ResourceLocator.h"
#include "Volume.h"
#include "VolumeChoice.h"
#include "VolumeLoader.h"

#include <QRegularExpression>
#include <QTest>
#include <cmath>

namespace {

// Written by nibabel (tools/fixtures/make_4d.py): 8 × 6 × 4 int16 voxels, 5
// time points; at time point t, −200 + 100 t + x + 2 y + z, but 800 + 100 t
// in the column x = t + 1. Over all time points: −200 … 1200.
const QString kFixture =
    QStringLiteral(QUENFAR_SOURCE_DIR "/tests/import/data/moving_mark_4d.nii.gz");
// The same stored in RAS order, turned onto LPS when read.
const QString kTurnedFixture =
    QStringLiteral(QUENFAR_SOURCE_DIR "/tests/import/data/moving_mark_4d_ras.nii.gz");
constexpr double kLow = -200;
constexpr double kHigh = 1200;

double sourceValue(int x, int y, int z, int t)
{
    return x == t + 1 ? 800 + 100 * t : -200 + 100 * t + x + 2 * y + z;
}

// The importer's linear mapping of the range over all time points.
int twelveBit(double v)
{
    return int(std::floor((v - kLow) * (4095.0 / (kHigh - kLow)) + 0.5));
}

const ResourceLocator kNoDatasets{QStringList()};

} // namespace

// A 4D image keeps every time point, with one mapping for all of them, when
// memory allows; otherwise its first, and says why.
class TestTimePoints : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void everyTimePointWithOneMapping_data();
    void everyTimePointWithOneMapping();
    void aTimePointBeyondTheFileIsTheLast();
    void aTurnedFileTurnsEveryTimePoint();
    void tooLittleMemoryKeepsTheFirst();
};

void TestTimePoints::initTestCase()
{
    ReaderProcess::setExecutable(QStringLiteral(QUENFAR_BIN_DIR "/quenfar-reader"));
}

void TestTimePoints::everyTimePointWithOneMapping_data()
{
    QTest::addColumn<int>("t");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("z");
    // The first time point alone reaches 800 only: its mark would be 4095.
    QTest::newRow("t 0, the darkest voxel") << 0 << 0 << 0 << 0;
    QTest::newRow("t 0, the mark") << 0 << 1 << 3 << 2;
    QTest::newRow("t 0, a far corner") << 0 << 7 << 5 << 3;
    QTest::newRow("t 2, the mark") << 2 << 3 << 0 << 0;
    QTest::newRow("t 4, where the mark was at t 0") << 4 << 1 << 3 << 2;
    QTest::newRow("t 4, the mark, the brightest voxel") << 4 << 5 << 2 << 1;
}

void TestTimePoints::everyTimePointWithOneMapping()
{
    QFETCH(int, t);
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(int, z);
    VolumeLoadResult result =
        VolumeLoader::load(VolumeChoice::file(kFixture).atTime(t), kNoDatasets);
    QVERIFY2(result.isLoaded(), qPrintable(result.message()));
    const LoadedVolume& loaded = *result.volume();
    QCOMPARE(loaded.timePoints(), 5);
    QCOMPARE(loaded.choice.timePoint(), t);
    QCOMPARE(loaded.choice.timePoints(), 5);
    QCOMPARE(loaded.choice.window(), std::optional(IntensityWindow{kLow, kHigh}));
    QCOMPARE(int(loaded.volume.value(x, y, z)), twelveBit(sourceValue(x, y, z, t)));
    // The series gives the same time point, and every other, from its memory.
    const Volume again = loaded.timeSeries->at(t);
    QCOMPARE(again.voxelBytes(), loaded.volume.voxelBytes());
    const Volume last = loaded.timeSeries->at(4);
    QCOMPARE(int(last.value(x, y, z)), twelveBit(sourceValue(x, y, z, 4)));
    // One histogram and one maxsum for all: every voxel of every time point.
    QCOMPARE(loaded.volume.histogram().total(), std::uint64_t(8 * 6 * 4 * 5));
    QCOMPARE(last.statistics().maxsum, loaded.volume.statistics().maxsum);
    QCOMPARE(last.spacing(), (std::array<float, 3>{1.5f, 1.0f, 2.0f}));
    QVERIFY(loaded.intensities->text.endsWith(QStringLiteral("; 5 time points")));
}

void TestTimePoints::aTimePointBeyondTheFileIsTheLast()
{
    VolumeLoadResult result =
        VolumeLoader::load(VolumeChoice::file(kFixture).atTime(9), kNoDatasets);
    QVERIFY(result.isLoaded());
    QCOMPARE(result.volume()->choice.timePoint(), 4);
    QCOMPARE(int(result.volume()->volume.value(5, 0, 0)), 4095);
    QVERIFY2(result.volume()->intensities->text.endsWith(
                 QStringLiteral("; time point 9 asked for, of 5: 4 shown")),
             qPrintable(result.volume()->intensities->text));
}

void TestTimePoints::aTurnedFileTurnsEveryTimePoint()
{
    VolumeLoadResult result = VolumeLoader::load(VolumeChoice::file(kTurnedFixture), kNoDatasets);
    QVERIFY2(result.isLoaded(), qPrintable(result.message()));
    const LoadedVolume& loaded = *result.volume();
    QCOMPARE(loaded.timePoints(), 5);
    QVERIFY(loaded.patient);
    QCOMPARE(loaded.patient->fileOrientation, QStringLiteral("RAS"));
    // x and y flipped, in every time point: shown (x, y, z) is the file's
    // (7 − x, 5 − y, z).
    for (int t = 0; t < 5; ++t) {
        const Volume v = loaded.timeSeries->at(t);
        for (int z = 0; z < 4; ++z)
            for (int y = 0; y < 6; ++y)
                for (int x = 0; x < 8; ++x)
                    if (int(v.value(x, y, z)) != twelveBit(sourceValue(7 - x, 5 - y, z, t)))
                        QFAIL(qPrintable(QStringLiteral("time point %1, voxel (%2, %3, %4)")
                                             .arg(t)
                                             .arg(x)
                                             .arg(y)
                                             .arg(z)));
    }
}

void TestTimePoints::tooLittleMemoryKeepsTheFirst()
{
    // Enough for the first time point as the reader reads it (4608 bytes),
    // not for all five (5760).
    ImportOptions options;
    options.memoryLimit = 5000;
    const ImportedVolume imported = ReaderProcess::read(kFixture, options);
    QCOMPARE(imported.source().timePoints, 5);
    QCOMPARE(imported.source().timePointsRead, 1);
    QCOMPARE(imported.timePointBlocks().size(), imported.block().size());
    QCOMPARE(imported.source().timeNote,
             QStringLiteral("time point 0 of 5 shown: all 5 need 5.8 kB, 5.0 kB available"));
    QVERIFY(imported.intensities().text.endsWith(imported.source().timeNote));
    // The first time point's own range, as before.
    QCOMPARE(imported.mapping().high(), 800.0);
}

QTEST_GUILESS_MAIN(TestTimePoints)
#include "tst_time_points.moc"
