// `quenfar-cli render` as a user runs it: PNGs of the requested size from
// synthetic volumes, the timing output of --frames, documents and --set,
// the exit codes of bad input and bad usage, and the same PNG with and
// without an X display.

#include "../FullDisk.h"
#include "CliTestSupport.h"
#include "ColourTable.h"
#include "DocumentModel.h"
#include "VolumeFixtures.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

using clitest::Run;

// Puts the subcommand in front, so a test lists just what a user types after `render`. The default
// environment is read anew at each call. Runs of `show` and `convert` call clitest::cli directly
// instead.
Run cli(const QStringList& args,
        const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
{
    return clitest::cli(QStringList{QStringLiteral("render")} + args, env);
}

// A new document switched to 2D mode with a slice at depth 0.25, as the
// application saves it.
QByteArray sliceDocument()
{
    DocumentModel doc;
    doc.settings().modusPopUp = 0;
    doc.settings().method2DPopUp = 0;
    doc.settings().directionPopUp = 1;
    doc.settings().sliceSlider = 0.25f;
    doc.settings().zoom2DSlider = 1;
    // The document names no volume file of its own, so the tests that use it pass --volume as
    // well. It also leaves the 2D colour points as a new document has them, which
    // windowIsSetFromTheCommandLine relies on for its expected colour.
    doc.settings().datasetPopUp = 2;
    return doc.dataOfType(QStringLiteral("Quenfar document"), nullptr).value_or(QByteArray());
}

// The environment without any display; only EGL can then give a context.
QProcessEnvironment withoutDisplay()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // QT_QPA_PLATFORM goes too, because a value inherited from the shell would pick the platform
    // in place of the program's own choice. A test that wants the variable must insert it after
    // calling this function.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    return env;
}

// `env` with an EGL that finds no driver: libglvnd reads the vendor
// libraries from the files this names, and the one named does not exist.
QProcessEnvironment withoutEgl(QProcessEnvironment env, const QTemporaryDir& dir)
{
    // `env` is a copy, so the caller's environment is untouched, and the result can be combined
    // with withoutDisplay(). The directory serves only to form a path at which no test creates a
    // file.
    env.insert(QStringLiteral("__EGL_VENDOR_LIBRARY_FILENAMES"),
               dir.filePath(QStringLiteral("no-such-vendor.json")));
    return env;
}

// The red of the colour table at `t` (0…1), as the shaders' linear
// filtering between its entries gives it.
double tableRedAt(const ColourTable::Bytes& table, double t)
{
    // The table's 256 entries span 255 intervals, so t = 0.5 lands at 127.5: halfway between
    // entries 127 and 128.
    const double position = std::clamp(t, 0.0, 1.0) * 255.0;
    // Stopping at 254 keeps the entry after it inside the table. At t = 1 the position is 255, so
    // lower is 254 and w is 1, which gives exactly the last entry.
    const int lower = std::min(int(position), 254);
    const double w = position - lower;
    // An entry takes four bytes and its red comes first, hence the factor 4 without an offset.
    return (1 - w) * table[std::size_t(4 * lower)] + w * table[std::size_t(4 * (lower + 1))];
}

QByteArray bytesOf(const QString& path)
{
    // A file that can't be opened reads as empty, just like an empty one. Tests that compare two
    // results of this function therefore also check that the bytes decode to an image of the
    // expected size.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// The tests share one temporary directory and one ball volume, both ready once initTestCase has
// run. They tell their outputs apart by file name, so a new test needs names of its own, above all
// where it checks that no file was written. Each check macro returns from the test function when
// it fails, so anything that must be restored has to be restored before the next check.
class TestCliRender : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void writesAPngOfTheRequestedSize_data();
    void writesAPngOfTheRequestedSize();
    void framesPrintsTheMedian();
    void documentAndSettingsAreUsed();
    void theDocumentsOwnVolumeIsUsed();
    void windowIsSetFromTheCommandLine_data();
    void windowIsSetFromTheCommandLine();
    void badVolumeFailsWithTheMessage_data();
    void badVolumeFailsWithTheMessage();
    void aFullDiskFailsAndKeepsTheOldPng();
    void usageErrors_data();
    void usageErrors();
    void sameImageWithAndWithoutADisplay_data();
    void sameImageWithAndWithoutADisplay();
    void neitherEglNorADisplayIsReported();
    void aPlatformTheUserNamesIsKept();
    void importedVolumeRendersAsItsConversion();
    void importRefusalFailsWithTheMessage();
    void timeRendersThatTimePoint_data();
    void timeRendersThatTimePoint();
    void oneAnatomyLooksTheSameHoweverStored_data();
    void oneAnatomyLooksTheSameHoweverStored();

private:
    QString write(const QString& name, const QByteArray& bytes);
    // Deleted with its contents when the test object goes, so the outputs need no cleaning up one
    // by one.
    QTemporaryDir dir_;
    // Path of the ball volume from initTestCase. Later tests count on the file being there,
    // including the one that moves it away for a single run.
    QString volume_;
};

