/*
 * Checks the intensity histogram that is counted during the maxsum sweep, and that counting leaves
 * the sum itself unchanged. Raw voxel blocks, written out by hand or drawn at random, go both
 * through Volume::fromBlock and, as bare voxel bytes past the header, straight into the
 * VolumeStatistics sums. The column-order sum is the reference for maxsum; hand-listed bins or a
 * voxel-by-voxel count are the reference for the histogram. The last tests cover bin lookups at
 * the ends of the range, bin positions, and the histogram's lifetime once the voxels are gone.
 */
#include "IntensityHistogram.h"
#include "Volume.h"
#include "VolumeFixtures.h"

#include <QTest>
#include <bit>
#include <map>
#include <random>

namespace {

using BinCounts = std::map<int, std::uint64_t>;

// QCOMPARE on floats is a fuzzy comparison, so a sum that is off in its last bits would pass;
// comparing the bit patterns as integers makes it exact.
quint32 bits(float f)
{
    return std::bit_cast<quint32>(f);
}

// The pointer borrows from `block`, so the caller must keep the array alive and unmodified while
// using it.
const unsigned char* voxelsOf(const QByteArray& block)
{
    return reinterpret_cast<const unsigned char*>(block.constData()) + Volume::kHeaderSize;
}

// Random voxels in which about `zeroPercent` of every hundred are zero, in
// runs of up to `longestRun` voxels, so that runs of air begin and end at
// every position relative to a row and to the sweep's groups of voxels.
std::vector<std::uint16_t> voxelsWithAir(std::size_t count, int zeroPercent, int longestRun,
                                         int maxValue, quint32 seed)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> percent(0, 99);
    std::uniform_int_distribution<int> run(1, longestRun);
    // Starts at 1, so that zeros come from the air draw alone.
    std::uniform_int_distribution<int> value(1, maxValue);
    std::vector<std::uint16_t> voxels;
    while (voxels.size() < count) {
        // One draw decides for a whole run: with zeroPercent 90, the draws 0 to 89 give air; with
        // 0, none does.
        const bool air = percent(rng) < zeroPercent;
        // The second condition cuts the last run short, so the result holds exactly `count`
        // voxels. Neighbouring runs of the same kind merge, so a stretch of air can be longer than
        // longestRun.
        for (int n = run(rng); n > 0 && voxels.size() < count; --n)
            voxels.push_back(air ? 0 : std::uint16_t(value(rng)));
    }
    return voxels;
}

} // namespace

// The alias is needed here: the comma in the map's template arguments would split the macro's
// argument. The macro itself has to stand outside the anonymous namespace.
Q_DECLARE_METATYPE(BinCounts)

class TestIntensityHistogram : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void loadCountsEveryVoxel_data();
    void loadCountsEveryVoxel();
    void countingLeavesMaxsumBitIdentical_data();
    void countingLeavesMaxsumBitIdentical();
    void binsOutsideTheRangeAreEmpty();
    void binsSitWhereTheColourTableReadsThem();
    void histogramOutlivesTheVoxels();
};

void TestIntensityHistogram::loadCountsEveryVoxel_data()
{
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<BinCounts>("expected"); // the non-empty bins

    // The last bin takes everything from 4095 up: 4095, 4096 and 65535 make its count 3. All 12
    // voxels are accounted for: 4 + 1 + 2 + 1 + 1 + 3.
    QTest::newRow("zero, 4095 and above 4095")
        << volumeBlock(3, 2, 2, {0, 0, 0, 4095, 4096, 65535, 1, 2, 2, 4094, 0, 3000})
        << BinCounts{{0, 4}, {1, 1}, {2, 2}, {3000, 1}, {4094, 1}, {4095, 3}};
    QTest::newRow("single voxel") << volumeBlock(1, 1, 1, {7}) << BinCounts{{7, 1}};
    QTest::newRow("all air") << uniformVolume(9, 5, 3, 0) << BinCounts{{0, 135}};
    // Rows of 11: one group of eight and a tail of three, with air in both.
    QTest::newRow("air runs across groups and tails")
        << volumeBlock(11, 1, 2, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, //
                                  0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0})
        << BinCounts{{0, 20}, {5, 1}, {9, 1}};
    QTest::newRow("only values above 4095")
        << volumeBlock(4, 1, 1, {4096, 32768, 65534, 65535}) << BinCounts{{4095, 4}};
    // The brightest column's only non-zero voxels at either end of a group
    // of eight, and in a tail: skipping a group that is not all air loses it.
    QTest::newRow("bright voxel last in a group")
        << volumeBlock(8, 1, 2, {0, 0, 0, 0, 0, 0, 0, 4095, 0, 0, 0, 0, 0, 0, 0, 4000})
        << BinCounts{{0, 14}, {4000, 1}, {4095, 1}};
    QTest::newRow("bright voxel first in a group")
        << volumeBlock(8, 1, 2, {4095, 0, 0, 0, 0, 0, 0, 0, 17, 0, 0, 0, 0, 0, 0, 0})
        << BinCounts{{0, 14}, {17, 1}, {4095, 1}};
    QTest::newRow("bright voxel in a tail")
        << volumeBlock(9, 1, 1, {0, 0, 0, 0, 0, 0, 0, 0, 4095}) << BinCounts{{0, 8}, {4095, 1}};
}

