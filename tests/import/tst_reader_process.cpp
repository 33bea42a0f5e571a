/*
 * Checks reading a volume in a separate process. What ReaderProcess::read brings back is compared
 * with VolumeImporter::read run in this process, and a reader that refuses, dies, hangs or gives a
 * false answer is judged by the exception thrown here. write() makes real files; stubFile() makes
 * files for the stub and also switches ReaderProcess to it, a setting for the whole process that
 * cleanup() undoes. Reports and requests are also encoded and decoded directly, with no reader
 * started. The last two tests cover VolumeLoader on top of the reader, and the reader kept waiting
 * between reads.
 */
#include "../ChildProcesses.h"
#include "ImportFixtures.h"
#include "ImportFormats.h"
#include "ReaderProcess.h"
#include "ReaderReport.h"
#include "ReaderRequest.h"
#include "ResourceLocator.h"
#include "Volume.h"
#include "VolumeChoice.h"
#include "VolumeImportError.h"
#include "VolumeImporter.h"
#include "VolumeLoader.h"
#include "VolumeMemoryError.h"
#include "VolumeReadCancelled.h"
#include "VolumeSource.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

using importtest::Pattern;

namespace {

const QString kStub = QStringLiteral(QUENFAR_BIN_DIR "/tst_reader_stub");

Pattern pattern(const char* type, double offset, double scale)
{
    Pattern p;
    p.type = QString::fromLatin1(type);
    p.offset = offset;
    p.scale = scale;
    return p;
}

// Limits short enough for a test of what the reader does when they run out.
ReaderProcess::Limits shortLimits()
{
    // Memory in bytes, 256 × 2^20 = 268435456, then time in seconds. The 2 is quoted in messages
    // that aReaderThatStopsIsARefusal expects, so both must change together.
    return {std::uint64_t(256) << 20, 2};
}

} // namespace

// The reader process against the importer it runs, and against readers that
// misbehave (tst_reader_stub stands in for the reader and does what the
// file it is given says).
class TestReaderProcess : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void readsAsTheImporterDoes_data();
    void readsAsTheImporterDoes();
    void refusalsArriveAsTheImporterGivesThem();
    void aReportIsCheckedBeforeItIsBelieved_data();
    void aReportIsCheckedBeforeItIsBelieved();
    void aRequestCarriesTheSideAndTheLevel_data();
    void aRequestCarriesTheSideAndTheLevel();
    void aReaderThatStopsIsARefusal_data();
    void aReaderThatStopsIsARefusal();
    void timePointsComeBackOneBlockEach();
    void cancelEndsTheReader();
    void theSandboxHolds();
    void nothingElseIsInherited();
    void theLoaderReadsThroughTheReader();
    void aSpareReaderWaitsForTheNextRead();

private:
    QString write(const QString& format, const QString& name, const Pattern& p);
    QString stubFile(const QByteArray& mode);

    QTemporaryDir dir_;
    // Counts up over the whole run and is never reset. write() names folders by it and stubFile()
    // names files by it, so rows do not overwrite each other's fixtures.
    int fixtures_ = 0;
};

void TestReaderProcess::initTestCase()
{
    // Runs once, before the tests. When it fails, QTest runs none of them, which is clearer than
    // each read failing for want of a reader program.
    QVERIFY(dir_.isValid());
    QVERIFY2(QFileInfo(ReaderProcess::executable()).isExecutable(),
             qPrintable(ReaderProcess::executable()));
}

void TestReaderProcess::cleanup()
{
    // Runs after each test row. The empty name brings back the real reader; without this, a row
    // that used the stub would leave it in place for the next one.
    ReaderProcess::setExecutable(QString());
}

QString TestReaderProcess::write(const QString& format, const QString& name, const Pattern& p)
{
    QDir dir(dir_.path());
    const QString sub = QString::number(++fixtures_);
    if (!dir.mkdir(sub))
        qFatal("cannot make a fixture folder");
    const importtest::Written written =
        importtest::writeFixture(QDir(dir.filePath(sub)), format, name, p);
    if (!written.missing.isEmpty())
        qWarning("fixture writer missing: %s", qPrintable(written.missing));
    // An empty path means that the writer for this format is missing. The caller decides whether
    // to skip the row or only a part of its checks.
    return written.missing.isEmpty() ? written.path : QString();
}