QString TestCliRender::write(const QString& name, const QByteArray& bytes)
{
    return fixtures::writeFile(dir_, name, bytes);
}

// Qt Test runs this before the other tests and before their _data functions, and runs none of them
// if it fails. That is why a _data function may use volume_ too.
void TestCliRender::initTestCase()
{
    QVERIFY(dir_.isValid());
    // A bright ball in 24³, so that both modes draw something.
    std::vector<std::uint16_t> v(24 * 24 * 24);
    for (int k = 0; k < 24; ++k)
        for (int j = 0; j < 24; ++j)
            for (int i = 0; i < 24; ++i) {
                // Squared distance from voxel 12 on each axis, compared with 64 = 8². Voxel (19,
                // 12, 12) gives 49 and is bright; (20, 12, 12) gives 64 and is already outside.
                // The ball thus stays clear of the volume's faces.
                const int r2 = (i - 12) * (i - 12) + (j - 12) * (j - 12) + (k - 12) * (k - 12);
                // x runs fastest, then y, then z: voxel (1, 2, 3) is at 1 + 24 · (2 + 24 · 3) =
                // 1777.
                v[std::size_t(i + 24 * (j + 24 * k))] = r2 < 64 ? 3500 : 0;
            }
    volume_ = write(QStringLiteral("ball.dat"), volumeBlock(24, 24, 24, v));
    QVERIFY(!volume_.isEmpty());
}

void TestCliRender::writesAPngOfTheRequestedSize_data()
{
    QTest::addColumn<QString>("size");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    // The text given to modusPopUp: 1 for the 3D view, 0 for the 2D slice.
    QTest::addColumn<QString>("mode");
    QTest::newRow("3D 200x150") << QStringLiteral("200x150") << 200 << 150 << QStringLiteral("1");
    QTest::newRow("2D 64x96") << QStringLiteral("64x96") << 64 << 96 << QStringLiteral("0");
    // The smallest size that can be asked for. Its middle and its corner are the same pixel, so
    // the test checks no colours for this row.
    QTest::newRow("1x1") << QStringLiteral("1x1") << 1 << 1 << QStringLiteral("1");
}

void TestCliRender::writesAPngOfTheRequestedSize()
{
    QFETCH(QString, size);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QString, mode);
    const QString out = dir_.filePath(QStringLiteral("out-%1.png").arg(size));
    const Run r = cli({QStringLiteral("--volume"), volume_, QStringLiteral("--size"), size,
                       QStringLiteral("--out"), out, QStringLiteral("--set"),
                       QStringLiteral("modusPopUp=") + mode});
    QVERIFY2(r.exitCode == 0, r.err.constData());
    // Without --frames a successful run prints nothing on standard output.
    QCOMPARE(r.out, QByteArray());
    const QImage image(out);
    QCOMPARE(image.size(), QSize(width, height));
    if (width > 1) {
        // The ball shows in the middle; the corner is background.
        QVERIFY(qGray(image.pixel(width / 2, height / 2)) > 40);
        // An exact black, unlike the threshold for the middle: no part of the ball, and nothing
        // else that is drawn, may reach the corner.
        QCOMPARE(image.pixel(0, 0), qRgb(0, 0, 0));
    }
}

void TestCliRender::framesPrintsTheMedian()
{
    const QString out = dir_.filePath(QStringLiteral("frames.png"));
    const Run r =
        cli({QStringLiteral("--volume"), volume_, QStringLiteral("--size"), QStringLiteral("80x60"),
             QStringLiteral("--out"), out, QStringLiteral("--frames"), QStringLiteral("3")});
    QVERIFY2(r.exitCode == 0, r.err.constData());
    // Trimming drops the final newline, which would otherwise add an empty third element to the
    // split.
    const QList<QByteArray> lines = r.out.trimmed().split('\n');
    QCOMPARE(lines.size(), 2);
    // The times differ from run to run, so only their form is checked. The anchors at both ends
    // make sure that nothing else stands on the line.
    QVERIFY2(
        QRegularExpression(
            QStringLiteral("^first frame: \\d+ ms after process start \\(\\d+ ms before main\\)$"))
            .match(QString::fromUtf8(lines[0]))
            .hasMatch(),
        lines[0].constData());
    QVERIFY2(QRegularExpression(
                 QStringLiteral("^median: \\d+\\.\\d\\d ms per frame over 3 frames at 80x60$"))
                 .match(QString::fromUtf8(lines[1]))
                 .hasMatch(),
             lines[1].constData());
    // Timing does not replace the output: the PNG is written as well, at the size that the median
    // line reports.
    QCOMPARE(QImage(out).size(), QSize(80, 60));
}

