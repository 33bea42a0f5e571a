/*
 * Tests the opening of Zarr stores end to end. Each test takes a store from a temporary folder,
 * opens it through VolumeLoader::load or ReaderProcess::read, and checks the volume's size, the
 * level and time points chosen and, where expected voxels exist, each voxel. Qt Test runs
 * initTestCase first; it names the reader program and writes the pyramid that later tests share.
 * Those tests only read the pyramid, so none depends on another having run. Data rows come from
 * the slot whose name ends in _data.
 */
#include "ImportFormats.h"
#include "ImportedVolume.h"
#include "ReaderProcess.h"
#include "ResourceLocator.h"
#include "Volume.h"
#include "VolumeChoice.h"
#include "VolumeImportError.h"
#include "VolumeLoader.h"
#include "VolumeMemoryError.h"
#include "ZarrFixtures.h"
#include "ZarrImage.h"
#include "ZarrLevelReader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

namespace {

// An empty list, passed to each load here because every choice names a file by its path.
const ResourceLocator kNoDatasets{QStringList()};

// A file that cannot be opened gives the same empty array as an empty file. firstDifference then
// reports it by size, as in "1989 voxels, numpy has 0".
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The first voxel at which a .dat block and python's expected voxels
// differ; empty when they agree.
QString firstDifference(const Volume& volume, const QByteArray& expected)
{
    // Two bytes to a voxel: 17 × 13 × 9 = 1989 voxels need 3978 bytes. Comparing the sizes first
    // keeps the loop below inside both buffers.
    if (qsizetype(volume.voxelCount()) * 2 != expected.size())
        return QStringLiteral("%1 voxels, numpy has %2")
            .arg(volume.voxelCount())
            .arg(expected.size() / 2);
    for (qsizetype i = 0; i < expected.size() / 2; ++i) {
        const auto ours = Volume::voxelAt(volume.voxelBytes(), std::size_t(i));
        // The expected file is little-endian on every host, so its words are converted, not cast.
        const auto theirs = qFromLittleEndian<quint16>(expected.constData() + 2 * i);
        if (ours != theirs)
            return QStringLiteral("voxel %1: %2, numpy says %3").arg(i).arg(ours).arg(theirs);
    }
    return {};
}

// Creates or truncates the file, but not its folder, which must exist already. False when the file
// cannot be opened or takes fewer bytes than given.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Packs values as a "<u2" chunk stores them: {0, 100} becomes the four bytes 00 00 64 00.
QByteArray words(std::initializer_list<quint16> values)
{
    QByteArray bytes;
    for (const quint16 v : values) {
        char word[2];
        qToLittleEndian(v, word);
        // The length is given because a word may hold zero bytes, at which a plain C string would
        // end.
        bytes.append(word, 2);
    }
    return bytes;
}

// A group of two time points of 2 × 1 × 1 voxels, uncompressed, with no
// window: time point 0 holds 0 and 100, time point 1 100 and 200.
bool writeTwoTimePoints(const QString& store)
{
    // The scale has one entry per axis, in the order of the axes, and the path "0" names the
    // folder that holds the array. There is no omero block, so a reader finds no window and has to
    // take the range from the data.
    const QByteArray attributes = R"({"multiscales": [{"version": "0.4", "axes": [
        {"name": "t", "type": "time"}, {"name": "z", "type": "space"},
        {"name": "y", "type": "space"}, {"name": "x", "type": "space"}],
        "datasets": [{"path": "0", "coordinateTransformations": [
            {"type": "scale", "scale": [1, 1, 1, 1]}]}]}]})";
    const QByteArray array = R"({"zarr_format": 2, "shape": [2, 1, 1, 2],
        "chunks": [1, 1, 1, 2], "dtype": "<u2", "order": "C", "compressor": null,
        "fill_value": 0, "filters": null})";
    // The folder comes first because writeFile does not make one; the first step that fails stops
    // the rest and gives false.
    return QDir().mkpath(store + QStringLiteral("/0")) &&
           writeFile(store + QStringLiteral("/.zgroup"), R"({"zarr_format": 2})") &&
           writeFile(store + QStringLiteral("/.zattrs"), attributes) &&
           writeFile(store + QStringLiteral("/0/.zarray"), array) &&
           writeFile(store + QStringLiteral("/0/0.0.0.0"), words({0, 100})) &&
           writeFile(store + QStringLiteral("/0/1.0.0.0"), words({100, 200}));
}

} // namespace

