// quenfar-cli with the formats read through ITK: info's added keys, the
// refusals and their exit status, and convert, whose output the .dat loader
// reads back voxel for voxel.
#include "../FullDisk.h"
#include "../import/ImportFixtures.h"
#include "CliTestSupport.h"
#include "DocumentModel.h"
#include "Volume.h"
#include "VolumeImportError.h"
#include "VolumeImporter.h"
#include "VolumeSource.h"

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using clitest::cli;
using clitest::Run;
using importtest::Pattern;
// convertRoundTrip_data puts a Pattern in a column of its test table. Qt Test keeps table cells by
// meta-type, so the type is declared to Qt here, at global scope and ahead of its first use in a
// table.
Q_DECLARE_METATYPE(importtest::Pattern)

namespace {

// The expected ranges below all follow from offset and scale. The voxel at x, y, z of the 5 × 4 ×
// 3 grid counts x + 10·y + 100·z, so the last one counts 4 + 30 + 200 = 234 and the range runs
// from offset to offset + 234 · scale. For uint8 with offset 3 and scale 1 that is 3…237.
Pattern pattern(const char* type, double offset, double scale, int timePoints = 1)
{
    Pattern p;
    p.type = QString::fromLatin1(type);
    p.offset = offset;
    p.scale = scale;
    p.timePoints = timePoints;
    // Three different spacings, so that two axes taken for each other would change the numbers
    // printed.
    p.spacing = {0.5, 0.25, 2};
    return p;
}

// Output that does not parse gives an empty object. Its missing keys then read as empty strings,
// zeros or empty arrays, so a comparison with a real value fails instead of crashing.
QJsonObject json(const QByteArray& out)
{
    return QJsonDocument::fromJson(out).object();
}

} // namespace

// The slots share one temporary folder but not their fixtures: write() gives each fixture a
// numbered subfolder, while the converted files and the hand-written inputs go straight into the
// shared folder and so need names of their own there.
class TestCliImport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void infoAddsWhatTheFileSaid();
    void infoNamesTheOrientation_data();
    void infoNamesTheOrientation();
    void convertWritesTheTurnedVoxels();
    void infoTakesAWindow();
    void infoRefusesWhatIsNoVolume_data();
    void infoRefusesWhatIsNoVolume();
    void convertRoundTrip_data();
    void convertRoundTrip();
    void convertsDatToCompressed();
    void convertFailureKeepsTheOldFile();
    void convertFullDiskKeepsTheOldFile();
    void convertUsage_data();
    void convertUsage();
    void aDocumentReadsItsFileWithTheMappingItKept();

private:
    // A fixture in a folder of its own; empty with `missing` set when its
    // writer is not installed.
    QString write(const QString& format, const QString& name, const Pattern& p,
                  QString* missing = nullptr);
    // Joins the name to the folder without creating anything, so it serves for outputs that the
    // program is to write and for checking that a file is absent.
    QString path(const QString& name) const { return QDir(dir_.path()).filePath(name); }

    QTemporaryDir dir_;
    // Counts the fixtures written so far; the count is the name of the latest one's subfolder.
    int fixtures_ = 0;
};

void TestCliImport::initTestCase()
{
    QVERIFY(dir_.isValid());
}

// Callers that pass `missing` can skip the test when the format's writer is not there. The NRRD
// callers leave it out and use the returned path as it is.
QString TestCliImport::write(const QString& format, const QString& name, const Pattern& p,
                             QString* missing)
{
    // Counted up before use, so the folders are 1, 2, 3 and so on. mkdir fails on a folder that
    // already exists, and qFatal then ends the whole run rather than let two fixtures mix.
    const QString sub = QString::number(++fixtures_);
    if (!QDir(dir_.path()).mkdir(sub))
        qFatal("cannot make a fixture folder");
    const importtest::Written w = importtest::writeFixture(QDir(path(sub)), format, name, p);
    if (missing)
        *missing = w.missing;
    return w.path;
}