void TestCliRender::documentAndSettingsAreUsed()
{
    // The document says 2D mode; --set then turns the slice into 3D and
    // back: the images differ accordingly.
    const QString document = write(QStringLiteral("slice.quenfar"), sliceDocument());
    const QString slice = dir_.filePath(QStringLiteral("slice.png"));
    const QString cast = dir_.filePath(QStringLiteral("cast.png"));
    // Both runs share the document, volume and size, so the added --set is the only setting in
    // which they differ. It has to win over the 2D mode stored in the document.
    const QStringList common = {document, QStringLiteral("--volume"), volume_,
                                QStringLiteral("--size"), QStringLiteral("96x72")};
    Run r = cli(common + QStringList{QStringLiteral("--out"), slice});
    QVERIFY2(r.exitCode == 0, r.err.constData());
    r = cli(common + QStringList{QStringLiteral("--out"), cast, QStringLiteral("--set"),
                                 QStringLiteral("modusPopUp=1")});
    QVERIFY2(r.exitCode == 0, r.err.constData());
    QVERIFY(QImage(slice) != QImage(cast));
    // At depth 0.25 the slice cuts the ball (radius 8 of 24) off-centre:
    // the middle of the image is inside the ball, opaque in the colour map.
    QVERIFY(qGray(QImage(slice).pixel(48, 36)) > 40);
}

void TestCliRender::windowIsSetFromTheCommandLine_data()
{
    QTest::addColumn<QStringList>("assignments");
    QTest::addColumn<double>("tableAt"); // where the slice's 2000 reads the table
    // 32000 / 65535 is about 0.488, so the table is read near position 124.5, between entries 124
    // and 125.
    QTest::newRow("full") << QStringList() << 2000 * 16.0 / 65535.0;
    // Only the low end is set, so the high end keeps its 4095 and the window is 3095 wide. The
    // value 2000 lies 1000 above the low end, at about 0.323 of the table.
    QTest::newRow("low 1000") << QStringList{QStringLiteral("window2DLow=1000")}
                              << (2000 - 1000) / 3095.0;
    // (2000 - 1500) / (2500 - 1500) = 0.5, the middle of the table.
    QTest::newRow("1500 to 2500") << QStringList{QStringLiteral("window2DLow=1500"),
                                                 QStringLiteral("window2DHigh=2500")}
                                  << 0.5;
    // The whole window lies above 2000, so the value is clamped to the first entry and does not
    // wrap or go negative.
    QTest::newRow("above the value")
        << QStringList{QStringLiteral("window2DLow=2500"), QStringLiteral("window2DHigh=2600")}
        << 0.0;
    // Holds nothing: the full range.
    QTest::newRow("reversed") << QStringList{QStringLiteral("window2DLow=3000"),
                                             QStringLiteral("window2DHigh=1000")}
                              << 2000 * 16.0 / 65535.0;
}

void TestCliRender::windowIsSetFromTheCommandLine()
{
    QFETCH(QStringList, assignments);
    QFETCH(double, tableAt);
    // 2000 everywhere: the slice's middle reads the table at one place.
    const QString uniform = write(QStringLiteral("uniform.dat"),
                                  volumeBlock(16, 16, 16, std::vector<std::uint16_t>(4096, 2000)));
    const QString document = write(QStringLiteral("slice.quenfar"), sliceDocument());
    const QString out = dir_.filePath(QStringLiteral("window.png"));
    QStringList args = {document,
                        QStringLiteral("--volume"),
                        uniform,
                        QStringLiteral("--size"),
                        QStringLiteral("96x72"),
                        QStringLiteral("--out"),
                        out};
    // Each assignment gets a --set of its own; the option is repeated, not given a list.
    for (const QString& a : assignments)
        args << QStringLiteral("--set") << a;
    const Run r = cli(args);
    QVERIFY2(r.exitCode == 0, r.err.constData());
    // The expected colours come from a new document's points, the same ones sliceDocument() saves.
    // The table is built by the application's own class, so the test is about where the table is
    // read, not about what it holds.
    const ColourTable::Bytes table = ColourTable::build(DocumentModel().transferFunction2DView());
    const double expected = tableRedAt(table, tableAt);
    const int red = qRed(QImage(out).pixel(48, 36));
    // The expected red is a fraction while the pixel is a whole number, so a difference of up to
    // two levels is accepted.
    QVERIFY2(std::abs(red - expected) <= 2,
             qPrintable(QStringLiteral("red %1, expected %2").arg(red).arg(expected)));
}