QString TestReaderProcess::stubFile(const QByteArray& mode)
{
    // This changes the reader for every later read in the process, not only for this file. Reads
    // meant for the real reader must come before it or after a reset.
    ReaderProcess::setExecutable(kStub);
    // The content is only the mode the stub is to act out. The .nrrd ending still matters:
    // VolumeLoader sends such a file to the reader process, while it reads a .dat file itself.
    return importtest::writeBytes(QDir(dir_.path()), QStringLiteral("stub%1.nrrd").arg(++fixtures_),
                                  mode);
}

void TestReaderProcess::readsAsTheImporterDoes_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("name");
    QTest::addColumn<Pattern>("pattern");
    QTest::addColumn<bool>("windowed");
    QTest::newRow("nrrd int16") << "nrrd"
                                << "a.nrrd" << pattern("int16", -1024, 3) << false;
    QTest::newRow("nrrd windowed") << "nrrd"
                                   << "b.nrrd" << pattern("int16", -1024, 3) << true;
    QTest::newRow("metaimage float") << "mha"
                                     << "c.mha" << pattern("float32", 0.5, 0.25) << false;
    QTest::newRow("nifti gzip") << "nifti"
                                << "d.nii.gz" << pattern("uint8", 0, 1) << false;
    QTest::newRow("dicom series") << "dicom"
                                  << "series" << pattern("int16", -1000, 2) << false;
}

void TestReaderProcess::readsAsTheImporterDoes()
{
    QFETCH(QString, format);
    QFETCH(QString, name);
    QFETCH(Pattern, pattern);
    QFETCH(bool, windowed);
    const QString path = write(format, name, pattern);
    if (path.isEmpty())
        QSKIP("the fixture's writer is missing");
    ImportOptions options;
    if (windowed)
        options.window = std::pair(-500.0, 500.0);
    // The result read in this process is the reference; the same file and options then go to the
    // reader, so any difference comes from the crossing between processes.
    const ImportedVolume here = VolumeImporter::read(path, options);
    const ImportedVolume there = ReaderProcess::read(path, options);
    QCOMPARE(there.block(), here.block());
    QVERIFY(there.blockOwner()); // the reader's memory, not a copy
    QCOMPARE(there.spacing(), here.spacing());
    QCOMPARE(there.mapping().text(), here.mapping().text());
    QCOMPARE(there.mapping().low(), here.mapping().low());
    QCOMPARE(there.mapping().high(), here.mapping().high());
    QCOMPARE(there.source().description, here.source().description);
    QCOMPARE(there.source().reader, here.source().reader);
    // The volume outlives the imported volume it came from.
    const Volume volume = there.volume();
    const ImportedVolume gone = std::move(const_cast<ImportedVolume&>(there));
    Q_UNUSED(gone);
    QCOMPARE(volume.value(1, 0, 0), Volume::fromBlock(here.block()).value(1, 0, 0));
}

void TestReaderProcess::refusalsArriveAsTheImporterGivesThem()
{
    const QDir dir(dir_.path());
    const QString bad = importtest::writeBytes(dir, QStringLiteral("bad.nrrd"), "NRRD0004\n");
    try {
        ReaderProcess::read(bad);
        QFAIL("a bad NRRD file was read");
    } catch (const VolumeImportError& e) {
        // The exception thrown here is rebuilt from the reader's report, so its kind and detail
        // are compared with those of the importer called directly.
        QCOMPARE(e.kind(), VolumeImportError::Kind::Unreadable);
        try {
            VolumeImporter::read(bad);
            QFAIL("the importer read a bad NRRD file");
        } catch (const VolumeImportError& own) {
            QCOMPARE(e.detail(), own.detail());
        }
    }
    // A single slice makes the file a picture. If its writer is missing, only this part is passed
    // over and the memory check below still runs.
    Pattern flat = pattern("uint8", 0, 1);
    flat.z = 1;
    const QString picture = write(QStringLiteral("tiff-page"), QStringLiteral("flat.tif"), flat);
    if (!picture.isEmpty()) {
        try {
            ReaderProcess::read(picture);
            QFAIL("a 2D image was read as a volume");
        } catch (const VolumeImportError& e) {
            QCOMPARE(e.kind(), VolumeImportError::Kind::Unsupported);
        }
    }
    ImportOptions small;
    // A limit of 64 bytes, too small for the volume. The exception must still carry the extents,
    // which therefore have to travel in the report; a memory refusal without them is not believed,
    // as a row of the next test shows.
    small.memoryLimit = 64;
    const Pattern volume = pattern("uint8", 0, 1);
    const QString nrrd = write(QStringLiteral("nrrd"), QStringLiteral("m.nrrd"), volume);
    try {
        ReaderProcess::read(nrrd, small);
        QFAIL("a volume beyond the memory limit was read");
    } catch (const VolumeMemoryError& e) {
        QCOMPARE(e.header().x, volume.x);
        QCOMPARE(e.header().y, volume.y);
        QCOMPARE(e.header().z, volume.z);
    }
}