void TestCliImport::infoAddsWhatTheFileSaid()
{
    const QString nrrd =
        write(QStringLiteral("nrrd"), QStringLiteral("a.nrrd"), pattern("int16", -1024, 3));
    const Run r = cli({QStringLiteral("info"), nrrd});
    // Standard error is compared before the exit status, so that a failing run shows its message
    // in the test log and not just a number.
    QCOMPARE(r.err, QByteArray());
    QCOMPARE(r.exitCode, 0);
    const QJsonObject o = json(r.out);
    QCOMPARE(o.value(QStringLiteral("spacing")).toArray(), (QJsonArray{0.5, 0.25, 2}));
    QCOMPARE(o.value(QStringLiteral("sourceType")).toString(), QStringLiteral("int16"));
    const QJsonObject mapping = o.value(QStringLiteral("mapping")).toObject();
    // −1024 + 3 · (4 + 30 + 200) = −322
    QCOMPARE(mapping.value(QStringLiteral("from")).toArray(), (QJsonArray{-1024, -322}));
    QCOMPARE(mapping.value(QStringLiteral("to")).toArray(), (QJsonArray{0, 4095}));
    QCOMPARE(mapping.value(QStringLiteral("text")).toString(),
             QStringLiteral("int16 −1024…−322 → 0…4095"));
    QVERIFY(o.value(QStringLiteral("source"))
                .toString()
                .startsWith(QStringLiteral("read by ITK's NrrdImageIO")));

    // The sizes are physical, as the box is drawn: 5 × 4 × 3 voxels of
    // 0.5 × 0.25 × 2 are 10 × 4 × 24 of the finest spacing.
    QCOMPARE(o.value(QStringLiteral("size_max")).toDouble(), 24.0);
    // The shortest side is y: 4 voxels of 0.25 are 1 unit long, which is 4 of the finest spacing,
    // 0.25. In the same measure x is 5 · 0.5 / 0.25 = 10 and z is 3 · 2 / 0.25 = 24.
    QCOMPARE(o.value(QStringLiteral("size_min")).toDouble(), 4.0);
    // Printed as floats are, to 9 digits.
    QCOMPARE(float(o.value(QStringLiteral("size_x")).toDouble()), 10.0f / 24.0f);
    // Nine significant digits are enough to get the same float back, but not the same double,
    // hence the cast before comparing.
    QCOMPARE(float(o.value(QStringLiteral("size_y")).toDouble()), 4.0f / 24.0f);
    QCOMPARE(o.value(QStringLiteral("size_z")).toDouble(), 1.0);

    // The .dat keys, in their order, are those of the converted file, which
    // keeps no spacing: the same but for the sizes.
    const QString dat = path(QStringLiteral("a.dat"));
    QCOMPARE(cli({QStringLiteral("convert"), nrrd, dat}).exitCode, 0);
    const Run ofDat = cli({QStringLiteral("info"), dat});
    QCOMPARE(ofDat.exitCode, 0);
    // Matches size_max, size_min, size_x, size_y and size_z with their numbers. The separators
    // stay in both texts, so what is left can still be compared character by character.
    const QRegularExpression sizes(QStringLiteral("\"size_[a-z]+\": [0-9.e+-]+"));
    const QString withoutSizes = QString::fromUtf8(r.out).remove(sizes);
    // chopped(2) takes the closing brace and the newline off the .dat output. What remains has to
    // be the beginning of the NRRD output, which goes on with the keys that a .dat file does not
    // have.
    QVERIFY2(withoutSizes.startsWith(QString::fromUtf8(ofDat.out.chopped(2)).remove(sizes)),
             r.out.constData());
    // Without a spacing the sizes are plain voxel counts, so the longest side of 5 × 4 × 3 is 5,
    // not 24.
    QCOMPARE(json(ofDat.out).value(QStringLiteral("size_max")).toDouble(), 5.0);
}