void TestCliRender::theDocumentsOwnVolumeIsUsed()
{
    // A document saved beside the volume it shows: without --volume the
    // render uses that file, and `show` names it.
    DocumentModel doc;
    doc.settings().datasetPopUp = 2;
    // The folder given here is the one the document is written to below, where the ball volume
    // lies as well.
    doc.setDocumentFolder(dir_.path());
    doc.setVolume(VolumeChoice::file(volume_));
    const QString document =
        write(QStringLiteral("own.quenfar"),
              doc.dataOfType(QStringLiteral("Quenfar document"), nullptr).value_or(QByteArray()));
    const QString own = dir_.filePath(QStringLiteral("own.png"));
    const QString given = dir_.filePath(QStringLiteral("given.png"));
    const QStringList size = {QStringLiteral("--size"), QStringLiteral("64x48")};
    Run r = cli(QStringList{document} + size + QStringList{QStringLiteral("--out"), own});
    QVERIFY2(r.exitCode == 0, r.err.constData());
    r = cli(QStringList{document, QStringLiteral("--volume"), volume_} + size +
            QStringList{QStringLiteral("--out"), given});
    QVERIFY2(r.exitCode == 0, r.err.constData());
    // Naming the volume explicitly must change nothing, which shows that the first run found the
    // document's own file.
    QCOMPARE(QImage(own), QImage(given));
    const Run shown = clitest::cli({QStringLiteral("show"), document});
    QVERIFY2(shown.out.contains(QFileInfo(volume_).fileName().toUtf8()), shown.out.constData());
    QVERIFY(shown.out.contains("\"volumeFileFound\": 1"));

    // Gone: a clear message and status 1, no image.
    const QString moved = volume_ + QStringLiteral(".away");
    QVERIFY(QFile::rename(volume_, moved));
    r = cli(QStringList{document} + size +
            QStringList{QStringLiteral("--out"), dir_.filePath(QStringLiteral("none.png"))});
    // The volume goes back before the result is checked. A failing check returns at once, and the
    // tests after this one would then find no ball volume.
    QVERIFY(QFile::rename(moved, volume_));
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains("is missing"), r.err.constData());
    QVERIFY(!QFile::exists(dir_.filePath(QStringLiteral("none.png"))));
}

void TestCliRender::badVolumeFailsWithTheMessage_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("message");
    // Seven bytes of 1 make each 16-bit size in the header 0x0101 = 257. The expected length
    // follows: 2 · 257³ = 33949186 bytes of voxels and 6 bytes of header make 33949192.
    QTest::newRow("not a volume")
        << QByteArray(7, '\1')
        << QByteArray("Error: data doesn't seem to be in .dat or .dat.bz2 format\n"
                      "“bad.dat”: header says 257 × 257 × 257, so 33949192 bytes are expected; "
                      "the file has 7.\n");
    // Longer along a side than Mesa's software renderer takes (2048): it
    // would render black, so it is refused.
    QTest::newRow("beyond the graphics card")
        << volumeBlock(4000, 1, 2, std::vector<std::uint16_t>(8000, 100))
        << QByteArray("the graphics card takes at most ");
}

void TestCliRender::badVolumeFailsWithTheMessage()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, message);
    const QString bad = write(QStringLiteral("bad.dat"), bytes);
    const Run r =
        cli({QStringLiteral("--volume"), bad, QStringLiteral("--size"), QStringLiteral("32x32"),
             QStringLiteral("--out"), dir_.filePath(QStringLiteral("never.png"))});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(message), r.err.constData());
    // Both rows use this name, and no successful run writes it, so a file found here would come
    // from a failed render.
    QVERIFY(!QFile::exists(dir_.filePath(QStringLiteral("never.png"))));
}