void TestReaderProcess::aReportIsCheckedBeforeItIsBelieved_data()
{
    // A reader that a file took over may write anything on its report pipe.
    QTest::addColumn<QByteArray>("report");
    QTest::addColumn<bool>("believed");
    // The rows made with changed() differ from this report in one place, so a report that is
    // turned down can be blamed on that place.
    const QByteArray good = R"({"volume":{"extents":[2,1,1],"spacing":[1,0.5,2],)"
                            R"("sourceType":"int16","kind":"dataRange","low":-5,"high":7,)"
                            R"("reader":"r","description":"d","timePoints":1}})";
    QTest::newRow("a volume") << good << true;
    QTest::newRow("a refusal") << QByteArray(
                                      R"({"refused":{"refusal":"unsupported","detail":"x"}})")
                               << true;
    QTest::newRow("a memory refusal without its extents")
        << QByteArray(R"({"refused":{"refusal":"memory","detail":"x"}})") << false;
    QTest::newRow("an unknown refusal")
        << QByteArray(R"({"refused":{"refusal":"other","detail":"x"}})") << false;
    QTest::newRow("both") << QByteArray(R"({"volume":{},"refused":{}})") << false;
    QTest::newRow("not JSON") << QByteArray("volume 2 1 1") << false;
    QTest::newRow("an array") << QByteArray("[1,2]") << false;
    // replace() changes the array it is called on, hence the copy. If the text to replace no
    // longer occurs in the good report, a row that expects refusal fails, but one that expects
    // belief passes without testing its change.
    const auto changed = [&good](const char* from, const char* to) {
        return QByteArray(good).replace(from, to);
    };
    QTest::newRow("an extent of 0") << changed("[2,1,1]", "[0,1,1]") << false;
    QTest::newRow("an extent beyond 65535") << changed("[2,1,1]", "[65536,1,1]") << false;
    QTest::newRow("a fractional extent") << changed("[2,1,1]", "[2.5,1,1]") << false;
    QTest::newRow("two extents") << changed("[2,1,1]", "[2,1]") << false;
    QTest::newRow("a spacing of 0") << changed("[1,0.5,2]", "[1,0,2]") << false;
    QTest::newRow("a negative spacing") << changed("[1,0.5,2]", "[1,-0.5,2]") << false;
    // 1e300 is a finite double but lies far beyond the largest float, about 3.4e38, so checking
    // for a finite positive number would not be enough.
    QTest::newRow("a spacing beyond a float") << changed("[1,0.5,2]", "[1,1e300,2]") << false;
    QTest::newRow("an unknown mapping") << changed("dataRange", "other") << false;
    QTest::newRow("a low that is text") << changed("-5", R"("-5")") << false;
    QTest::newRow("no time point") << changed(R"("timePoints":1)", R"("timePoints":0)") << false;
    QTest::newRow("a description that is a number")
        << changed(R"("description":"d")", R"("description":3)") << false;
    // A 4D image read whole names all its time points; one read alone may
    // say why.
    QTest::newRow("all 5 time points")
        << changed(R"("timePoints":1)", R"("timePoints":5,"timePointsRead":5)") << true;
    QTest::newRow("the first of 5, with the reason")
        << changed(R"("timePoints":1)", R"("timePoints":5,"timeNote":"too large")") << true;
    // timePointsRead may be left out, but if given it must equal timePoints, and there must be
    // more than one: 5 of 5 is believed, while 3 of 5, 6 of 5 and 1 of 1 are not.
    QTest::newRow("fewer time points read than all")
        << changed(R"("timePoints":1)", R"("timePoints":5,"timePointsRead":3)") << false;
    QTest::newRow("more time points read than there are")
        << changed(R"("timePoints":1)", R"("timePoints":5,"timePointsRead":6)") << false;
    QTest::newRow("time points read of a 3D volume")
        << changed(R"("timePoints":1)", R"("timePoints":1,"timePointsRead":1)") << false;
    QTest::newRow("time points read as text")
        << changed(R"("timePoints":1)", R"("timePoints":5,"timePointsRead":"5")") << false;
    QTest::newRow("a reason that is a number")
        << changed(R"("timePoints":1)", R"("timePoints":5,"timeNote":3)") << false;
    // The level of a multiscale store: within its count, one shape a level.
    const auto level = [&changed](const char* json) {
        return changed(R"("timePoints":1)", (QByteArray(R"("timePoints":1,"level":)") + json));
    };
    // The index counts from 0 and the text from 1, so index 1 is level 2 of 3. A count of 3 needs
    // three shapes of three sides each.
    QTest::newRow("level 2 of 3") << level(R"({"index":1,"count":3,"text":"level 2 of 3",)"
                                           R"("shapes":[[8,4,2],[4,2,1],[2,1,1]]})")
                                  << true;
    QTest::newRow("a level with a note")
        << level(R"({"index":0,"count":1,"text":"t","note":"n","shapes":[[2,1,1]]})") << true;
    // With a count of 3 the last index is 2, so 3 is the first one outside.
    QTest::newRow("a level beyond its count")
        << level(R"({"index":3,"count":3,"text":"t","shapes":[[8,4,2],[4,2,1],[2,1,1]]})") << false;
    QTest::newRow("a negative level")
        << level(R"({"index":-1,"count":1,"text":"t","shapes":[[2,1,1]]})") << false;
    QTest::newRow("fewer shapes than levels")
        << level(R"({"index":0,"count":2,"text":"t","shapes":[[2,1,1]]})") << false;
    QTest::newRow("a shape of 0") << level(R"({"index":0,"count":1,"text":"t","shapes":[[0,1,1]]})")
                                  << false;
    QTest::newRow("a shape of two sides")
        << level(R"({"index":0,"count":1,"text":"t","shapes":[[2,1]]})") << false;
    QTest::newRow("a level text that is a number")
        << level(R"({"index":0,"count":1,"text":3,"shapes":[[2,1,1]]})") << false;
    QTest::newRow("a level that is a number") << level("0") << false;
}