// The phantom of tests/import/data/oriented/ (tools/fixtures/make_oriented.py).
void TestCliImport::infoNamesTheOrientation_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QByteArray>("direction");
    QTest::addColumn<QString>("unit"); // of the source values
    QTest::newRow("RAS NIfTI") << "RAS.nii"
                               << "RAS"
                               << QByteArray(R"("direction": [[-1, 0, 0], [0, -1, 0], [0, 0, 1]])")
                               << "";
    // The matrix is printed row by row, and its columns are the directions of the voxel axes in
    // LPS. For ASL the first column is (0, −1, 0), towards A. The second is (0, 0, 1), towards S,
    // and the third (1, 0, 0), towards L.
    QTest::newRow("ASL NIfTI") << "ASL.nii"
                               << "ASL"
                               << QByteArray(R"("direction": [[0, 0, 1], [-1, 0, 0], [0, 1, 0]])")
                               << "";
    QTest::newRow("LSA DICOM CT") << "dicom-LSA"
                                  << "LSA"
                                  << QByteArray(
                                         R"("direction": [[1, 0, 0], [0, 0, -1], [0, 1, 0]])")
                                  << "HU";
    // An empty fixture name makes the test write an MRC file itself. The empty code then stands
    // for a file that tells no orientation.
    QTest::newRow("MRC: none") << ""
                               << "" << QByteArray() << "";
}

void TestCliImport::infoNamesTheOrientation()
{
    QFETCH(QString, fixture);
    QFETCH(QString, code);
    QFETCH(QByteArray, direction);
    QFETCH(QString, unit);
    QString file = QStringLiteral(QUENFAR_SOURCE_DIR "/tests/import/data/oriented/") + fixture;
    // With no fixture name, `file` holds just the folder at this point and has to be replaced
    // before the program is run.
    if (fixture.isEmpty()) {
        QString missing;
        file =
            write(QStringLiteral("mrc"), QStringLiteral("a.mrc"), pattern("int16", 0, 1), &missing);
        if (file.isEmpty())
            QSKIP(qPrintable(missing));
    }
    const Run r = cli({QStringLiteral("info"), file});
    QCOMPARE(r.exitCode, 0);
    const QJsonObject o = json(r.out);
    QCOMPARE(o.value(QStringLiteral("orientation")).toString(), code);
    // The direction key has to be there exactly when an orientation is. The line above cannot show
    // this, because an absent key and an empty string read the same.
    QCOMPARE(o.contains(QStringLiteral("direction")), !code.isEmpty());
    QCOMPARE(o.value(QStringLiteral("unit")).toString(), unit);
    // Searched for in the raw output, so the spacing and the way the numbers are written count as
    // well, not only their values.
    if (!direction.isEmpty())
        QVERIFY2(r.out.contains(direction), r.out.constData());
}

// The .dat file holds the voxels as shown, turned onto LPS, and says so; a
// file in LPS already is written as it is, without the words.
void TestCliImport::convertWritesTheTurnedVoxels()
{
    const QString oriented = QStringLiteral(QUENFAR_SOURCE_DIR "/tests/import/data/oriented/");
    // Both inputs hold the same phantom, stored along different axes. After turning, the two .dat
    // files have to agree in every byte, header included.
    const Run ras = cli({QStringLiteral("convert"), oriented + QStringLiteral("RAS.nii"),
                         path(QStringLiteral("ras.dat"))});
    QCOMPARE(ras.exitCode, 0);
    QVERIFY2(ras.out.endsWith(", turned from RAS onto LPS\n"), ras.out.constData());
    const Run lps = cli({QStringLiteral("convert"), oriented + QStringLiteral("LPS.nii"),
                         path(QStringLiteral("lps.dat"))});
    QCOMPARE(lps.exitCode, 0);
    QVERIFY2(!lps.out.contains("turned"), lps.out.constData());
    QFile a(path(QStringLiteral("ras.dat")));
    QFile b(path(QStringLiteral("lps.dat")));
    QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    QCOMPARE(a.readAll(), b.readAll());
}

