// `quenfar-cli convert IN OUT.ome.zarr` and `info` of a store: the pyramid
// read back by python3-zarr (an independent reader) and by our own loader,
// the options, and a failed write that leaves the target as it was.
#include "CliTestSupport.h"
#include "ReaderProcess.h"
#include "ResourceLocator.h"
#include "Volume.h"
#include "VolumeChoice.h"
#include "VolumeLoader.h"
#include "ZarrFixtures.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QtEndian>

using clitest::cli;
using clitest::Run;

namespace {

// A .dat block of x × y × z voxels whose value steps differently along each
// axis, so that a transposed or shifted chunk shows.
QByteArray patternBlock(int x, int y, int z)
{
    // Widening x to qsizetype first makes the whole product 64-bit where qsizetype is. The buffer
    // may start uninitialized because the header and the loops below write every byte of it: 300 ×
    // 40 × 9 gives 6 + 216000 bytes.
    QByteArray block(6 + 2 * qsizetype(x) * y * z, Qt::Uninitialized);
    auto* bytes = reinterpret_cast<unsigned char*>(block.data());
    // The header is three little-endian 16-bit sizes in the order x, y, z, so an axis can't exceed
    // 65535.
    qToLittleEndian(quint16(x), bytes);
    qToLittleEndian(quint16(y), bytes + 2);
    qToLittleEndian(quint16(z), bytes + 4);
    qsizetype n = 0;
    // x runs fastest, then y, then z, and n counts the voxels written. Voxel (1, 2, 3) holds 7 +
    // 62 + 303 = 372. In a 300 × 40 × 9 block the last voxel reaches 4110 and wraps to 14.
    for (int k = 0; k < z; ++k)
        for (int j = 0; j < y; ++j)
            for (int i = 0; i < x; ++i)
                qToLittleEndian(quint16((i * 7 + j * 31 + k * 101) % 4096), bytes + 6 + 2 * n++);
    return block;
}

} // namespace