void TestReaderProcess::aReportIsCheckedBeforeItIsBelieved()
{
    QFETCH(QByteArray, report);
    QFETCH(bool, believed);
    const std::optional<ReaderReport::Content> decoded = ReaderReport::decode(report);
    QCOMPARE(bool(decoded), believed);
    // A believed report must survive another round: what encode() makes of it has to pass the same
    // checks in decode().
    if (decoded)
        QCOMPARE(ReaderReport::decode(ReaderReport::encode(*decoded)).has_value(), true);
}

void TestReaderProcess::aRequestCarriesTheSideAndTheLevel_data()
{
    QTest::addColumn<bool>("window");
    QTest::addColumn<int>("level"); // −1: none asked
    QTest::newRow("no window, no level") << false << -1;
    QTest::newRow("a window and level 3") << true << 3;
    QTest::newRow("level 0") << false << 0;
}

// Encoded and decoded whole; a request whose side or level is not a count
// is no request.
void TestReaderProcess::aRequestCarriesTheSideAndTheLevel()
{
    QFETCH(bool, window);
    QFETCH(int, level);
    ReaderRequest request;
    request.memoryBytes = 1000;
    request.seconds = 3;
    request.maxSide = 4096;
    if (window)
        request.window = std::pair(-1.5, 2.0);
    // For -1 the level stays unset, so that a request with no level remains different from one for
    // level 0 after decoding.
    if (level >= 0)
        request.level = level;
    request.path = QStringLiteral("/a/b.ome.zarr");
    const std::optional<ReaderRequest> decoded = ReaderRequest::decode(request.encode());
    QVERIFY(decoded);
    QCOMPARE(decoded->maxSide, 4096);
    QCOMPARE(decoded->level, request.level);
    QCOMPARE(decoded->window, request.window);
    QCOMPARE(decoded->path, request.path);
    // Of the fields set above, only the side holds 4096, so these replacements damage nothing
    // else: first a side of 0, then one that is not a number.
    QVERIFY(!ReaderRequest::decode(QByteArray(request.encode()).replace("4096", "0")));
    QVERIFY(!ReaderRequest::decode(QByteArray(request.encode()).replace("4096", "x")));
    // A zero byte stands between key and value, and it is built as a QByteArray because a C string
    // would end there. The key is part of the match because in the row for level 3 the seconds are
    // 3 as well.
    if (level >= 0)
        QVERIFY(!ReaderRequest::decode(
            QByteArray(request.encode())
                .replace("level" + QByteArray(1, '\0') + QByteArray::number(level),
                         "level" + QByteArray(1, '\0') + "-1")));
}

