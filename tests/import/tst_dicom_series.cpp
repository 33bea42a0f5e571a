#include "ImportFixtures.h"
#include "ReaderProcess.h"
#include "Volume.h"
#include "VolumeImportError.h"
#include "VolumeImporter.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <QtEndian>
#include <cstdio>
#include <fcntl.h>
#include <iostream>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using importtest::Pattern;

namespace {

const QString kPydicomFiles =
    QStringLiteral("/usr/lib/python3/dist-packages/pydicom/data/test_files");

// Six slices of 5 × 4, 0.5 × 0.6 mm, 2.5 mm apart: the pattern of
// ImportFixtures.h, stored as uint16 and rescaled by slope 2 and
// intercept −1024.
Pattern slices()
{
    Pattern p;
    p.type = QStringLiteral("uint16");
    p.z = 6;
    p.offset = -1024;
    p.scale = 2;
    p.spacing = {0.5, 0.6, 2.5};
    return p;
}

// What the reader process makes of a path: a volume, or a refusal. Read
// there, so that a file which crashes ITK fails its row instead of the
// test; a reader that stops is a refusal of kind Stopped.
struct Verdict {
    std::optional<ImportedVolume> volume;
    VolumeImportError::Kind kind = VolumeImportError::Kind::Stopped;
    QString detail;
};

Verdict verdictOf(const QString& path)
{
    ReaderProcess::Limits limits = ReaderProcess::limitsFor(path);
    limits.seconds = 10;
    try {
        return {ReaderProcess::read(path, {}, {}, limits), VolumeImportError::Kind::Stopped,
                QString()};
    } catch (const VolumeImportError& e) {
        return {std::nullopt, e.kind(), e.detail()};
    }
}

QString kindName(VolumeImportError::Kind kind)
{
    switch (kind) {
    case VolumeImportError::Kind::Unreadable:
        return QStringLiteral("unreadable");
    case VolumeImportError::Kind::Unsupported:
        return QStringLiteral("unsupported");
    case VolumeImportError::Kind::Stopped:
        break;
    }
    return QStringLiteral("stopped");
}

// Every voxel of the pattern, in the order of its slices along z.
void compareWithPattern(const ImportedVolume& imported, const Pattern& p)
{
    QCOMPARE(imported.x(), p.x);
    QCOMPARE(imported.y(), p.y);
    QCOMPARE(imported.z(), p.z);
    const double low = p.value(0, 0, 0);
    const double high = p.value(p.x - 1, p.y - 1, p.z - 1);
    const Volume volume = imported.volume();
    for (int k = 0; k < p.z; ++k)
        for (int j = 0; j < p.y; ++j)
            for (int i = 0; i < p.x; ++i)
                if (volume.value(i, j, k) != importtest::mapped(p.value(i, j, k), low, high))
                    QFAIL(qPrintable(QStringLiteral("voxel (%1, %2, %3): %4, expected %5")
                                         .arg(i)
                                         .arg(j)
                                         .arg(k)
                                         .arg(volume.value(i, j, k))
                                         .arg(importtest::mapped(p.value(i, j, k), low, high))));
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return f.readAll();
}

} // namespace

// The DICOM reading of the importer: the files of a series found from their
// headers, the series' geometry checked, damaged and short files refused
// before GDCM sees them. Fixtures from write_fixture.py (pydicom), and the
// files pydicom installs.
class TestDicomSeries : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void refusesWhatDoesNotStack_data();
    void refusesWhatDoesNotStack();
    void readsSayingWhatItFound_data();
    void readsSayingWhatItFound();
    void aFileCutShortIsRefused_data();
    void aFileCutShortIsRefused();
    void aDamagedFileIsRefused_data();
    void aDamagedFileIsRefused();
    void aFifoBesideTheSeriesIsSkipped();
    void pydicomFiles_data();
    void pydicomFiles();
    void gdcmStaysOffStandardError();

private:
    // A fixture folder; skips the test when its writer is missing.
    QString write(const QString& format, const Pattern& p);

    QTemporaryDir dir_;
    int fixtures_ = 0;
};

void TestDicomSeries::initTestCase()
{
    QVERIFY(dir_.isValid());
    QVERIFY2(QFileInfo(ReaderProcess::executable()).isExecutable(),
             qPrintable(ReaderProcess::executable()));
}