void TestCliImport::infoTakesAWindow()
{
    const QString nrrd =
        write(QStringLiteral("nrrd"), QStringLiteral("w.nrrd"), pattern("int16", -1024, 3));
    // The window lies inside the data's own range of −1024…−322, so the mapping printed can only
    // have come from the option. The half in −500.5 shows that the bounds are not cut to whole
    // numbers, though the voxels are int16.
    const Run r = cli(
        {QStringLiteral("info"), nrrd, QStringLiteral("--window"), QStringLiteral("-1000,-500.5")});
    QCOMPARE(r.exitCode, 0);
    const QJsonObject mapping = json(r.out).value(QStringLiteral("mapping")).toObject();
    QCOMPARE(mapping.value(QStringLiteral("from")).toArray(), (QJsonArray{-1000, -500.5}));
    QCOMPARE(mapping.value(QStringLiteral("text")).toString(),
             QStringLiteral("int16 −1000…−500.5 → 0…4095 (window)"));
    // A window means nothing to a .dat file, nor does a backwards one.
    const QString dat =
        clitest::writeFile(dir_, QStringLiteral("v.dat"), QByteArray("\1\0\1\0\1\0\7\0", 8));
    // The file is a sound 1 × 1 × 1 volume: three little-endian 16-bit sides, then the voxel value
    // 7. The status is therefore 2, for wrong usage, and not the 1 of a file that cannot be read.
    QCOMPARE(cli({QStringLiteral("info"), dat, QStringLiteral("--window"), QStringLiteral("0,1")})
                 .exitCode,
             2);
    QCOMPARE(cli({QStringLiteral("info"), nrrd, QStringLiteral("--window"), QStringLiteral("5,1")})
                 .exitCode,
             2);
}

void TestCliImport::infoRefusesWhatIsNoVolume_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("error"); // all of standard error
    const QByteArray unreadable = QByteArray(VolumeImportError::kUnreadable) + '\n';
    const QByteArray unsupported = QByteArray(VolumeImportError::kUnsupported) + '\n';
    const QByteArray voxels = importtest::rawVoxels(pattern("int16", 0, 1));
    // The header lines add up to 93 bytes and the voxels to 5 · 4 · 3 · 2 = 120, so 213 are
    // expected. Ten are cut off, which leaves the 203 in the message. A change to the header text
    // changes these numbers too.
    QTest::newRow("MetaImage cut short")
        << "cut.mha"
        << "ObjectType = Image\nNDims = 3\nDimSize = 5 4 3\nElementType = "
           "MET_SHORT\nElementDataFile = LOCAL\n" +
               voxels.chopped(10)
        << unreadable + "the header announces 120 bytes of voxels from byte 93, so 213 bytes are "
                        "expected; the file has 203\n";
    // 400 bytes are more than the 348 of a NIfTI-1 header, so the content is what gets refused,
    // not the length.
    QTest::newRow("not NIfTI") << "text.nii" << QByteArray(400, 'x')
                               << unreadable + "not a NIfTI-1 or Analyze file\n";
    // The 20 bytes are all that 5 × 4 pixels of one byte need; the number of dimensions is the one
    // thing left to refuse.
    QTest::newRow("2D") << "flat.nrrd"
                        << "NRRD0004\ntype: uchar\ndimension: 2\nsizes: 5 4\nencoding: raw\n\n" +
                               QByteArray(20, 0)
                        << unsupported + "a 2D image of 5 × 4\n";
    // 5 · 4 · 3 voxels of 3 one-byte channels are 180 bytes, so no length error can come before
    // the one about the channels.
    QTest::newRow("three channels")
        << "vector.mha"
        << "ObjectType = Image\nNDims = 3\nDimSize = 5 4 3\nElementNumberOfChannels = "
           "3\nElementType = MET_UCHAR\nElementDataFile = LOCAL\n" +
               QByteArray(180, 1)
        << unsupported + "a vector image of 3 components per pixel\n";
    // No voxels follow the header, and the message is still about the side: that check has to come
    // before the one on the file's length. 65535 is the most that a 16-bit side in a .dat header
    // can hold.
    QTest::newRow("a side above 65535")
        << "long.mha"
        << QByteArray("ObjectType = Image\nNDims = 3\nDimSize = 70000 4 3\nElementType = "
                      "MET_SHORT\nElementDataFile = LOCAL\n")
        << unsupported + "an image of 70000 × 4 × 3, longer than 65535 voxels on a side\n";
    // bzip2 data, whose length bounds nothing: the header decides (a file
    // too short for raw voxels is refused as such first).
    QTest::newRow("more than there is memory for")
        << "huge.nrrd"
        << QByteArray("NRRD0004\ntype: short\ndimension: 3\nsizes: 60000 60000 60000\nencoding: "
                      "bzip2\nendian: little\n\n")
        << QByteArray("not enough memory to load a volume of 60000 × 60000 × 60000 (393 TiB)\n");
    // Null content, as opposed to empty content, tells the test to make a folder of this name
    // instead of a file.
    QTest::newRow("an empty folder")
        << "empty" << QByteArray() << unreadable + "no DICOM series in the folder\n";
}