void TestReaderProcess::aReaderThatStopsIsARefusal_data()
{
    QTest::addColumn<QByteArray>("mode");
    QTest::addColumn<QString>("why");
    QTest::newRow("abort") << QByteArray("abort") << "(abort)";
    // A spinning reader uses processor time and a sleeping one uses almost none. Both rows are
    // needed, as a limit on processor time alone would never end the sleeper.
    QTest::newRow("spins") << QByteArray("spin") << "(over its time limit of 2 s)";
    QTest::newRow("sleeps") << QByteArray("sleep") << "(over its time limit of 2 s)";
    QTest::newRow("exits") << QByteArray("exit 3") << "(exit status 3)";
    QTest::newRow("answers nonsense") << QByteArray("garbage") << "(no answer)";
    QTest::newRow("floods its report") << QByteArray("flood") << "(no answer)";
    // This row and the two after it expect a message of their own: an answer arrived, but the data
    // did not bear it out, which is told apart from no answer at all.
    QTest::newRow("claims a volume it did not write")
        << QByteArray("lie") << "(an answer that is not a volume)";
    QTest::newRow("claims time points it did not write")
        << QByteArray("time-short") << "(an answer that is not a volume)";
    QTest::newRow("a time point of other extents")
        << QByteArray("time-torn") << "(an answer that is not a volume)";
}

void TestReaderProcess::aReaderThatStopsIsARefusal()
{
    QFETCH(QByteArray, mode);
    QFETCH(QString, why);
    const QString path = stubFile(mode);
    QElapsedTimer clock;
    clock.start();
    try {
        // The empty braces stand for default options and a stop token that nobody can trigger, so
        // the read ends by the stub's own doing or by the limits.
        ReaderProcess::read(path, {}, {}, shortLimits());
        QFAIL("a reader that stopped gave a volume");
    } catch (const VolumeImportError& e) {
        QCOMPARE(e.kind(), VolumeImportError::Kind::Stopped);
        QCOMPARE(QString::fromUtf8(e.what()),
                 QStringLiteral("Error: “%1” could not be read").arg(QFileInfo(path).fileName()));
        // The detail is checked from both ends, the cause at the start and the advice at the end,
        // so words between them do not fail the test.
        QVERIFY2(e.detail().startsWith(QStringLiteral("the reader stopped ") + why),
                 qPrintable(e.detail()));
        QVERIFY(e.detail().endsWith(
            QStringLiteral("the file is damaged, or uses a part of the format that Quenfar "
                           "does not read")));
    }
    // The limit is the reader's, not the test's: it ends in seconds.
    QVERIFY2(clock.elapsed() < 15000, qPrintable(QString::number(clock.elapsed())));
}

void TestReaderProcess::timePointsComeBackOneBlockEach()
{
    // stubFile() is evaluated as an argument, before read() itself begins, so the stub is already
    // in place when the reader is started.
    const ImportedVolume imported = ReaderProcess::read(stubFile("time"), {}, {}, shortLimits());
    QCOMPARE(imported.source().timePointsRead, 3);
    // Time point 0 is the block a 3D volume would be; the others follow.
    QCOMPARE(imported.block().size(), 10);
    // Three blocks of 10 bytes make 30. Each block is complete in itself, so bytes 20 to 29 can be
    // handed to Volume::fromBlock as time point 2.
    QCOMPARE(imported.timePointBlocks().size(), 30);
    QCOMPARE(imported.volume().value(0, 0, 0), 0);
    QCOMPARE(Volume::fromBlock(imported.timePointBlocks().sliced(20, 10)).value(0, 0, 0), 2);
}