void TestIntensityHistogram::loadCountsEveryVoxel()
{
    QFETCH(QByteArray, block);
    QFETCH(BinCounts, expected);

    const Volume volume = Volume::fromBlock(block);
    const IntensityHistogram& h = volume.histogram();
    // Both figures are derived from the listed bins, so a row must list every non-empty bin, bin 0
    // included.
    std::uint64_t total = 0;
    std::uint64_t maximum = 0;
    for (const auto& [bin, count] : expected) {
        total += count;
        maximum = std::max(maximum, count);
    }
    // Walks all bins, not just the listed ones, so a voxel counted into a wrong bin fails there
    // too.
    for (int bin = 0; bin < IntensityHistogram::kBins; ++bin) {
        const auto it = expected.find(bin);
        const std::uint64_t want = it == expected.end() ? 0 : it->second;
        QVERIFY2(
            h.count(bin) == want,
            qPrintable(QStringLiteral("bin %1: %2, not %3").arg(bin).arg(h.count(bin)).arg(want)));
        QCOMPARE(h.counts()[std::size_t(bin)], want);
    }
    QCOMPARE(h.total(), total);
    QCOMPARE(h.total(), volume.voxelCount());
    // The zero bin competes for the maximum like the others: in the first row it wins with 4
    // against 3.
    QCOMPARE(h.maximum(), maximum);
    // Counting in the same sweep leaves maxsum as defined, to the bit, and
    // as the sweep gives it without counting.
    const float reference =
        VolumeStatistics::maxsumColumnOrder(volume.x(), volume.y(), volume.z(), voxelsOf(block));
    QCOMPARE(bits(volume.statistics().maxsum), bits(reference));
    QCOMPARE(bits(VolumeStatistics::maxsumSequential(volume.x(), volume.y(), volume.z(),
                                                     voxelsOf(block))),
             bits(reference));
}

void TestIntensityHistogram::countingLeavesMaxsumBitIdentical_data()
{
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("z");
    QTest::addColumn<int>("zeroPercent");
    QTest::addColumn<int>("longestRun");
    QTest::addColumn<int>("maxValue");

    QTest::newRow("mostly air, long runs") << 37 << 29 << 23 << 90 << 60 << 4095;
    QTest::newRow("half air, short runs") << 31 << 17 << 13 << 50 << 9 << 4095;
    // A slice of 3 × 2 = 6 voxels never fills a group of eight, so it is all tail.
    QTest::newRow("slice shorter than a group") << 3 << 2 << 301 << 70 << 5 << 4095;
    // 16 × 4 = 64 voxels a slice, eight whole groups and no tail.
    QTest::newRow("slice a multiple of a group") << 16 << 4 << 41 << 80 << 20 << 4095;
    QTest::newRow("no air, full 16 bits") << 65 << 33 << 29 << 0 << 1 << 65535;
    QTest::newRow("air and full 16 bits") << 65 << 33 << 29 << 85 << 40 << 65535;
    // More columns than one thread takes: swept in ranges side by side,
    // the ranges' ends at no multiple of a group.
    QTest::newRow("columns split among threads") << 131 << 97 << 7 << 60 << 30 << 4095;
}