void TestCliRender::aFullDiskFailsAndKeepsTheOldPng()
{
    const FullDisk disk;
    // The test needs a small file system that it can fill. Where none can be mounted it is skipped
    // with the reason, not failed.
    if (!disk.isMounted())
        QSKIP(disk.whyNot());
    QImage previous(4, 4, QImage::Format_RGB32);
    previous.fill(Qt::red);
    QByteArray old;
    QBuffer buffer(&old);
    // The old picture is encoded in memory first, so that its exact bytes are at hand for the
    // comparison after the failed run.
    QVERIFY(buffer.open(QIODevice::WriteOnly) && previous.save(&buffer, "PNG"));
    const QString out = disk.put(QStringLiteral("old.png"), old);
    QVERIFY(!out.isEmpty());
    // Filling comes after the old file is in place, since there would be no room for it later.
    QVERIFY(disk.fill());
    // A small image: the whole PNG fits in Qt's write buffer.
    const Run r = cli({QStringLiteral("--volume"), volume_, QStringLiteral("--size"),
                       QStringLiteral("32x32"), QStringLiteral("--out"), out});
    QCOMPARE(r.exitCode, 1);
    const QByteArray message =
        QStringLiteral("quenfar-cli render: can't write \"%1\": No space left on device\n")
            .arg(out)
            .toUtf8();
    QVERIFY2(r.err.contains(message), r.err.constData());
    QFile kept(out);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), old);
    // The listing must hold the filler and the old picture and nothing else, so a partly written
    // or temporary file left behind fails the test too.
    QCOMPARE(disk.entries(),
             (QStringList{QString::fromLatin1(FullDisk::kFiller), QStringLiteral("old.png")}));
}

// Each row has one mistake in otherwise plausible arguments. No row names a volume that exists, so
// the arguments alone have to settle the outcome.
void TestCliRender::usageErrors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("no size") << QStringList{QStringLiteral("--out"), QStringLiteral("x.png")};
    QTest::newRow("no output") << QStringList{QStringLiteral("--size"), QStringLiteral("10x10")};
    QTest::newRow("bad size") << QStringList{QStringLiteral("--size"), QStringLiteral("10by10"),
                                             QStringLiteral("--out"), QStringLiteral("x.png")};
    QTest::newRow("zero size") << QStringList{QStringLiteral("--size"), QStringLiteral("0x10"),
                                              QStringLiteral("--out"), QStringLiteral("x.png")};
    QTest::newRow("dataset 2") << QStringList{QStringLiteral("--dataset"), QStringLiteral("2"),
                                              QStringLiteral("--size"),    QStringLiteral("10x10"),
                                              QStringLiteral("--out"),     QStringLiteral("x.png")};
    // The two options both choose the data to draw, so giving them together is refused, although 0
    // is accepted as a data set number elsewhere.
    QTest::newRow("dataset and volume") << QStringList{
        QStringLiteral("--dataset"), QStringLiteral("0"),      QStringLiteral("--volume"),
        QStringLiteral("v.dat"),     QStringLiteral("--size"), QStringLiteral("10x10"),
        QStringLiteral("--out"),     QStringLiteral("x.png")};
    QTest::newRow("frames 0") << QStringList{QStringLiteral("--size"),   QStringLiteral("10x10"),
                                             QStringLiteral("--out"),    QStringLiteral("x.png"),
                                             QStringLiteral("--frames"), QStringLiteral("0")};
    QTest::newRow("missing value") << QStringList{QStringLiteral("--size")};
    QTest::newRow("unknown setting") << QStringList{
        QStringLiteral("--size"), QStringLiteral("10x10"), QStringLiteral("--out"),
        QStringLiteral("x.png"),  QStringLiteral("--set"), QStringLiteral("bogusSlider=1")};
    QTest::newRow("setting without a number") << QStringList{
        QStringLiteral("--size"), QStringLiteral("10x10"), QStringLiteral("--out"),
        QStringLiteral("x.png"),  QStringLiteral("--set"), QStringLiteral("zoom3DSlider=wide")};
}

void TestCliRender::usageErrors()
{
    QFETCH(QStringList, args);
    const Run r = cli(args);
    // Status 2 stands for a command line that can't be used; a command line that is fine but whose
    // work fails gives 1, as in badVolumeFailsWithTheMessage.
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.contains("usage: quenfar-cli render"), r.err.constData());
}

void TestCliRender::sameImageWithAndWithoutADisplay_data()
{
    QTest::addColumn<QStringList>("sets");
    // Turns each setting into a --set pair, so a row of three settings yields six arguments.
    const auto row = [](const char* name, std::initializer_list<const char*> sets) {
        QStringList args;
        for (const char* s : sets)
            args << QStringLiteral("--set") << QString::fromLatin1(s);
        QTest::newRow(name) << args;
    };
    row("3D shaded", {"modusPopUp=1", "method3DPopUp=0", "latitudeSlider=35"});
    row("3D maximum", {"modusPopUp=1", "method3DPopUp=2", "longitudeSlider=-50"});
    row("2D slice", {"modusPopUp=0", "method2DPopUp=0", "sliceSlider=0.4"});
    row("2D other method, other axis", {"modusPopUp=0", "method2DPopUp=3", "directionPopUp=2"});
}