void TestReaderProcess::cancelEndsTheReader()
{
    const QString path = stubFile("sleep");
    std::stop_source stop;
    std::thread cancel([&stop] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        stop.request_stop();
    });
    // Destroying a std::thread that was not joined ends the program, so the join must also happen
    // when a check returns early. The guard is declared after the thread and the stop source and
    // therefore runs before either is destroyed.
    const auto join = qScopeGuard([&cancel] { cancel.join(); });
    QElapsedTimer clock;
    clock.start();
    // The memory limit is 256 MiB. The time limit of 60 s lies well beyond the 10 s allowed below,
    // so a reader that ran until its limit could not pass for a cancelled one.
    QVERIFY_THROWS_EXCEPTION(VolumeReadCancelled,
                             ReaderProcess::read(path, {}, stop.get_token(), {1 << 28, 60}));
    QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
}

void TestReaderProcess::theSandboxHolds()
{
    const QString path = stubFile("probe");
    try {
        ReaderProcess::read(path, {}, {}, shortLimits());
        QFAIL("the probe gave a volume");
    } catch (const VolumeImportError& e) {
        // The probe reports what it managed to do as the detail of a refusal. Reading and starting
        // a thread must still work, so the test also fails if the sandbox becomes too tight.
        QCOMPARE(e.detail(), QStringLiteral("socket=refused create=refused read=ok "
                                            "spawn=refused thread=ok"));
    }
    QVERIFY(!QFileInfo::exists(QDir::tempPath() + QStringLiteral("/quenfar-reader-probe")));
    // Memory beyond the limit is not to be had.
    ImportOptions small;
    // 64 MiB, given through the import options; the limits argument is left at its default here,
    // unlike in the read above.
    small.memoryLimit = std::uint64_t(64) << 20;
    try {
        ReaderProcess::read(stubFile("allocate"), small, {});
        QFAIL("the probe gave a volume");
    } catch (const VolumeImportError& e) {
        QCOMPARE(e.detail(), QStringLiteral("refused"));
    }
}

void TestReaderProcess::nothingElseIsInherited()
{
    // A descriptor this process holds open without close-on-exec, as a
    // careless library's would be.
    const int leaked = open("/etc/hostname", O_RDONLY);
    QVERIFY(leaked >= 0);
    const auto closeIt = qScopeGuard([leaked] { close(leaked); });
    try {
        ReaderProcess::read(stubFile("descriptors"), {}, {}, shortLimits());
        QFAIL("the probe gave a volume");
    } catch (const VolumeImportError& e) {
        // The standard three descriptors and two more are all the reader may see. The one left
        // open above would show up as a further number, and a change in what the reader is handed
        // must be matched here.
        QCOMPARE(e.detail(), QStringLiteral("0 1 2 3 4"));
    }
}

