/*
 * Two data flows share one temporary folder and one generated voxel pattern. In the first, each
 * table row builds a volume, writes it as a pyramid, dumps the same bytes to a raw file for the
 * fixture script to check against, then reopens the pyramid and compares geometry and voxels. In
 * the second, one target path goes through a cancelled write, a first write and a replacing write,
 * and a folder with foreign content is then refused. Directory listings after these steps show
 * what was left on disk.
 */
#include "ZarrError.h"
#include "ZarrFixtures.h"
#include "ZarrImage.h"
#include "ZarrLevelReader.h"
#include "ZarrPyramidWriter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <vector>

// Our pyramids, read back by python3-zarr (shape, chunks, every level's
// values, the multiscales layout) and by our reader; written whole or not
// at all.
class TestZarrWrite : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;

    // x + 7 y + 13 z within 0…4095, and a corner of 64³ zeros so that the
    // first chunk holds only the fill value and is left out.
    static std::vector<unsigned char> pattern(const std::array<std::int64_t, 3>& size,
                                              int shift = 0)
    {
        // Two bytes for each voxel, stored little-endian with x fastest, so the buffer can be
        // compared byte for byte with what the reader returns.
        std::vector<unsigned char> voxels(std::size_t(2 * size[0] * size[1] * size[2]));
        std::size_t i = 0;
        for (std::int64_t z = 0; z < size[2]; ++z)
            for (std::int64_t y = 0; y < size[1]; ++y)
                for (std::int64_t x = 0; x < size[0]; ++x, ++i) {
                    // Only voxels with a coordinate of 64 or more carry the pattern: (64, 0, 0)
                    // gives 64, and (70, 1, 2) gives 70 + 7 + 26 = 103. A test volume needs a side
                    // above 64 to hold anything but zeros.
                    const bool corner = x < 64 && y < 64 && z < 64;
                    const auto v = std::uint16_t(corner ? 0 : (x + 7 * y + 13 * z + shift) % 4096);
                    qToLittleEndian(v, voxels.data() + 2 * i);
                }
        return voxels;
    }

    static ZarrPyramidWriter::Source source(const std::vector<unsigned char>& voxels,
                                            const std::array<std::int64_t, 3>& size)
    {
        // Only a bare pointer to the voxels goes in, so the caller's vector must stay alive and
        // unchanged until the write returns.
        return {voxels.data(),
                size,
                {0.5, 0.75, 2.0},
                {10.0, 20.0, 30.0},
                QStringLiteral("millimeter")};
    }

    static QStringList entries(const QString& folder)
    {
        // Hidden entries are listed too, so a leftover with a leading dot would also make the
        // comparisons fail.
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    // Level 0 read by our reader through the window 0…4095, which keeps
    // 12-bit values as they are.
    static QByteArray levelZero(const QString& path)
    {
        const ZarrImage image = ZarrImage::open(path);
        // The first 6 bytes are skipped because the block starts with three 16-bit extents; the
        // rest is voxels alone.
        return ZarrLevelReader::read(image, 0, 0, std::make_pair(0.0, 4095.0)).block.mid(6);
    }

private Q_SLOTS:
    void roundTrips_data()
    {
        QTest::addColumn<qint64>("x");
        QTest::addColumn<qint64>("y");
        QTest::addColumn<qint64>("z");
        QTest::addColumn<int>("chunk");
        QTest::addColumn<int>("compressor");
        QTest::addColumn<int>("levels");
        using W = ZarrCodec::Writing;
        // The level counts in these rows agree with halving until the longest side is at most 256:
        // 600, 300, 150 makes three levels, 257 and 129 make two, and 40 stays at one.
        QTest::newRow("odd sides, two levels, blosc-zstd")
            << qint64(301) << qint64(37) << qint64(45) << 64 << int(W::BloscZstd) << 2;
        QTest::newRow("three levels, blosc-lz4, chunks of 32")
            << qint64(600) << qint64(21) << qint64(19) << 32 << int(W::BloscLz4) << 3;
        QTest::newRow("one level, zlib, chunks of 16")
            << qint64(40) << qint64(30) << qint64(33) << 16 << int(W::Zlib) << 1;
        QTest::newRow("a side of 257, uncompressed")
            << qint64(20) << qint64(257) << qint64(17) << 64 << int(W::None) << 2;
    }

    void roundTrips()
    {
        QFETCH(qint64, x);
        QFETCH(qint64, y);
        QFETCH(qint64, z);
        QFETCH(int, chunk);
        QFETCH(int, compressor);
        QFETCH(int, levels);
        const std::array<std::int64_t, 3> size{x, y, z};
        const std::vector<unsigned char> voxels = pattern(size);
        // The row's tag names the store, so rows sharing the temporary folder do not overwrite
        // each other.
        const QString path = dir_.filePath(
            QStringLiteral("%1.ome.zarr").arg(QString::fromLatin1(QTest::currentDataTag())));
        std::vector<double> fractions;
        QVERIFY(ZarrPyramidWriter::write(source(voxels, size), path,
                                         {chunk, ZarrCodec::Writing(compressor)}, [&](double f) {
                                             fractions.push_back(f);
                                             return true;
                                         }));
        QVERIFY(!fractions.empty());
        QCOMPARE(fractions.back(), 1.0);
        const QString raw = path + QStringLiteral(".raw");
        QFile file(raw);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(voxels.data()), qsizetype(voxels.size()));
        // Closing flushes the raw file before the script reads it.
        file.close();
        QByteArray output;
        const QString failure = zarrtest::runFixtureScript(
            {QStringLiteral("check"), path, raw, QString::number(x), QString::number(y),
             QString::number(z), QString::number(chunk)},
            &output);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));

        const ZarrImage image = ZarrImage::open(path);
        QCOMPARE(image.levelCount(), levels);
        QCOMPARE(image.spacing(0), (std::array<double, 3>{0.5, 0.75, 2.0}));
        QCOMPARE(image.origin(0), (std::array<double, 3>{10.0, 20.0, 30.0}));
        if (levels > 1) {
            // Level 1 doubles the spacing, and its origin moves by half a level 0 voxel, to the
            // midpoint of the first two centres: 10 + 0.5 / 2 = 10.25, 20 + 0.75 / 2 = 20.375, 30
            // + 2 / 2 = 31.
            QCOMPARE(image.spacing(1), (std::array<double, 3>{1.0, 1.5, 4.0}));
            QCOMPARE(image.origin(1), (std::array<double, 3>{10.25, 20.375, 31.0}));
        }
        QCOMPARE(image.unit(), QStringLiteral("millimeter"));
        QVERIFY(levelZero(path) ==
                QByteArray(reinterpret_cast<const char*>(voxels.data()), qsizetype(voxels.size())));
        // Holds for chunk sides up to 64, since the first chunk then lies wholly in the zero
        // corner.
        QVERIFY(!QFile::exists(path + QStringLiteral("/0/0/0/0")));
    }

    // Cancel, a folder that is no store, a store replaced: the target is
    // either as it was or whole, and nothing is left beside it.
    void writesWholeOrNotAtAll()
    {
        const QString folder = dir_.filePath(QStringLiteral("whole"));
        QVERIFY(QDir().mkpath(folder));
        const std::array<std::int64_t, 3> size{70, 40, 30};
        const std::vector<unsigned char> first = pattern(size);
        // The shift makes the two volumes differ where x is 64 or more: (64, 0, 0) is 64 in the
        // first and 1064 in the second, so the later comparison can tell which one is on disk.
        const std::vector<unsigned char> second = pattern(size, 1000);
        const QString path = folder + QStringLiteral("/v.ome.zarr");
        const ZarrPyramidWriter::Options options{16, ZarrCodec::Writing::BloscZstd};

        // A progress callback that returns false cancels, which the writer reports by returning
        // false, not by throwing.
        QVERIFY(!ZarrPyramidWriter::write(source(first, size), path, options,
                                          [](double) { return false; }));
        QCOMPARE(entries(folder), QStringList());

        QVERIFY(ZarrPyramidWriter::write(source(first, size), path, options, {}));
        QVERIFY(ZarrPyramidWriter::write(source(second, size), path, options, {}));
        QCOMPARE(entries(folder), QStringList{QStringLiteral("v.ome.zarr")});
        QVERIFY(levelZero(path) ==
                QByteArray(reinterpret_cast<const char*>(second.data()), qsizetype(second.size())));

        const QString other = folder + QStringLiteral("/photos");
        QVERIFY(QDir().mkpath(other));
        QFile keep(other + QStringLiteral("/keep.txt"));
        QVERIFY(keep.open(QIODevice::WriteOnly));
        keep.close();
        QVERIFY_THROWS_EXCEPTION(ZarrError,
                                 ZarrPyramidWriter::write(source(first, size), other, options, {}));
        QCOMPARE(entries(other), QStringList{QStringLiteral("keep.txt")});
        QCOMPARE(entries(folder),
                 (QStringList{QStringLiteral("photos"), QStringLiteral("v.ome.zarr")}));
    }
};

QTEST_GUILESS_MAIN(TestZarrWrite)
#include "tst_zarr_write.moc"