void TestCliImport::infoRefusesWhatIsNoVolume()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, error);
    QString file = path(name);
    // isNull() and not isEmpty(): a QByteArray built from an empty literal is empty without being
    // null, and would still be written as a file.
    if (content.isNull())
        QVERIFY(QDir(dir_.path()).mkpath(name));
    else
        file = clitest::writeFile(dir_, name, content);
    const Run r = cli({QStringLiteral("info"), file});
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.err, error);
    QCOMPARE(r.out, QByteArray());
    // convert says the same, and writes nothing.
    const QString out = path(name + QStringLiteral(".dat"));
    const Run c = cli({QStringLiteral("convert"), file, out});
    QCOMPARE(c.exitCode, 1);
    QCOMPARE(c.err, error);
    // The output path did not exist before the run, so even an empty file left behind by the
    // failed conversion would show here.
    QVERIFY(!QFile::exists(out));
}

void TestCliImport::convertRoundTrip_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("name");
    QTest::addColumn<Pattern>("pattern");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("mapping");
    QTest::newRow("NRRD to .dat.bz2") << "nrrd"
                                      << "a.nrrd" << pattern("int16", -1024, 3) << "a.dat.bz2"
                                      << "int16 −1024…−322 → 0…4095";
    QTest::newRow("MetaImage to .dat") << "mha"
                                       << "b.mha" << pattern("uint8", 3, 1) << "b.dat"
                                       << "uint8 3…237 → 0…4095";
    // Two time points go in, yet the output line in the test still expects 5 × 4 × 3. The upper
    // end is 234 · 0.25 = 58.5.
    QTest::newRow("NIfTI 4D to .dat.bz2")
        << "nifti"
        << "c.nii.gz" << pattern("float32", 0, 0.25, 2) << "c.dat.bz2"
        << "float32 0…58.5 → 0…4095";
    // The voxels are stored as uint16 but the text names int32 and a negative start: the range is
    // that of the values after offset and scale, −1024 + 2 · 234 = −556.
    QTest::newRow("DICOM series to .dat") << "dicom"
                                          << "series" << pattern("uint16", -1024, 2) << "d.dat"
                                          << "int32 −1024…−556 → 0…4095";
}

void TestCliImport::convertRoundTrip()
{
    QFETCH(QString, format);
    QFETCH(QString, name);
    QFETCH(Pattern, pattern);
    QFETCH(QString, out);
    QFETCH(QString, mapping);
    QString missing;
    // For DICOM the path is that of a series and not of a single file; the program is given it in
    // the same way as the others.
    const QString in = write(format, name, pattern, &missing);
    if (!missing.isEmpty())
        QSKIP(qPrintable(missing));
    const QString target = path(out);
    const Run r = cli({QStringLiteral("convert"), in, target});
    QCOMPARE(r.err, QByteArray());
    QCOMPARE(r.exitCode, 0);
    // The sides are x × y × z of the volume written, followed by the same mapping text that info
    // prints.
    QCOMPARE(QString::fromUtf8(r.out), QStringLiteral("%1: 5 × 4 × 3, %2\n").arg(target, mapping));
    // The .dat loader reads what the importer makes, byte for byte.
    const QByteArray block = VolumeSource::readFile(target);
    // The importer is run a second time, inside the test, so the program's file is compared with
    // the library's own result. For the .bz2 rows this also covers packing and unpacking.
    QCOMPARE(block, VolumeImporter::read(in).block());
    const Volume volume = Volume::fromBlock(block);
    QCOMPARE(volume.z(), 3);
    // Both ends of the source range: the first voxel and the last.
    QCOMPARE(volume.value(0, 0, 0), 0);
    // x = 4, y = 3, z = 2 is the voxel that counts 234, the largest of the pattern, so it lands on
    // the top of the 0…4095 scale.
    QCOMPARE(volume.value(4, 3, 2), 4095);
}