void TestReaderProcess::theLoaderReadsThroughTheReader()
{
    // Files only: no built-in dataset is asked for.
    const ResourceLocator kNoDatasets{QStringList()};
    const QString nrrd =
        write(QStringLiteral("nrrd"), QStringLiteral("s.nrrd"), pattern("int16", -1024, 3));
    const QString bad =
        importtest::writeBytes(QDir(dir_.path()), QStringLiteral("bad.nrrd"), "NRRD0004\n");
    // The importer's block already has the layout of a .dat file, so writing it out unchanged
    // gives a second file with the same volume.
    const QByteArray own = VolumeImporter::read(nrrd).block();
    const QString datPath =
        importtest::writeBytes(QDir(dir_.path()), QStringLiteral("plain.dat"), own);
    QVERIFY(VolumeLoader::readsOutOfProcess(nrrd));
    QVERIFY(!VolumeLoader::readsOutOfProcess(datPath));
    // The reader's memory, with its owner; a .dat file's own bytes.
    const VolumeLoader::Block read = VolumeLoader::readFile(nrrd);
    QCOMPARE(read.bytes, own);
    QVERIFY(read.owner);
    QVERIFY(read.intensities);
    QCOMPARE(VolumeLoader::readFile(datPath).bytes, own);
    // A .dat file brings no intensities, so code that uses a Block has to check for them first.
    QVERIFY(!VolumeLoader::readFile(datPath).intensities);

    // A window asked for is the one the loaded choice keeps; without one, the
    // choice keeps the range the reader mapped.
    const IntensityWindow window{-1000, -900};
    VolumeLoadResult windowed = VolumeLoader::load(VolumeChoice::file(nrrd, window), kNoDatasets);
    QVERIFY(windowed.isLoaded());
    QCOMPARE(windowed.volume()->choice, VolumeChoice::file(nrrd, window));
    QCOMPARE(windowed.volume()->intensities->range, window);
    VolumeLoadResult own2 = VolumeLoader::load(VolumeChoice::file(nrrd), kNoDatasets);
    QVERIFY(own2.isLoaded());
    QCOMPARE(own2.volume()->choice.window(), std::optional(own2.volume()->intensities->range));

    // A refusal is a failure, with the reader's message and the file named.
    const VolumeLoadResult refused = VolumeLoader::load(VolumeChoice::file(bad), kNoDatasets);
    // A load that is neither loaded nor cancelled has failed; both must be ruled out to tell a
    // refusal from a cancelled read.
    QVERIFY(!refused.isLoaded() && !refused.isCancelled());
    QCOMPARE(refused.message().toUtf8(), QByteArray(VolumeImportError::kUnreadable));
    QVERIFY2(refused.explanation().startsWith(QStringLiteral("“bad.nrrd”: ")),
             qPrintable(refused.explanation()));
    // A reader that stops is a refusal there too.
    const VolumeLoadResult stopped =
        VolumeLoader::load(VolumeChoice::file(stubFile("abort")), kNoDatasets);
    QVERIFY(!stopped.isLoaded() && !stopped.isCancelled());
    QVERIFY2(stopped.explanation().contains(QStringLiteral("the reader stopped (abort)")),
             qPrintable(stopped.explanation()));
    // Asked to stop, it is cancelled, and says nothing.
    std::stop_source stop;
    // The stop is requested before the load starts, so the outcome does not depend on timing.
    // Without it, the sleeping stub would hold the load until the time limit.
    stop.request_stop();
    const VolumeLoadResult cancelled = VolumeLoader::load(VolumeChoice::file(stubFile("sleep")),
                                                          kNoDatasets, {}, stop.get_token());
    QVERIFY(cancelled.isCancelled());
    QVERIFY(cancelled.message().isEmpty());
}

void TestReaderProcess::aSpareReaderWaitsForTheNextRead()
{
    const QString nrrd =
        write(QStringLiteral("nrrd"), QStringLiteral("spare.nrrd"), pattern("int16", -1024, 3));
    const QByteArray own = VolumeImporter::read(nrrd).block();
    // The readers of the earlier rows are reaped on a thread of their own,
    // after their answer was taken: let them go first.
    QTRY_COMPARE(childProcesses(), 0);
    ReaderProcess::keepSpare(true);
    // Keeping a spare is a setting of the whole process, so it is switched off even if a check
    // below returns early.
    const auto stopKeeping = qScopeGuard([] { ReaderProcess::keepSpare(false); });
    QTRY_COMPARE(childProcesses(), 1);
    // Each read takes the waiting reader, and another is started for the
    // next; a reader reads one file only.
    for (int read = 0; read < 3; ++read) {
        const QList<QByteArray> waiting = childPids();
        QCOMPARE(ReaderProcess::read(nrrd).block(), own);
        // The count is polled because the used reader may still be ending while its successor is
        // already running.
        QTRY_COMPARE(childProcesses(), 1);
        // A count of 1 could also be the same reader still waiting. Only a different process id
        // shows that it was used up and replaced.
        QVERIFY(childPids() != waiting);
    }
    // A waiting reader of another program is not taken.
    const QString stub = stubFile("volume");
    // The file holds nothing but the word volume, which is no NRRD header, so a width of 2 can
    // come only from the stub and not from the real reader that was waiting.
    QCOMPARE(ReaderProcess::read(stub).x(), 2);
    ReaderProcess::setExecutable(QString());
    // The guard would do this too, but only on return, and the check that no child is left has to
    // come after it.
    ReaderProcess::keepSpare(false);
    QTRY_COMPARE(childProcesses(), 0);
}

QTEST_GUILESS_MAIN(TestReaderProcess)
#include "tst_reader_process.moc"