// All test functions share one temporary folder, which fills up as they run, so each picks file
// names that don't collide with another's.
class TestCliZarr : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    QString path(const QString& name) const { return dir_.filePath(name); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        // Has to happen before the first VolumeLoader::load in this process; initTestCase runs
        // once, ahead of the other tests.
        ReaderProcess::setExecutable(QStringLiteral(QUENFAR_BIN_DIR "/quenfar-reader"));
    }

    void convertWritesAPyramid_data()
    {
        // "options" is what the command line gets; "chunk" and "codec" are what the summary must
        // then report. The first row passes no options and so pins the defaults.
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("chunk");
        QTest::addColumn<QString>("codec");
        QTest::newRow("defaults") << QStringList{} << 64 << "blosc-zstd";
        QTest::newRow("chunks of 16, blosc-lz4")
            << QStringList{QStringLiteral("--chunk"), QStringLiteral("16"),
                           QStringLiteral("--compressor"), QStringLiteral("blosc-lz4")}
            << 16 << "blosc-lz4";
        // Here the compressor comes before the chunk size, the reverse of the row above. 100 is no
        // power of two: level 0 has three full chunks along x, level 1 one full and one
        // half-filled.
        QTest::newRow("zlib, chunks of 100")
            << QStringList{QStringLiteral("--compressor"), QStringLiteral("zlib"),
                           QStringLiteral("--chunk"), QStringLiteral("100")}
            << 100 << "zlib";
        QTest::newRow("none") << QStringList{QStringLiteral("--compressor"), QStringLiteral("none")}
                              << 64 << "none";
    }

    // 300 × 40 × 9: a second level of 150 × 20 × 5, edge chunks on every
    // axis of both.
    void convertWritesAPyramid()
    {
        QFETCH(QStringList, options);
        QFETCH(int, chunk);
        QFETCH(QString, codec);
        // Halving rounds up: 9 slices become 5, while 300 and 40 halve evenly.
        const QByteArray block = patternBlock(300, 40, 9);
        const QString dat = clitest::writeFile(dir_, QStringLiteral("in.dat"), block);
        // Each row gets a store of its own, named after its tag, so no row converts onto the
        // result of another. Only in.dat and in.raw are rewritten, with the same bytes.
        const QString out = path(QString::fromLatin1(QTest::currentDataTag())
                                     .replace(QLatin1Char(' '), QLatin1Char('_')) +
                                 QStringLiteral(".ome.zarr"));
        const Run r = cli(QStringList{QStringLiteral("convert"), dat, out} + options);
        // Compared before the exit code, so that a failed conversion shows its message in the test
        // log. Success must also be silent on stderr.
        QCOMPARE(r.err, QByteArray());
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(QString::fromUtf8(r.out),
                 QStringLiteral("%1: 300 × 40 × 9; 2 levels, chunks of %2").arg(out).arg(chunk) +
                     QStringLiteral("³, ") + codec +
                     QStringLiteral("\n  level 0: 300 × 40 × 9\n  level 1: 150 × 20 × 5\n"));

        // python3-zarr: every level's shape, chunks and values, and the
        // multiscales metadata.
        const QString expected = clitest::writeFile(dir_, QStringLiteral("in.raw"), block.mid(6));
        QByteArray said;
        // An empty result means that the script found nothing wrong; otherwise its output joins
        // the failure message. The expected values are the block without its 6-byte header.
        const QString failure = zarrtest::runFixtureScript(
            {QStringLiteral("check"), out, expected, QStringLiteral("300"), QStringLiteral("40"),
             QStringLiteral("9"), QString::number(chunk)},
            &said);
        QVERIFY2(failure.isEmpty(), qPrintable(failure + QString::fromUtf8(said)));

        // Our loader, through the reader process: level 0 byte for byte.
        VolumeLoadResult loaded =
            VolumeLoader::load(VolumeChoice::file(out), ResourceLocator(QStringList()));
        // Checked before volume() is dereferenced below.
        QVERIFY2(loaded.isLoaded(), qPrintable(loaded.explanation()));
        QCOMPARE(loaded.volume()->level->index, 0);
        const Volume& read = loaded.volume()->volume;
        QCOMPARE(read.x(), 300);
        QCOMPARE(read.z(), 9);
        // Comparing the arrays compares their lengths too: with x and z known, 216000 bytes leave
        // only 40 for y.
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(read.voxelBytes()),
                            qsizetype(2 * read.voxelCount())),
                 block.mid(6));
    }

    // An imported file's spacing becomes the store's scale; a store of one
    // level says "1 level".
    void convertKeepsTheSpacing()
    {
        const QString nifti =
            QStringLiteral(QUENFAR_SOURCE_DIR "/tests/import/data/oriented/LPS.nii");
        const QString out = path(QStringLiteral("spaced.ome.zarr"));
        const Run r = cli({QStringLiteral("convert"), nifti, out});
        QCOMPARE(r.exitCode, 0);
        // The comma right after "level" rules out the plural.
        QVERIFY2(r.out.contains("; 1 level, chunks of 64"), r.out.constData());
        VolumeLoadResult loaded =
            VolumeLoader::load(VolumeChoice::file(out), ResourceLocator(QStringList()));
        QVERIFY2(loaded.isLoaded(), qPrintable(loaded.explanation()));
        // All three values are exact in binary, so no tolerance is needed, and they differ, so
        // swapped axes would show. The extra parentheses keep the macro from splitting at the
        // commas.
        QCOMPARE(loaded.volume()->volume.spacing(), (std::array<float, 3>{1.0f, 1.5f, 2.0f}));
    }

    void infoNamesTheLevel()
    {
        const QString dat =
            clitest::writeFile(dir_, QStringLiteral("info.dat"), patternBlock(300, 40, 9));
        const QString out = path(QStringLiteral("info.ome.zarr"));
        QCOMPARE(cli({QStringLiteral("convert"), dat, out}).exitCode, 0);
        const Run r = cli({QStringLiteral("info"), out});
        QCOMPARE(r.exitCode, 0);
        const QJsonObject level = QJsonDocument::fromJson(r.out).object()[u"level"].toObject();
        // A missing index would read as 0 by default, just what is expected; the fallback of -1
        // makes it fail. Invalid JSON ends up here too, as an empty object.
        QCOMPARE(level[u"index"].toInt(-1), 0);
        QCOMPARE(level[u"count"].toInt(), 2);
        // The text counts levels from 1, the index from 0.
        QCOMPARE(level[u"text"].toString(), QStringLiteral("level 1 of 2, full resolution"));
        QCOMPARE(level[u"shapes"].toArray(),
                 (QJsonArray{QJsonArray{300, 40, 9}, QJsonArray{150, 20, 5}}));
    }

    // A target that exists and is no Zarr store is not replaced; nor is
    // anything left beside it.
    void aFolderOfOtherThingsIsKept()
    {
        const QString dat =
            clitest::writeFile(dir_, QStringLiteral("keep.dat"), patternBlock(4, 3, 2));
        const QString out = path(QStringLiteral("kept.zarr"));
        QVERIFY(QDir().mkpath(out));
        const QString note =
            clitest::writeFile(dir_, QStringLiteral("kept.zarr/notes.txt"), "mine");
        // Taken once the input and the folder exist, so any difference later comes from the
        // conversion. Hidden entries count, to catch a leftover with a dotted name.
        const QStringList before = QDir(dir_.path()).entryList(QDir::AllEntries | QDir::Hidden);
        const Run r = cli({QStringLiteral("convert"), dat, out});
        // 1 is a conversion that failed; wrong arguments give 2, as usage() checks.
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.startsWith("quenfar-cli convert: can't write \"" + out.toUtf8()),
                 r.err.constData());
        QCOMPARE(QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("notes.txt")});
        QCOMPARE(QDir(dir_.path()).entryList(QDir::AllEntries | QDir::Hidden), before);
    }

    void usage_data()
    {
        QTest::addColumn<QStringList>("args");
        const QString in = QStringLiteral("a.dat");
        const QString out = QStringLiteral("b.ome.zarr");
        QTest::newRow("chunk 0") << QStringList{in, out, QStringLiteral("--chunk"),
                                                QStringLiteral("0")};
        QTest::newRow("chunk 1025")
            << QStringList{in, out, QStringLiteral("--chunk"), QStringLiteral("1025")};
        QTest::newRow("chunk not a number")
            << QStringList{in, out, QStringLiteral("--chunk"), QStringLiteral("x")};
        QTest::newRow("chunk without a value") << QStringList{in, out, QStringLiteral("--chunk")};
        // Both values are acceptable alone, so only the repetition can be the reason for refusal.
        QTest::newRow("chunk twice") << QStringList{in,
                                                    out,
                                                    QStringLiteral("--chunk"),
                                                    QStringLiteral("8"),
                                                    QStringLiteral("--chunk"),
                                                    QStringLiteral("8")};
        QTest::newRow("unknown compressor")
            << QStringList{in, out, QStringLiteral("--compressor"), QStringLiteral("bz2")};
        // The chunk size itself is fine; it is the target's type that doesn't take one.
        QTest::newRow("chunk for a .dat target") << QStringList{
            in, QStringLiteral("b.dat"), QStringLiteral("--chunk"), QStringLiteral("8")};
    }

    void usage()
    {
        QFETCH(QStringList, args);
        const Run r = cli(QStringList{QStringLiteral("convert")} + args);
        QCOMPARE(r.exitCode, 2);
        // Searched for anywhere in stderr, so other text may stand before the usage line.
        QVERIFY2(r.err.contains("quenfar-cli convert IN OUT.ome.zarr"), r.err.constData());
    }
};

// Runs on a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestCliZarr)
#include "tst_cli_zarr.moc"