void TestCliImport::convertsDatToCompressed()
{
    // A 2 × 1 × 1 volume with the values 0x0010 = 16 and 0x0fff = 4095, low byte first. The
    // lengths are passed because the bytes contain zeros, at which a plain C string would end.
    QByteArray block("\2\0\1\0\1\0", 6);
    block += QByteArray("\x10\x00\xff\x0f", 4);
    const QString dat = clitest::writeFile(dir_, QStringLiteral("plain.dat"), block);
    const QString packed = path(QStringLiteral("packed.dat.bz2"));
    const Run r = cli({QStringLiteral("convert"), dat, packed});
    QCOMPARE(r.exitCode, 0);
    // No mapping follows the sides here, as the voxels of a .dat file are copied and not mapped.
    QCOMPARE(QString::fromUtf8(r.out), packed + QStringLiteral(": 2 × 1 × 1\n"));
    QCOMPARE(VolumeSource::readFile(packed), block);
}

void TestCliImport::convertFailureKeepsTheOldFile()
{
    const QString good =
        write(QStringLiteral("nrrd"), QStringLiteral("g.nrrd"), pattern("int16", -1024, 3));
    const QString out = path(QStringLiteral("kept.dat.bz2"));
    QCOMPARE(cli({QStringLiteral("convert"), good, out}).exitCode, 0);
    // Read after a first, successful conversion, so the second one has a finished file in its way.
    const QByteArray before = VolumeSource::readWholeFile(out).value();
    // The first line alone is right for NRRD; no type, sizes or data follow, so the reading fails
    // and not the recognition of the name.
    const QString bad =
        clitest::writeFile(dir_, QStringLiteral("bad.nrrd"), QByteArray("NRRD0004\n"));
    const Run r = cli({QStringLiteral("convert"), bad, out});
    QCOMPARE(r.exitCode, 1);
    QVERIFY(r.err.startsWith(QByteArray(VolumeImportError::kUnreadable) + '\n'));
    QCOMPARE(VolumeSource::readWholeFile(out).value(), before);
}

void TestCliImport::convertFullDiskKeepsTheOldFile()
{
    const FullDisk disk;
    if (!disk.isMounted())
        QSKIP(disk.whyNot());
    // The old file has to be put on the disk before fill(), since afterwards there is no room for
    // it.
    const QString out = disk.put(QStringLiteral("old.dat"), QByteArray("\1\0\1\0\1\0\7\0", 8));
    QVERIFY(!out.isEmpty());
    QVERIFY(disk.fill());
    // The input lies in the test's ordinary folder, so writing and reading it is not touched by
    // the full disk.
    const QString in =
        write(QStringLiteral("nrrd"), QStringLiteral("f.nrrd"), pattern("int16", -1024, 3));
    const Run r = cli({QStringLiteral("convert"), in, out});
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(QString::fromUtf8(r.err),
             QStringLiteral("quenfar-cli convert: can't write \"%1\": No space left on device\n")
                 .arg(out));
    // All eight old bytes have to be there still: the output must not be opened and emptied before
    // the new content is known to fit.
    QCOMPARE(VolumeSource::readWholeFile(out).value(), QByteArray("\1\0\1\0\1\0\7\0", 8));
}

void TestCliImport::convertUsage_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("nothing") << QStringList{};
    QTest::newRow("one path") << QStringList{QStringLiteral("a.nrrd")};
    QTest::newRow("three paths") << QStringList{QStringLiteral("a.nrrd"), QStringLiteral("b.dat"),
                                                QStringLiteral("c.dat")};
    QTest::newRow("not a .dat name")
        << QStringList{QStringLiteral("a.nrrd"), QStringLiteral("b.png")};
    // Both ends equal would leave a window of no width, with nothing to spread over 0…4095.
    QTest::newRow("window of one value")
        << QStringList{QStringLiteral("a.nrrd"), QStringLiteral("b.dat"),
                       QStringLiteral("--window"), QStringLiteral("1,1")};
    QTest::newRow("window not numbers")
        << QStringList{QStringLiteral("a.nrrd"), QStringLiteral("b.dat"),
                       QStringLiteral("--window"), QStringLiteral("a,b")};
    QTest::newRow("window for a .dat")
        << QStringList{QStringLiteral("a.dat"), QStringLiteral("b.dat"), QStringLiteral("--window"),
                       QStringLiteral("0,10")};
    QTest::newRow("unknown option")
        << QStringList{QStringLiteral("a.nrrd"), QStringLiteral("b.dat"), QStringLiteral("--fast")};
}