QString TestDicomSeries::write(const QString& format, const Pattern& p)
{
    QDir dir(dir_.path());
    const QString sub = QString::number(++fixtures_);
    if (!dir.mkdir(sub))
        qFatal("cannot make a fixture folder");
    const importtest::Written written =
        importtest::writeFixture(QDir(dir.filePath(sub)), format, QStringLiteral("series"), p);
    return written.missing.isEmpty() ? written.path : QStringLiteral("SKIP:") + written.missing;
}

void TestDicomSeries::refusesWhatDoesNotStack_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("opened"); // a file of the folder, or the folder
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("detail"); // a pattern of the whole detail
    // "%1": any slice's name.
    const auto row = [](const char* title, const char* format, const char* opened, const char* kind,
                        const char* detail) {
        QTest::newRow(title) << QString::fromLatin1(format) << QString::fromLatin1(opened)
                             << QString::fromLatin1(kind)
                             << QString::fromUtf8(detail).replace(
                                    QStringLiteral("%1"), QStringLiteral("slice00\\d\\.dcm"));
    };
    row("a slice missing", "dicom-gap", "", "unsupported",
        "slice 3 of 7 is missing: positions jump from 2\\.5 mm to 7\\.5 mm at file %1");
    row("a slice missing, opened by a file", "dicom-gap", "slice000.dcm", "unsupported",
        "slice 3 of 7 is missing: positions jump from 2\\.5 mm to 7\\.5 mm at file %1");
    row("an irregular step", "dicom-irregular", "", "unsupported",
        "the slice spacing is irregular: slices are 2\\.5 mm apart, but 3\\.75 mm from 2\\.5 mm to "
        "6\\.25 mm at file %1");
    row("two files at one position", "dicom-duplicate", "", "unsupported",
        "%1 and %1 are at the same position, 2\\.5 mm");
    row("slices of two orientations", "dicom-mixed-orientation", "", "unsupported",
        "the series' slices lie in different orientations: %1 at \\(1, 0, 0, 0, 1, 0\\), %1 at "
        "\\(1, 0, 0, 0, 0, −1\\)");
    row("7 bits stored, rescaled into a byte", "dicom-7-bits-rescaled", "", "unreadable",
        "7 bits stored in 16 with the rescale slope 1 and intercept 1, which GDCM cannot read "
        "\\(their range 1…128 fits 8 bits\\)");
    row("PixelData shorter than a slice", "dicom-short-pixeldata", "", "unreadable",
        "%1 of the series: PixelData holds 20 bytes; 4 × 5 × 2 bytes are expected");
    row("multi-frame, a frame's position missing", "dicom-enhanced-gap", "", "unsupported",
        "slice 3 of 7 is missing: the frames' positions jump from 2\\.5 mm to 7\\.5 mm at frame 3");
    row("multi-frame without an orientation", "dicom-enhanced-no-orientation", "", "unreadable",
        "functional groups without an ImageOrientationPatient, which GDCM cannot read");
    row("multi-frame, a million frames announced", "dicom-frames-beyond-data", "", "unreadable",
        "PixelData holds 240 bytes; 4 × 5 × 1000000 frames × 2 bytes are expected");
    row("RLE, a frame's header wrong", "dicom-rle-bad-header", "", "unreadable",
        "the RLE header of frame 2 announces 9 segments; 2 are expected");
    row("RLE, a frame's fragment missing", "dicom-rle-missing-fragment", "", "unreadable",
        "PixelData holds 5 fragments for 6 frames; each frame needs one at least");
}

void TestDicomSeries::refusesWhatDoesNotStack()
{
    QFETCH(QString, format);
    QFETCH(QString, opened);
    QFETCH(QString, kind);
    QFETCH(QString, detail);
    const QString folder = write(format, slices());
    if (folder.startsWith(QLatin1String("SKIP:")))
        QSKIP(qPrintable(folder.mid(5)));
    const QString path = opened.isEmpty() ? folder : QDir(folder).filePath(opened);
    const Verdict verdict = verdictOf(path);
    QVERIFY2(!verdict.volume, "read");
    QCOMPARE(kindName(verdict.kind), kind);
    const QRegularExpression expected(QRegularExpression::anchoredPattern(detail));
    QVERIFY2(expected.match(verdict.detail).hasMatch(), qPrintable(verdict.detail));
}