void TestCliRender::sameImageWithAndWithoutADisplay()
{
    // Once through Mesa's surfaceless EGL (no display at all), once through
    // the X display with EGL unable to find a driver: both are llvmpipe, so
    // the files must be equal to the byte.
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("needs an X display (Xvfb) to compare with");
    QFETCH(QStringList, sets);
    // The row's name becomes part of the file name with its spaces replaced: "3D shaded" writes
    // 3D-shaded-headless.png and 3D-shaded-x.png.
    const QString tag =
        QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'));
    const QString headless = dir_.filePath(tag + QStringLiteral("-headless.png"));
    const QString onX = dir_.filePath(tag + QStringLiteral("-x.png"));
    const QStringList common = QStringList{QStringLiteral("--volume"), volume_,
                                           QStringLiteral("--size"), QStringLiteral("96x72")} +
                               sets;
    const Run egl = cli(common + QStringList{QStringLiteral("--out"), headless}, withoutDisplay());
    QVERIFY2(egl.exitCode == 0, egl.err.constData());
    // DISPLAY stays set here while EGL is made useless, which forces the way through X. With EGL
    // still working, this run might take the same path as the first and the comparison would show
    // nothing.
    const Run x = cli(common + QStringList{QStringLiteral("--out"), onX},
                      withoutEgl(QProcessEnvironment::systemEnvironment(), dir_));
    QVERIFY2(x.exitCode == 0, x.err.constData());
    // Nothing said on one platform that the other does not say.
    QCOMPARE(egl.err, x.err);
    const QByteArray png = bytesOf(headless);
    // Compares the files, not the decoded pixels, so a difference in the PNG's metadata or
    // compression counts as well.
    QVERIFY(png == bytesOf(onX));
    // Something was drawn: the ball is in the middle, the corner is not.
    const QImage image = QImage::fromData(png);
    QCOMPARE(image.size(), QSize(96, 72));
    QVERIFY(qGray(image.pixel(48, 36)) > 40);
    QCOMPARE(image.pixel(0, 0), qRgb(0, 0, 0));
}

void TestCliRender::oneAnatomyLooksTheSameHoweverStored_data()
{
    QTest::addColumn<QString>("fixture");
    // Not the oblique DICOM series: its slices' positions, written as
    // decimal strings, give a spacing of 2.000002 mm, which stretches the
    // planes across z by a pixel here (its voxels are the phantom's:
    // tst_oriented_files).
    for (const char* stored : {"RAS.nii", "ASL.nii", "LAS.nii", "RAS-oblique.nii", "dicom-LPS",
                               "dicom-RAS", "dicom-ASR", "dicom-LSA"})
        QTest::newRow(stored) << QString::fromLatin1(stored);
}

// One phantom written by nibabel and pydicom in several axis orders and
// flips (tests/import/data/oriented): every plane, its letters, and the 3D
// view with its marker come out byte for byte as from the phantom stored
// in LPS order.
void TestCliRender::oneAnatomyLooksTheSameHoweverStored()
{
    QFETCH(QString, fixture);
    const QString oriented = QStringLiteral(QUENFAR_SOURCE_DIR "/tests/import/data/oriented/");
    // One slice along each of the three directions, and one 3D view tilted by 20 degrees of
    // latitude.
    const QList<QStringList> views = {
        {QStringLiteral("modusPopUp=0"), QStringLiteral("directionPopUp=0")},
        {QStringLiteral("modusPopUp=0"), QStringLiteral("directionPopUp=1")},
        {QStringLiteral("modusPopUp=0"), QStringLiteral("directionPopUp=2")},
        {QStringLiteral("modusPopUp=1"), QStringLiteral("latitudeSlider=20")},
    };
    for (qsizetype v = 0; v < views.size(); ++v) {
        QStringList sets;
        for (const QString& set : views[v])
            sets << QStringLiteral("--set") << set;
        // Returns the PNG's bytes, or the error text if the run failed. The checks below print
        // that value, so a failed render shows its own message.
        const auto render = [&](const QString& file, const QString& out) {
            const Run r = cli(QStringList{QStringLiteral("--volume"), oriented + file,
                                          QStringLiteral("--size"), QStringLiteral("120x90"),
                                          QStringLiteral("--out"), out} +
                              sets);
            return r.exitCode == 0 ? bytesOf(out) : QByteArray(r.err);
        };
        // The reference is rendered again for each view with that view's settings; both output
        // files are overwritten in each round.
        const QByteArray lps =
            render(QStringLiteral("LPS.nii"), dir_.filePath(QStringLiteral("lps.png")));
        const QByteArray other = render(fixture, dir_.filePath(QStringLiteral("other.png")));
        // This has to come before the comparison: two runs that fail with the same message would
        // return equal bytes. Once the reference is known to be a picture, equality means that the
        // other one is too.
        QVERIFY2(QImage::fromData(lps).size() == QSize(120, 90), lps.constData());
        QVERIFY2(other == lps, qPrintable(views[v].join(QLatin1Char(' ')) + QLatin1Char(' ') +
                                          QString::fromUtf8(other.left(300))));
    }
}

