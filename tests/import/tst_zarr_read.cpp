/*
 * Tests the Zarr reader in the test's own process, without the loader or the reader program. A
 * Python script writes a store and the voxels numpy expects; ZarrImage::open reads the metadata,
 * ZarrLevelReader::read returns one level at one time point as a block, and the two are compared
 * word by word. A block is a header of three 16-bit sizes, six bytes, followed by 16-bit voxels,
 * all little-endian. The last test needs the pyramid that the one before it writes, so their order
 * matters.
 */
#include "ZarrError.h"
#include "ZarrFixtures.h"
#include "ZarrImage.h"
#include "ZarrLevelReader.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

// Stores written by python3-zarr, read by ours and compared voxel by voxel
// with the mapping numpy computes.
class TestZarrRead : public QObject {
    Q_OBJECT

private:
    // One folder for the whole run, which lets a store written by one test be opened by a later
    // one.
    QTemporaryDir dir_;

    // Gives an empty array when the file cannot be opened, which firstDifference reports as a
    // block "for 0 voxels".
    static QByteArray readAll(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The first voxel index at which `block`'s voxels and `expected`
    // differ, with both values; empty when they agree.
    static QString firstDifference(const QByteArray& block, const QByteArray& expected)
    {
        // The 6 is the block's header, which the expected file lacks: 1989 voxels make 3978 bytes
        // there and 3984 in the block. Equal sizes keep the loop's reads in range.
        if (block.size() != expected.size() + 6)
            return QStringLiteral("block of %1 bytes for %2 voxels")
                .arg(block.size())
                .arg(expected.size() / 2);
        for (qsizetype i = 0; i < expected.size() / 2; ++i) {
            // Voxel i starts at 6 + 2 × i in the block but at 2 × i in the expected file.
            const auto ours = qFromLittleEndian<quint16>(block.constData() + 6 + 2 * i);
            const auto theirs = qFromLittleEndian<quint16>(expected.constData() + 2 * i);
            if (ours != theirs)
                return QStringLiteral("voxel %1: %2, numpy says %3").arg(i).arg(ours).arg(theirs);
        }
        return {};
    }

private Q_SLOTS:
    void readsWhatPythonWrites_data()
    {
        QTest::addColumn<QString>("dtype");
        QTest::addColumn<QString>("order");
        QTest::addColumn<QString>("compressor");
        QTest::addColumn<QString>("separator");
        QTest::addColumn<QString>("fill");
        QTest::addColumn<bool>("absent");
        // 9 × 13 × 17 in chunks of 4 × 5 × 6: edge chunks on every axis.
        const auto row = [](const char* name, const char* dtype, const char* order,
                            const char* codec, const char* separator, const char* fill = "0",
                            bool absent = false) {
            QTest::newRow(name) << QString::fromLatin1(dtype) << QString::fromLatin1(order)
                                << QString::fromLatin1(codec) << QString::fromLatin1(separator)
                                << QString::fromLatin1(fill) << absent;
        };
        row("|u1", "|u1", "C", "blosc-lz4", ".");
        row("<u2", "<u2", "C", "blosc-lz4", ".");
        row(">u2", ">u2", "C", "blosc-lz4", ".");
        row("<i2", "<i2", "C", "blosc-lz4", ".");
        row(">i2", ">i2", "C", "blosc-lz4", ".");
        row("<u4", "<u4", "C", "blosc-lz4", ".");
        row("<i4", "<i4", "C", "blosc-lz4", ".");
        row("<f4 with a NaN", "<f4", "C", "blosc-lz4", ".");
        row("<f8 with a NaN", "<f8", "C", "blosc-lz4", ".");
        // In F order the first index varies fastest within a chunk, so a reader that ignored the
        // order would put voxels in the wrong places while all sizes still matched.
        row("F order <u2", "<u2", "F", "zlib", ".");
        row("F order >i2", ">i2", "F", "zstd", "/");
        row("F order <f8", "<f8", "F", "gzip", ".");
        row("uncompressed", "<i2", "C", "none", ".");
        row("zlib", "<u2", "C", "zlib", ".");
        row("gzip", "<u2", "C", "gzip", ".");
        row("zstd", "<u2", "C", "zstd", ".");
        row("lz4", "<u2", "C", "lz4", ".");
        row("blosc zstd", "<u2", "C", "blosc-zstd", ".");
        row("blosc zlib", "<f4", "C", "blosc-zlib", ".");
        row("blosc blosclz", "<u2", "C", "blosc-blosclz", ".");
        row("blosc lz4hc", "<u4", "C", "blosc-lz4hc", ".");
        row("blosc snappy", "<u2", "C", "blosc-snappy", ".");
        row("separator /", "<u2", "C", "blosc-zstd", "/");
        // The final true asks for a store with a chunk file missing; its voxels have to come out
        // as the fill value, mapped like the others.
        row("absent chunk, fill 7", "<u2", "C", "zlib", ".", "7", true);
        row("absent chunk, fill below the data", "<i2", "C", "zlib", "/", "-20000", true);
        row("absent chunk, fill NaN", "<f4", "C", "lz4", ".", "NaN", true);
        // Zarr leaves absent chunks of a null fill undefined: every chunk is
        // there, and the row shows that null is read.
        row("fill null", "<u2", "C", "none", "/", "null");
    }

    void readsWhatPythonWrites()
    {
        QFETCH(QString, dtype);
        QFETCH(QString, order);
        QFETCH(QString, compressor);
        QFETCH(QString, separator);
        QFETCH(QString, fill);
        QFETCH(bool, absent);
        // Type names such as "<u2" may stay in a file name, but the "/" of "separator /" would
        // split it into two folders.
        const QString path = dir_.filePath(QString::fromLatin1(QTest::currentDataTag())
                                               .replace(QLatin1Char('/'), QLatin1Char('_')) +
                                           QStringLiteral(".zarr"));
        // Shape and chunk size are in z, y, x order. The last argument is either the word "absent"
        // or empty.
        const QString failure = zarrtest::runFixtureScript(
            {QStringLiteral("array"), path, dtype, order, compressor, separator,
             QStringLiteral("9,13,17"), QStringLiteral("4,5,6"), fill,
             absent ? QStringLiteral("absent") : QString()});
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        // Opened by a chunk's path, as a user may drop one.
        const ZarrImage image = ZarrImage::open(path + QStringLiteral("/.zarray"));
        // The path opened is that of the .zarray inside the store, so the store has to be found
        // from one of its files. Without multiscales it has one level.
        QCOMPARE(image.levelCount(), 1);
        // Turned round to x, y, z from the 9,13,17 handed to the script.
        QCOMPARE(image.extents(0), (std::array<std::int64_t, 3>{17, 13, 9}));
        // Level 0, time point 0 and no window, so the mapping has to come from the data's own
        // range, as the last check confirms.
        const ZarrLevelVolume volume = ZarrLevelReader::read(image, 0, 0, std::nullopt);
        // The sizes as little-endian words in x, y, z order: 11 00 is 17, 0d 00 is 13 and 09 00 is
        // 9.
        QCOMPARE(volume.block.left(6), QByteArray::fromHex("11000d000900"));
        const QString difference =
            firstDifference(volume.block, readAll(path + QStringLiteral(".expected")));
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
        QCOMPARE(volume.mapping.kind(), IntensityMapping::Kind::DataRange);
    }

    // Three levels of t, z, y, x: the coarsest, time point 1, through the
    // store's omero window, with the level's scale and translation.
    void readsALevelAndATimePointOfAPyramid()
    {
        const QString path = dir_.filePath(QStringLiteral("pyramid.ome.zarr"));
        const QString failure = zarrtest::runFixtureScript({QStringLiteral("multiscale"), path});
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        // Opened at the folder of one level, yet all three have to be found: the group above it is
        // the store.
        const ZarrImage image = ZarrImage::open(path + QStringLiteral("/1"));
        QCOMPARE(image.levelCount(), 3);
        QCOMPARE(image.timePoints(), 2);
        QCOMPARE(image.extents(2), (std::array<std::int64_t, 3>{8, 6, 5}));
        QCOMPARE(image.levelText(2), QStringLiteral("level 3 of 3, ¼ resolution"));
        // Checked first, since without a window the read below would fall back to another kind of
        // mapping.
        QVERIFY(image.multiscales().window().has_value());
        const ZarrLevelVolume volume =
            ZarrLevelReader::read(image, 2, 1, image.multiscales().window());
        QCOMPARE(volume.mapping.kind(), IntensityMapping::Kind::Window);
        QCOMPARE(volume.spacing, (std::array<double, 3>{0.5, 1.0, 2.0}));
        // From the level's translation, in x, y, z order like the spacing.
        QCOMPARE(volume.origin, (std::array<double, 3>{1.0, 2.0, 3.0}));
        QCOMPARE(volume.unit, QStringLiteral("micrometer"));
        const QString difference =
            firstDifference(volume.block, readAll(path + QStringLiteral(".expected")));
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
        // Two time points are numbered 0 and 1, so 2 is just past the end and has to throw rather
        // than give the last one.
        QVERIFY_THROWS_EXCEPTION(ZarrError, ZarrLevelReader::read(image, 2, 2, std::nullopt));
    }

    // The memory a level needs decides which level opens: the finest that
    // fits, and none when not even the coarsest does.
    void choosesTheFinestLevelThatFits()
    {
        const QString path = dir_.filePath(QStringLiteral("pyramid.ome.zarr"));
        // The pyramid comes from readsALevelAndATimePointOfAPyramid, which Qt Test runs first
        // because it is declared first. Run alone, this test stops here.
        QVERIFY(QFile::exists(path + QStringLiteral("/.zattrs")));
        const ZarrImage image = ZarrImage::open(path);
        const std::uint64_t finest = ZarrLevelReader::bytesNeeded(image, 0);
        const std::uint64_t middle = ZarrLevelReader::bytesNeeded(image, 1);
        // The block alone takes 6 + 2 × 14400 = 28806 bytes; the need has to exceed that, as
        // reading takes working memory too.
        QVERIFY(finest > 6 + 2 * 30 * 24 * 20);
        QVERIFY(middle < finest);
        // A limit equal to the need still fits. The second argument bounds each side, and 16384 is
        // far above the 30 voxels here.
        QCOMPARE(image.finestFitting(finest, 16384), std::optional<int>(0));
        QCOMPARE(image.finestFitting(finest - 1, 16384), std::optional<int>(1));
        // Memory suffices for level 0, but its x side of 30 exceeds 29.
        QCOMPARE(image.finestFitting(finest, 29), std::optional<int>(1));
        // The coarsest level's block alone is 6 + 2 × 240 = 486 bytes, so 100 fits none.
        QCOMPARE(image.finestFitting(100, 16384), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestZarrRead)
#include "tst_zarr_read.moc"