void TestDicomSeries::readsSayingWhatItFound_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<double>("zSpacing");
    QTest::addColumn<QString>("said");    // in the description
    QTest::addColumn<QString>("warning"); // after the mapping, in the status bar
    const QString noFramePositions =
        QStringLiteral("z spacing 2.5 from SpacingBetweenSlices: the file gives its frames no "
                       "positions");
    QTest::newRow("series without positions")
        << "dicom-no-positions" << 2.5
        << "a DICOM series of 6 files, sorted by instance number; z spacing 2.5 from "
           "SliceThickness: the files give no slice positions"
        << "z spacing 2.5 from SliceThickness: the files give no slice positions";
    QTest::newRow("files beside the series that are no DICOM or cut short")
        << "dicom-with-unreadable" << 2.5
        << "a DICOM series of 6 files, sorted by slice position; 2 files in the folder were "
           "skipped: not readable as DICOM"
        << "2 files in the folder were skipped: not readable as DICOM";
    // ITK 5.2 takes the frame time as the slice spacing: 83.333.
    QTest::newRow("multi-frame cine")
        << "dicom-cine" << 1.0
        << "z spacing 1: the 6 frames are time points, 83.333 ms apart, not slices"
        << "z spacing 1: the 6 frames are time points, 83.333 ms apart, not slices";
    QTest::newRow("multi-frame, a position per frame")
        << "dicom-enhanced" << 2.5 << QString() << QString();
    QTest::newRow("multi-frame without positions")
        << "dicom-multiframe-spacing" << 2.5 << noFramePositions << noFramePositions;
    QTest::newRow("multi-frame RLE") << "dicom-rle" << 2.5 << noFramePositions << noFramePositions;
}

void TestDicomSeries::readsSayingWhatItFound()
{
    QFETCH(QString, format);
    QFETCH(double, zSpacing);
    QFETCH(QString, said);
    QFETCH(QString, warning);
    const Pattern p = slices();
    const QString folder = write(format, p);
    if (folder.startsWith(QLatin1String("SKIP:")))
        QSKIP(qPrintable(folder.mid(5)));
    const Verdict verdict = verdictOf(folder);
    QVERIFY2(verdict.volume,
             qPrintable(kindName(verdict.kind) + QStringLiteral(": ") + verdict.detail));
    const ImportedVolume& imported = *verdict.volume;
    compareWithPattern(imported, p);
    QCOMPARE(imported.spacing()[2], float(zSpacing));
    const QString description = imported.source().description;
    QVERIFY2(description.contains(said), qPrintable(description));
    const QString mapping = imported.mapping().text();
    QCOMPARE(imported.intensities().text,
             warning.isEmpty() ? mapping : mapping + QStringLiteral("; ") + warning);
}

void TestDicomSeries::aFileCutShortIsRefused_data()
{
    QTest::addColumn<QString>("where");
    QTest::newRow("in the preamble") << "preamble";
    QTest::newRow("in the file meta information") << "meta";
    QTest::newRow("in a value of the data set") << "value";
    QTest::newRow("at the end of an element, before PixelData") << "before PixelData";
    QTest::newRow("in PixelData's header") << "PixelData header";
    QTest::newRow("in PixelData") << "PixelData";
}

void TestDicomSeries::aFileCutShortIsRefused()
{
    QFETCH(QString, where);
    const QString folder = write(QStringLiteral("dicom"), slices());
    if (folder.startsWith(QLatin1String("SKIP:")))
        QSKIP(qPrintable(folder.mid(5)));
    const QString file = QDir(folder).filePath(QStringLiteral("slice000.dcm"));
    const QByteArray bytes = readAll(file);
    // Explicit little endian, as pydicom writes it: an element is its tag,
    // its representation and its length, then its value.
    const qsizetype pixelData = bytes.lastIndexOf(QByteArray("\xe0\x7f\x10\x00OW", 6));
    const qsizetype series = bytes.indexOf(QByteArray("\x20\x00\x0e\x00UI", 6));
    QVERIFY(pixelData > 0 && series > 0);
    const int seriesLength = qFromLittleEndian<std::uint16_t>(
        reinterpret_cast<const uchar*>(bytes.constData()) + series + 6);
    qsizetype cut = 0;
    QString expected;
    if (where == QLatin1String("preamble")) {
        cut = 64;
        expected = QStringLiteral("not a DICOM file (no “DICM” at byte 128)");
    } else if (where == QLatin1String("meta")) {
        cut = 150; // in the header of the meta group's second element
        expected =
            QStringLiteral("the file is cut short: it ends at byte 150, inside the header of an "
                           "element");
    } else if (where == QLatin1String("value")) {
        cut = series + 10;
        expected = QStringLiteral("the file is cut short: (0020,000E) at byte %1 announces %2 "
                                  "bytes; the file ends at byte %3")
                       .arg(series)
                       .arg(seriesLength)
                       .arg(cut);
    } else if (where == QLatin1String("before PixelData")) {
        cut = pixelData;
        expected = QStringLiteral("the file is cut short: it ends at byte %1, before the PixelData "
                                  "of its 5 × 4 image")
                       .arg(cut);
    } else if (where == QLatin1String("PixelData header")) {
        cut = pixelData + 6;
        expected = QStringLiteral("the file is cut short: it ends at byte %1, inside the header of "
                                  "an element")
                       .arg(cut);
    } else {
        cut = bytes.size() - 10;
        expected = QStringLiteral("the file is cut short: PixelData announces 40 bytes from byte "
                                  "%1, so %2 bytes are expected; the file has %3")
                       .arg(pixelData + 12)
                       .arg(pixelData + 12 + 40)
                       .arg(cut);
    }
    QFile f(file);
    QVERIFY(f.resize(cut));
    const Verdict verdict = verdictOf(file);
    QVERIFY(!verdict.volume);
    QCOMPARE(kindName(verdict.kind), QStringLiteral("unreadable"));
    QCOMPARE(verdict.detail, expected);
}