void TestCliRender::neitherEglNorADisplayIsReported()
{
    const QString out = dir_.filePath(QStringLiteral("none.png"));
    const Run r = cli({QStringLiteral("--volume"), volume_, QStringLiteral("--size"),
                       QStringLiteral("8x8"), QStringLiteral("--out"), out},
                      withoutEgl(withoutDisplay(), dir_));
    QCOMPARE(r.exitCode, 1);
    // The whole of standard error is compared, so no warning from Qt or Mesa may come along with
    // the message.
    QCOMPARE(r.err, QByteArray("quenfar-cli render: no OpenGL: EGL has no surfaceless platform, "
                               "and there is no display (set DISPLAY; xvfb-run serves)\n"));
    QVERIFY(!QFile::exists(out));
}

void TestCliRender::aPlatformTheUserNamesIsKept()
{
    // Qt's offscreen platform has no OpenGL without X: had EGL been put in
    // its place, the render would succeed.
    QProcessEnvironment env = withoutDisplay();
    // Inserted after withoutDisplay(), which removes this very variable.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const QString out = dir_.filePath(QStringLiteral("offscreen.png"));
    const QStringList args = {QStringLiteral("--volume"), volume_,
                              QStringLiteral("--size"),   QStringLiteral("8x8"),
                              QStringLiteral("--out"),    out};
    Run r = cli(args, env);
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains("quenfar-cli render: no OpenGL context"), r.err.constData());
    // The same on the command line, which Qt takes out of the arguments.
    r = cli(args + QStringList{QStringLiteral("-platform"), QStringLiteral("offscreen")},
            withoutDisplay());
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains("quenfar-cli render: no OpenGL context"), r.err.constData());
    QVERIFY(!QFile::exists(out));
}

void TestCliRender::importedVolumeRendersAsItsConversion()
{
    // The ball as a NRRD file of int16 voxels, -1000 outside and 2500
    // inside: mapped onto 0…4095, then drawn as the .dat that convert
    // writes is.
    QByteArray voxels;
    for (int k = 0; k < 24; ++k)
        for (int j = 0; j < 24; ++j)
            for (int i = 0; i < 24; ++i) {
                const int r2 = (i - 12) * (i - 12) + (j - 12) * (j - 12) + (k - 12) * (k - 12);
                const int v = r2 < 64 ? 2500 : -1000;
                // Low byte first, to agree with "endian: little" in the header below. -1000 is
                // 0xfc18 and is stored as 18 fc; 2500 is 0x09c4 and is stored as c4 09.
                voxels.append(char(v & 0xff)).append(char((v >> 8) & 0xff));
            }
    // The empty line ends the NRRD header, and the voxels follow directly. Their 24³ · 2 = 27648
    // bytes match the sizes and the type that it states.
    const QString nrrd = write(QStringLiteral("ball.nrrd"),
                               "NRRD0004\ntype: short\ndimension: 3\nsizes: 24 24 24\nencoding: "
                               "raw\nendian: little\n\n" +
                                   voxels);
    const QString dat = dir_.filePath(QStringLiteral("ball-converted.dat"));
    const clitest::Run converted = clitest::cli({QStringLiteral("convert"), nrrd, dat});
    QVERIFY2(converted.exitCode == 0, converted.err.constData());
    const QStringList common = {QStringLiteral("--size"), QStringLiteral("96x72"),
                                QStringLiteral("--set"), QStringLiteral("modusPopUp=1")};
    const QString ofNrrd = dir_.filePath(QStringLiteral("of-nrrd.png"));
    const QString ofDat = dir_.filePath(QStringLiteral("of-dat.png"));
    Run r = cli(QStringList{QStringLiteral("--volume"), nrrd, QStringLiteral("--out"), ofNrrd} +
                common);
    QVERIFY2(r.exitCode == 0, r.err.constData());
    r = cli(QStringList{QStringLiteral("--volume"), dat, QStringLiteral("--out"), ofDat} + common);
    QVERIFY2(r.exitCode == 0, r.err.constData());
    const QImage image(ofNrrd);
    // Two files that could not be loaded would also compare equal as null images; the pixel checks
    // that follow rule this out.
    QCOMPARE(image, QImage(ofDat));
    QVERIFY(qGray(image.pixel(48, 36)) > 40);
    QCOMPARE(image.pixel(0, 0), qRgb(0, 0, 0));
}