void TestIntensityHistogram::countingLeavesMaxsumBitIdentical()
{
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(int, z);
    QFETCH(int, zeroPercent);
    QFETCH(int, longestRun);
    QFETCH(int, maxValue);

    const std::size_t count = std::size_t(x) * y * z;
    // The seed is fixed by the row's size, so a failing row fails again with the same voxels. The
    // two 65 × 33 × 29 rows share the seed 8544 and differ through their air settings.
    const QByteArray block =
        volumeBlock(quint16(x), quint16(y), quint16(z),
                    voxelsWithAir(count, zeroPercent, longestRun, maxValue, quint32(x * 131 + z)));
    const unsigned char* voxels = voxelsOf(block);
    const auto ex = quint16(x);
    const auto ey = quint16(y);
    const auto ez = quint16(z);

    IntensityHistogram counted;
    const float withHistogram = VolumeStatistics::maxsumSequential(ex, ey, ez, voxels, &counted);
    const float reference = VolumeStatistics::maxsumColumnOrder(ex, ey, ez, voxels);
    // Rules out a comparison that holds trivially, with both sums zero; a NaN fails here as well.
    QVERIFY(reference > 0);
    QCOMPARE(bits(withHistogram), bits(reference));
    QCOMPARE(bits(VolumeStatistics::maxsumSequential(ex, ey, ez, voxels)), bits(reference));

    // The histogram counted in the sweep is the one counted voxel by voxel.
    const IntensityHistogram oneByOne = IntensityHistogram::ofVoxels(voxels, count);
    QVERIFY(counted == oneByOne);
    // Checked against the voxel count itself, since two histograms missing the same voxels would
    // still be equal.
    QCOMPARE(counted.total(), std::uint64_t(count));
    QCOMPARE(counted.maximum(), oneByOne.maximum());

    const Volume volume = Volume::fromBlock(block);
    QCOMPARE(bits(volume.statistics().maxsum), bits(reference));
    QVERIFY(volume.histogram() == oneByOne);
}

void TestIntensityHistogram::binsOutsideTheRangeAreEmpty()
{
    const Volume volume = Volume::fromBlock(uniformVolume(2, 2, 2, 4095));
    const IntensityHistogram& h = volume.histogram();
    QCOMPARE(h.count(IntensityHistogram::kBins - 1), std::uint64_t(8));
    // Indices just outside either end must read as empty bins.
    QCOMPARE(h.count(-1), std::uint64_t(0));
    QCOMPARE(h.count(IntensityHistogram::kBins), std::uint64_t(0));
    QCOMPARE(h.maximum(), std::uint64_t(8));

    const IntensityHistogram empty;
    QCOMPARE(empty.total(), std::uint64_t(0));
    QCOMPARE(empty.maximum(), std::uint64_t(0));
}

void TestIntensityHistogram::binsSitWhereTheColourTableReadsThem()
{
    QCOMPARE(IntensityHistogram::location(0), 0.0);
    // Bin b sits at 16·b / 65535, the 16-bit scale: 4095 · 16 = 65520, and 2048 · 16 = 32768
    // below.
    QCOMPARE(IntensityHistogram::location(4095), 65520.0 / 65535.0);
    QCOMPARE(IntensityHistogram::location(2048), 32768.0 / 65535.0);
    QVERIFY(IntensityHistogram::location(IntensityHistogram::kBins - 1) < 1.0);
}

void TestIntensityHistogram::histogramOutlivesTheVoxels()
{
    Volume volume = Volume::fromBlock(volumeBlock(2, 1, 1, {4095, 0}));
    const std::shared_ptr<const IntensityHistogram> shared = volume.sharedHistogram();
    // The same object, not a copy.
    QCOMPARE(shared.get(), &volume.histogram());
    volume.releaseVoxels();
    QCOMPARE(volume.histogram().count(0), std::uint64_t(1));
    QCOMPARE(volume.histogram().count(4095), std::uint64_t(1));
    {
        // Takes over the volume's contents and destroys them at the closing brace; from then on
        // `shared` alone must keep the histogram alive. `volume` is moved from and must not be
        // read again.
        const Volume gone = std::move(volume);
    }
    QCOMPARE(shared->total(), std::uint64_t(2));
}

QTEST_GUILESS_MAIN(TestIntensityHistogram)
#include "tst_intensity_histogram.moc"