void TestDicomSeries::aDamagedFileIsRefused_data()
{
    // Each made GDCM assert (found by mutating fixtures): a byte replaced
    // at the first place `at` is found, and the refusal.
    QTest::addColumn<QByteArray>("at");
    QTest::addColumn<int>("offset"); // from there
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("detail"); // "%1": where `at` was found
    QTest::newRow("file meta information after the data set began")
        << QByteArray("DICM") << 5 << QByteArray("C")
        << "the file is damaged: (0002,0001) at byte 144, an element of the file meta "
           "information, after it";
    QTest::newRow("BitsAllocated stored as SS")
        << QByteArray("\x28\x00\x00\x01US", 6) << 4 << QByteArray("SS")
        << "the file is damaged: (0028,0100) at byte %1 is stored as SS, which its kind of "
           "element cannot be";
}

void TestDicomSeries::aDamagedFileIsRefused()
{
    QFETCH(QByteArray, at);
    QFETCH(int, offset);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, detail);
    const QString folder = write(QStringLiteral("dicom"), slices());
    if (folder.startsWith(QLatin1String("SKIP:")))
        QSKIP(qPrintable(folder.mid(5)));
    // One of a series, so that GDCM would read it with the others.
    const QString file = QDir(folder).filePath(QStringLiteral("slice000.dcm"));
    QByteArray content = readAll(file);
    const qsizetype found = content.indexOf(at);
    QVERIFY(found >= 0);
    content.replace(found + offset, bytes.size(), bytes);
    importtest::writeBytes(QDir(folder), QStringLiteral("slice000.dcm"), content);
    const Verdict verdict = verdictOf(file);
    QVERIFY(!verdict.volume);
    QCOMPARE(kindName(verdict.kind), QStringLiteral("unreadable"));
    QCOMPARE(verdict.detail, QString(detail).replace(QStringLiteral("%1"), QString::number(found)));
}

void TestDicomSeries::aFifoBesideTheSeriesIsSkipped()
{
    Pattern p = slices();
    const QString folder = write(QStringLiteral("dicom"), p);
    if (folder.startsWith(QLatin1String("SKIP:")))
        QSKIP(qPrintable(folder.mid(5)));
    // A FIFO without a writer: opening it would block the reading.
    QCOMPARE(::mkfifo(QFile::encodeName(QDir(folder).filePath(QStringLiteral("pipe"))).constData(),
                      0600),
             0);
    for (const QString& path : {folder, QDir(folder).filePath(QStringLiteral("slice003.dcm"))}) {
        const Verdict verdict = verdictOf(path);
        QVERIFY2(verdict.volume, qPrintable(verdict.detail));
        QCOMPARE(verdict.volume->z(), p.z);
        QVERIFY2(verdict.volume->source().description.contains(
                     QStringLiteral("1 file in the folder was skipped: not a regular file")),
                 qPrintable(verdict.volume->source().description));
    }
}