void TestCliRender::importRefusalFailsWithTheMessage()
{
    // A well-formed file with 5 · 4 = 20 bytes of data, so its two dimensions are the only ground
    // for refusing it.
    const QString flat = write(QStringLiteral("flat.nrrd"),
                               "NRRD0004\ntype: uchar\ndimension: 2\nsizes: 5 4\nencoding: "
                               "raw\n\n" +
                                   QByteArray(20, 0));
    const QString out = dir_.filePath(QStringLiteral("never-flat.png"));
    const Run r = cli({QStringLiteral("--volume"), flat, QStringLiteral("--size"),
                       QStringLiteral("32x32"), QStringLiteral("--out"), out});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains("Error: the file holds no volume Quenfar can show\n"
                            "“flat.nrrd”: a 2D image of 5 × 4.\n"),
             r.err.constData());
    QVERIFY(!QFile::exists(out));
}

void TestCliRender::timeRendersThatTimePoint_data()
{
    // nibabel's 8 × 6 × 4 × 5 fixture, whose bright mark moves along x.
    const QString fixture =
        QStringLiteral(QUENFAR_SOURCE_DIR "/tests/import/data/moving_mark_4d.nii.gz");
    QTest::addColumn<QString>("volume");
    QTest::addColumn<QString>("time");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("error");
    // Whether the picture must equal the one rendered without --time. It has no effect in rows
    // that expect a failure.
    QTest::addColumn<bool>("asWithout");
    QTest::newRow("time 0, as without --time") << fixture << "0" << 0 << QString() << true;
    QTest::newRow("time 4") << fixture << "4" << 0 << QString() << false;
    QTest::newRow("time 5, beyond the last")
        << fixture << "5" << 1
        << "quenfar-cli render: --time 5: the volume has 5 time points (0 to 4)" << false;
    QTest::newRow("time 1 of a 3D volume")
        << volume_ << "1" << 1
        << "quenfar-cli render: --time 1: the volume has 1 time point (0 to 0)" << false;
    // A negative number is refused as bad usage with status 2, while a time beyond the last gives
    // 1: how many time points there are is known only from the volume.
    QTest::newRow("a negative time")
        << fixture << "-1" << 2 << "bad value \"-1\" for --time" << false;
}

void TestCliRender::timeRendersThatTimePoint()
{
    QFETCH(QString, volume);
    QFETCH(QString, time);
    QFETCH(int, exitCode);
    QFETCH(QString, error);
    QFETCH(bool, asWithout);
    const QStringList common = {QStringLiteral("--volume"), volume,
                                QStringLiteral("--size"),   QStringLiteral("96x72"),
                                QStringLiteral("--set"),    QStringLiteral("modusPopUp=0")};
    const QString without = dir_.filePath(QStringLiteral("without-time.png"));
    Run r = cli(common + QStringList{QStringLiteral("--out"), without});
    QVERIFY2(r.exitCode == 0, r.err.constData());
    const QString out = dir_.filePath(QStringLiteral("time-%1.png").arg(time));
    // Clears any earlier picture of this name, so that the check for a missing file speaks of this
    // run alone.
    QFile::remove(out);
    r = cli(common + QStringList{QStringLiteral("--time"), time, QStringLiteral("--out"), out});
    QCOMPARE(r.exitCode, exitCode);
    if (exitCode != 0) {
        QVERIFY2(QString::fromUtf8(r.err).contains(error), r.err.constData());
        QVERIFY(!QFile::exists(out));
        return;
    }
    // Tests both directions: time 0 must match the default picture, and time 4 must differ from it
    // because the mark has moved. A --time that was accepted but ignored would fail the second.
    QCOMPARE(QImage(out) == QImage(without), asWithout);
}

// The test program itself needs no display: it runs on QCoreApplication, and QImage can load and
// compare pictures without a GUI application.
QTEST_GUILESS_MAIN(TestCliRender)
#include "tst_cli_render.moc"