void TestCliImport::convertUsage()
{
    QFETCH(QStringList, args);
    // This test creates none of the files named, so status 2 and the usage text mean that the
    // arguments were refused on their own account.
    const Run r = cli(QStringList{QStringLiteral("convert")} + args);
    QCOMPARE(r.exitCode, 2);
    QVERIFY(r.err.startsWith("usage: quenfar-cli convert IN OUT.dat|OUT.dat.bz2"));
    QVERIFY(
        cli({QStringLiteral("--help")}).out.contains("quenfar-cli convert IN OUT.dat|OUT.dat.bz2"));
}

// A QCoreApplication without a GUI is enough, also for the QImage comparisons in the last test:
// loading and comparing images needs no display.
QTEST_GUILESS_MAIN(TestCliImport)
void TestCliImport::aDocumentReadsItsFileWithTheMappingItKept()
{
    // A document that kept a window for its NRRD file: `render` draws the
    // file as the same file converted with that window, and `show` says it.
    // Spacing 1, as the converted file has.
    Pattern cube = pattern("int16", -1024, 3);
    // The usual 0.5, 0.25 and 2 would draw a box of 10 × 4 × 24 for the NRRD file but one of 5 × 4
    // × 3 for the .dat file, and the pictures could not be equal.
    cube.spacing = {1, 1, 1};
    const QString nrrd = write(QStringLiteral("nrrd"), QStringLiteral("k.nrrd"), cube);
    const QString windowed = path(QStringLiteral("k.dat"));
    QCOMPARE(cli({QStringLiteral("convert"), nrrd, windowed, QStringLiteral("--window"),
                  QStringLiteral("-1000,-900")})
                 .exitCode,
             0);
    DocumentModel doc;
    doc.settings().datasetPopUp = 2;
    doc.setDocumentFolder(dir_.path());
    // The window is stored along with the file's path, as part of the choice of volume. This is
    // what `render` and `show` have to find again in the document.
    doc.setVolume(VolumeChoice::file(nrrd, IntensityWindow{-1000, -900}));
    const QString document = path(QStringLiteral("k.quenfar"));
    QFile file(document);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(doc.dataOfType(QStringLiteral("Quenfar document"), nullptr).value_or(QByteArray()));
    // Closed before the program starts, so that the bytes still buffered in this process are in
    // the file when the other one reads it.
    file.close();

    // A failed run is only warned about, because QCOMPARE returns without a value and cannot be
    // used in a lambda that returns an image. Each call needs a picture name of its own, or a
    // failed run could return the picture of an earlier one.
    const auto render = [&](const QStringList& volume, const QString& name) {
        const QString out = path(name);
        const Run r = cli(QStringList{QStringLiteral("render"), document} + volume +
                          QStringList{QStringLiteral("--size"), QStringLiteral("64x48"),
                                      QStringLiteral("--out"), out});
        if (r.exitCode != 0)
            qWarning("%s", r.err.constData());
        return QImage(out);
    };
    const QImage kept = render({}, QStringLiteral("kept.png"));
    // Checked first, because two null images compare equal and the next comparison would then
    // prove nothing.
    QVERIFY(!kept.isNull());
    QCOMPARE(kept, render({QStringLiteral("--volume"), windowed}, QStringLiteral("converted.png")));
    // Given on the command line, the file is mapped by its own data.
    QVERIFY(kept != render({QStringLiteral("--volume"), nrrd}, QStringLiteral("own.png")));

    const Run shown = cli({QStringLiteral("show"), document});
    QCOMPARE(shown.exitCode, 0);
    QCOMPARE(json(shown.out).value(QStringLiteral("volumeMapping")).toArray(),
             (QJsonArray{-1000, -900}));
}

#include "tst_cli_import.moc"