void TestDicomSeries::pydicomFiles_data()
{
    QTest::addColumn<QString>("file"); // in pydicom's test files
    QTest::addColumn<QString>("kind"); // or "volume"
    QTest::addColumn<QString>("detail");
    QTest::addColumn<QList<double>>("extents"); // and the spacing, of a volume
    const QString rtDose = QStringLiteral("an RT Dose file with a GridFrameOffsetVector but no "
                                          "NumberOfFrames, which GDCM cannot read");
    // GDCM asserted on each of these three, and so on every file of the
    // folder, CT_small.dcm among them.
    QTest::newRow("rtdose_1frame") << "rtdose_1frame.dcm"
                                   << "unreadable" << rtDose << QList<double>();
    QTest::newRow("rtdose_expb_1frame") << "rtdose_expb_1frame.dcm"
                                        << "unreadable" << rtDose << QList<double>();
    QTest::newRow("rtdose_rle_1frame") << "rtdose_rle_1frame.dcm"
                                       << "unreadable" << rtDose << QList<double>();
    QTest::newRow("CT_small") << "CT_small.dcm"
                              << "unsupported"
                              << "a 2D image of 128 × 128" << QList<double>();
    QTest::newRow("MR_truncated")
        << "MR_truncated.dcm"
        << "unreadable"
        << "the file is cut short: PixelData announces 8192 bytes from byte 1500, so 9692 bytes "
           "are expected; the file has 9630"
        << QList<double>();
    QTest::newRow("rtdose, 15 frames")
        << "rtdose.dcm"
        << "volume" << QString() << QList<double>{10, 10, 15, 10, 10, 5};
    QTest::newRow("a CT series of five files")
        << "dicomdirtests/98892001/CT5N/2062"
        << "volume" << QString() << QList<double>{16, 16, 5, 0.488281f, 0.488281f, 2.5};
    QTest::newRow("a CT series with a hole")
        << "dicomdirtests/77654033/CT2/17106"
        << "unsupported"
        << "slices 2 to 162 of 165 are missing: positions jump from −99.48 mm to 103.02 mm at file "
           "17136"
        << QList<double>();
    QTest::newRow("an MR series of radial slices")
        << "dicomdirtests/98892003/MR700/4467"
        << "unsupported"
        << "the series' slices lie in different orientations: 4467 at (0.654, 0.7565, 0.0038, "
           "−0.0013, 0.0061, −1), 4528 at (0.9592, 0.2828, 0.0005, −0.0013, 0.0061, −1)"
        << QList<double>();
}

void TestDicomSeries::pydicomFiles()
{
    QFETCH(QString, file);
    QFETCH(QString, kind);
    QFETCH(QString, detail);
    QFETCH(QList<double>, extents);
    const QString path = kPydicomFiles + QLatin1Char('/') + file;
    if (!QFileInfo::exists(path))
        QSKIP("pydicom's test files are not installed (python3-pydicom)");
    const Verdict verdict = verdictOf(path);
    if (kind != QLatin1String("volume")) {
        QVERIFY2(!verdict.volume, "read");
        QCOMPARE(kindName(verdict.kind), kind);
        QCOMPARE(verdict.detail, detail);
        return;
    }
    QVERIFY2(verdict.volume,
             qPrintable(kindName(verdict.kind) + QStringLiteral(": ") + verdict.detail));
    const ImportedVolume& v = *verdict.volume;
    QCOMPARE(QList<double>({double(v.x()), double(v.y()), double(v.z()), v.spacing()[0],
                            v.spacing()[1], v.spacing()[2]}),
             extents);
}

void TestDicomSeries::gdcmStaysOffStandardError()
{
    // GDCM warns on this file (it finds no origin for its frames); the
    // importer reads it in this process, with standard error in a file.
    const QString folder = write(QStringLiteral("dicom-multiframe-spacing"), slices());
    if (folder.startsWith(QLatin1String("SKIP:")))
        QSKIP(qPrintable(folder.mid(5)));
    QTemporaryFile err;
    QVERIFY(err.open());
    std::fflush(stderr);
    const int saved = ::dup(2);
    QVERIFY(saved >= 0);
    QCOMPARE(::dup2(err.handle(), 2), 2);
    std::optional<ImportedVolume> imported;
    QString failure;
    try {
        imported = VolumeImporter::read(folder);
    } catch (const VolumeImportError& e) {
        failure = e.detail();
    }
    std::cerr.flush();
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    QVERIFY2(imported, qPrintable(failure));
    QCOMPARE(imported->z(), 6);
    QCOMPARE(readAll(err.fileName()), QByteArray());
}

QTEST_GUILESS_MAIN(TestDicomSeries)
#include "tst_dicom_series.moc"