// OME-Zarr stores written by python3-zarr, opened as the application opens
// them: through VolumeLoader and the confined reader process.
class TestZarrLoading : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    QString pyramid_; // write_zarr_fixture.py's multiscale group

private Q_SLOTS:
    // A failed check in here makes Qt Test skip all other tests, so none runs without the reader
    // program or the pyramid.
    void initTestCase()
    {
        // Has to come before the first load, which starts this program. QUENFAR_BIN_DIR is a
        // string literal that the preprocessor joins to the name after it.
        ReaderProcess::setExecutable(QStringLiteral(QUENFAR_BIN_DIR "/quenfar-reader"));
        QVERIFY(dir_.isValid());
        pyramid_ = dir_.filePath(QStringLiteral("pyramid.ome.zarr"));
        // The script helper returns an empty string on success and otherwise the text to show.
        const QString failure =
            zarrtest::runFixtureScript({QStringLiteral("multiscale"), pyramid_});
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    // Row names double as folder names in the test, so each has to be unique.
    void bareArraysOpenThroughTheLoader_data()
    {
        QTest::addColumn<QString>("dtype");
        QTest::addColumn<QString>("order");
        QTest::addColumn<QString>("compressor");
        QTest::addColumn<QString>("separator");
        QTest::addColumn<QString>("inside"); // the path opened, within the store
        QTest::newRow(">i2, blosc-zstd, the folder") << ">i2"
                                                     << "C"
                                                     << "blosc-zstd"
                                                     << "."
                                                     << "";
        QTest::newRow("<f4, F order, zlib, its .zarray") << "<f4"
                                                         << "F"
                                                         << "zlib"
                                                         << "."
                                                         << ".zarray";
        // With "/" as separator a chunk lies in nested folders. Shape 9, 13, 17 in chunks of 4, 5,
        // 6 gives indices 0 to 2 on each axis, so 1/2/2 exists.
        QTest::newRow("<u2, zstd, /, a chunk file") << "<u2"
                                                    << "C"
                                                    << "zstd"
                                                    << "/"
                                                    << "1/2/2";
        QTest::newRow("|u1, uncompressed") << "|u1"
                                           << "C"
                                           << "none"
                                           << "."
                                           << "";
    }

    void bareArraysOpenThroughTheLoader()
    {
        QFETCH(QString, dtype);
        QFETCH(QString, order);
        QFETCH(QString, compressor);
        QFETCH(QString, separator);
        QFETCH(QString, inside);
        // The slash in a row's name would otherwise make a subfolder of the temporary one.
        const QString store = dir_.filePath(QString::fromLatin1(QTest::currentDataTag())
                                                .replace(QLatin1Char('/'), QLatin1Char('_')));
        // After the separator come the shape and the chunk size, both in z, y, x order, then the
        // fill value. The empty last argument asks for no absent chunk.
        const QString failure = zarrtest::runFixtureScript(
            {QStringLiteral("array"), store, dtype, order, compressor, separator,
             QStringLiteral("9,13,17"), QStringLiteral("4,5,6"), QStringLiteral("0"), QString()});
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        // The folder, its .zarray and a chunk deep inside must all lead to the same store.
        const QString path = inside.isEmpty() ? store : store + QLatin1Char('/') + inside;
        QVERIFY(VolumeLoader::readsOutOfProcess(path));
        // A document kept in the store's folder is no part of the store.
        QVERIFY(!ImportFormats::isZarr(store + QStringLiteral("/view.quenfar")));

        VolumeLoadResult result = VolumeLoader::load(VolumeChoice::file(path), kNoDatasets);
        QVERIFY2(result.isLoaded(), qPrintable(result.message() + result.explanation()));
        const LoadedVolume& loaded = *result.volume();
        // The volume counts x first, the reverse of the script's 9,13,17.
        QCOMPARE(loaded.volume.x(), 17);
        QCOMPARE(loaded.volume.y(), 13);
        QCOMPARE(loaded.volume.z(), 9);
        // The script leaves the expected voxels beside the store, not in it, under the store's
        // name plus ".expected".
        const QString difference =
            firstDifference(loaded.volume, readAll(store + QStringLiteral(".expected")));
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
        QVERIFY(loaded.level);
        // A bare array has no multiscales, so it counts as a single level. The text below numbers
        // levels from 1, while indices start at 0.
        QCOMPARE(loaded.level->count, 1);
        QVERIFY(loaded.intensities);
        QVERIFY2(loaded.intensities->text.contains(QStringLiteral("level 1 of 1, full resolution")),
                 qPrintable(loaded.intensities->text));
        // The choice passed in named no level; the one handed back names the level that was read.
        QCOMPARE(loaded.choice.level(), std::optional<int>(0));
    }

    // The finest level is read when it fits, with every time point, the
    // spacing of its scale and the store's omero window.
    void thePyramidOpensAtItsFinestLevel()
    {
        VolumeLoadResult result = VolumeLoader::load(VolumeChoice::file(pyramid_), kNoDatasets);
        QVERIFY2(result.isLoaded(), qPrintable(result.message() + result.explanation()));
        const LoadedVolume& loaded = *result.volume();
        QCOMPARE(loaded.volume.x(), 30);
        QCOMPARE(loaded.volume.y(), 24);
        QCOMPARE(loaded.volume.z(), 20);
        // In x, y, z order, as are the shapes below.
        QCOMPARE(loaded.volume.spacing(), (std::array<float, 3>{0.125f, 0.25f, 0.5f}));
        QCOMPARE(loaded.timePoints(), 2);
        QVERIFY(!loaded.patient);
        QCOMPARE(loaded.intensities->range, IntensityWindow(1100.0, 1400.0));
        QVERIFY(loaded.level);
        QCOMPARE(loaded.level->index, 0);
        QCOMPARE(loaded.level->count, 3);
        QCOMPARE(loaded.level->text, QStringLiteral("level 1 of 3, full resolution"));
        // Finest first, each side halved and rounded up: x goes 30, 15, then 7.5 to 8.
        QCOMPARE(loaded.level->shapes,
                 (std::vector<std::array<std::int64_t, 3>>{{30, 24, 20}, {15, 12, 10}, {8, 6, 5}}));
    }

    // A level asked for (as a document remembers it) is read when it
    // fits, at the time point asked; one beyond the store gives the finest
    // that fits, saying so.
    void theLevelAskedForIsRead()
    {
        // Both numbers count from 0: the coarsest of three levels and the second of two time
        // points.
        VolumeLoadResult result =
            VolumeLoader::load(VolumeChoice::file(pyramid_).atLevel(2).atTime(1), kNoDatasets);
        QVERIFY2(result.isLoaded(), qPrintable(result.message() + result.explanation()));
        const LoadedVolume& loaded = *result.volume();
        QCOMPARE(loaded.level->index, 2);
        QCOMPARE(loaded.choice.level(), std::optional<int>(2));
        QCOMPARE(loaded.choice.timePoint(), 1);
        // Four times the finest level's 0.125, 0.25 and 0.5, which is also the ¼ in the text.
        QCOMPARE(loaded.volume.spacing(), (std::array<float, 3>{0.5f, 1.0f, 2.0f}));
        QVERIFY2(loaded.intensities->text.contains(QStringLiteral("level 3 of 3, ¼ resolution")),
                 qPrintable(loaded.intensities->text));
        // The pyramid's expected file covers only level 2 at time point 1: 8 × 6 × 5 = 240 voxels.
        // Any other level would fail on size.
        const QString difference =
            firstDifference(loaded.volume, readAll(pyramid_ + QStringLiteral(".expected")));
        QVERIFY2(difference.isEmpty(), qPrintable(difference));

        // Index 7 is the eighth level, hence "level 8 asked for" in the note. The load still
        // succeeds, with level 0.
        VolumeLoadResult beyond =
            VolumeLoader::load(VolumeChoice::file(pyramid_).atLevel(7), kNoDatasets);
        QVERIFY2(beyond.isLoaded(), qPrintable(beyond.message() + beyond.explanation()));
        QCOMPARE(beyond.volume()->level->index, 0);
        QCOMPARE(beyond.volume()->level->note, QStringLiteral("level 8 asked for, of 3"));
        QVERIFY2(beyond.volume()->intensities->text.contains(beyond.volume()->level->note),
                 qPrintable(beyond.volume()->intensities->text));
    }

    // Without a window, one mapping over every time point read: 0…200 onto
    // 0…4095; with memory for one time point only, the first with its own
    // range, and a note.
    void timePointsShareOneMapping()
    {
        const QString store = dir_.filePath(QStringLiteral("two-times.zarr"));
        QVERIFY(writeTwoTimePoints(store));
        const ImportedVolume both = ReaderProcess::read(store);
        QCOMPARE(both.source().timePointsRead, 2);
        QCOMPARE(both.mapping().low(), 0.0);
        QCOMPARE(both.mapping().high(), 200.0);
        const Volume first = Volume::fromBlock(both.block());
        QCOMPARE(first.value(0, 0, 0), 0);
        // 100 of 200 falls at 100 / 200 × 4095 = 2047.5, which rounds to 2048. With a range of its
        // own, time point 0 would give 4095 here.
        QCOMPARE(first.value(1, 0, 0), 2048);
        // The blocks lie one after another, each with its own size header, so skipping the length
        // of the first lands on the header of the second.
        const QByteArray second = both.timePointBlocks().mid(both.block().size());
        QCOMPARE(Volume::fromBlock(second).value(1, 0, 0), 4095);

        ImportOptions options;
        // Exactly what one time point of the only level takes, which leaves no room for the
        // second.
        options.memoryLimit = ZarrLevelReader::bytesNeeded(ZarrImage::open(store), 0);
        const ImportedVolume one = ReaderProcess::read(store, options);
        QCOMPARE(one.source().timePointsRead, 1);
        // The range now comes from 0 and 100 alone, so the same voxel would map differently than
        // above.
        QCOMPARE(one.mapping().high(), 100.0);
        QVERIFY2(one.source().timeNote.startsWith(QStringLiteral("time point 0 of 2 shown")),
                 qPrintable(one.source().timeNote));
    }

    // The level read is the finest whose reading fits the memory limit and
    // whose every side fits the graphics card's; when none does, the
    // refusal says which limit.
    void theFinestLevelThatFitsIsRead_data()
    {
        QTest::addColumn<int>("memoryLevel"); // the limit: what reading this level needs
        QTest::addColumn<int>("memoryLess");  // … less this many bytes
        QTest::addColumn<int>("maxSide");
        QTest::addColumn<int>("level"); // −1: memory refused, −2: side refused
        QTest::newRow("all fits") << 0 << 0 << 2048 << 0;
        QTest::newRow("memory for level 1 exactly") << 1 << 0 << 2048 << 1;
        // The limit is inclusive: exactly level 1's need opens level 1, and one byte less falls
        // through to level 2.
        QTest::newRow("a byte short of level 1") << 1 << 1 << 2048 << 2;
        QTest::newRow("a byte short of level 2") << 2 << 1 << 2048 << -1;
        // Level 0 is 30 voxels along x, one more than 29; level 1 has 15, which the next row
        // allows exactly.
        QTest::newRow("level 0 one voxel over the side") << 0 << 0 << 29 << 1;
        QTest::newRow("level 1 at the side exactly") << 0 << 0 << 15 << 1;
        // Even the coarsest level has a side of 8, so no level is left for a limit of 7.
        QTest::newRow("every level over the side") << 0 << 0 << 7 << -2;
    }

    void theFinestLevelThatFitsIsRead()
    {
        QFETCH(int, memoryLevel);
        QFETCH(int, memoryLess);
        QFETCH(int, maxSide);
        QFETCH(int, level);
        // Opened in the test's own process only to work out the limit and the expected size; the
        // read under test goes through the reader process.
        const ZarrImage image = ZarrImage::open(pyramid_);
        ImportOptions options;
        options.memoryLimit = ZarrLevelReader::bytesNeeded(image, memoryLevel) - memoryLess;
        options.maxSide = maxSide;
        try {
            const ImportedVolume imported = ReaderProcess::read(pyramid_, options);
            // Leaves the test on a refusal row before extents() is given a negative level.
            QVERIFY2(level >= 0, "a volume where a refusal was due");
            QVERIFY(imported.source().level);
            QCOMPARE(imported.source().level->index, level);
            QCOMPARE(std::int64_t(imported.x()), image.extents(level)[0]);
        } catch (const VolumeMemoryError& e) {
            QVERIFY2(level == -1, e.what());
            // Named by the coarsest level's size.
            QCOMPARE(e.header().x, 8);
        } catch (const VolumeImportError& e) {
            // A refusal over the side has its own exception type, so a memory refusal cannot pass
            // for it.
            QVERIFY2(level == -2, qPrintable(e.detail()));
            QVERIFY2(e.detail().contains(QStringLiteral("at most 7 voxels along a side")),
                     qPrintable(e.detail()));
        }
    }
};

// Runs with a QCoreApplication, so no display is needed. The .moc include below is required
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestZarrLoading)
#include "tst_zarr_loading.moc"
