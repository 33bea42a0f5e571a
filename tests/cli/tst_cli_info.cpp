/*
 * Runs `quenfar-cli info` as a separate process and compares its exit status, standard output and
 * standard error with what is expected. The _data slots build volumes as bytes, write() puts them
 * in the shared temporary folder, and the test slots pass the path to the program. Status 0 goes
 * with one line of JSON, 1 with a file that cannot be read and 2 with wrong arguments. The
 * built-in datasets are checked against the same files opened by path, and the last test goes
 * through a shell to pass a name that a QString cannot carry.
 */
#include "Bzip2.h"
#include "CliTestSupport.h"
#include "VolumeFixtures.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <unistd.h>

using clitest::cli;
using clitest::Run;

namespace {

// For a .dat file, or data that inflated but has the wrong length, a second line with the reason
// follows this one.
const QByteArray kFormatError = "Error: data doesn't seem to be in .dat or .dat.bz2 format\n";
// Stands alone, without a reason, when the bzip2 data itself cannot be unpacked.
const QByteArray kBzip2Error = "bzip2: BZ2_bzDecompress failed\n";

} // namespace

// The rows share one folder, so their file names have to differ. The names of the "missing" rows
// must not be written by any other test.
class TestCliInfo : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void printsDerivedValues_data();
    void printsDerivedValues();
    void reportsBadFiles_data();
    void reportsBadFiles();
    void builtInDatasets_data();
    void builtInDatasets();
    void usage();
    void aNameThatIsNotUtf8Opens();

private:
    QString write(const QString& name, const QByteArray& bytes);
    QTemporaryDir dir_;
};

QString TestCliInfo::write(const QString& name, const QByteArray& bytes)
{
    return clitest::writeFile(dir_, name, bytes);
}

void TestCliInfo::initTestCase()
{
    QVERIFY(dir_.isValid());
}

void TestCliInfo::printsDerivedValues_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("json");

    // size_z is 164 / 277, the side divided by the longest one. Each voxel of 4095 counts as 4095
    // · 16 / 65535 = 0.99977, and a column full of them averages the same.
    QTest::newRow("beetle extents, all 4095")
        << "beetle.dat.bz2" << bzip2(uniformVolume(277, 277, 164, 4095))
        << QByteArray(R"({"x": 277, "y": 277, "z": 164, "size_max": 277, "size_min": 164, )"
                      R"("size_x": 1, "size_y": 1, "size_z": 0.592057765, "maxsum": 0.999771118})");
    // The two voxels lie one behind the other along z, so the full one and the zero are averaged:
    // 0.99977 / 2 = 0.49989.
    QTest::newRow("1x1x2")
        << "a.dat" << volumeBlock(1, 1, 2, {4095, 0})
        << QByteArray(R"({"x": 1, "y": 1, "z": 2, "size_max": 2, "size_min": 1, )"
                      R"("size_x": 0.5, "size_y": 0.5, "size_z": 1, "maxsum": 0.499885559})");
    // The same two voxels side by side along x form two columns of one voxel. The larger column
    // counts, so nothing is halved.
    QTest::newRow("2x1x1")
        << "b.dat" << volumeBlock(2, 1, 1, {4095, 0})
        << QByteArray(R"({"x": 2, "y": 1, "z": 1, "size_max": 2, "size_min": 1, )"
                      R"("size_x": 1, "size_y": 0.5, "size_z": 0.5, "maxsum": 0.999771118})");
    // 100 / 300 and 200 / 300 are printed as the nearest floats to nine digits, hence 0.333333343.
    QTest::newRow("100x200x300 zeros")
        << "c.dat" << uniformVolume(100, 200, 300, 0)
        << QByteArray(R"({"x": 100, "y": 200, "z": 300, "size_max": 300, "size_min": 100, )"
                      R"("size_x": 0.333333343, "size_y": 0.666666687, "size_z": 1, "maxsum": 0})");
}

void TestCliInfo::printsDerivedValues()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, json);
    const Run r = cli({QStringLiteral("info"), write(file, content)});
    QCOMPARE(r.err, QByteArray());
    QCOMPARE(r.exitCode, 0);
    // Compared as bytes, so the order of the keys, the spaces and the digits are part of what is
    // promised to readers of the output.
    QCOMPARE(r.out, json + '\n');
    QVERIFY(QJsonDocument::fromJson(r.out).isObject());
}

void TestCliInfo::reportsBadFiles_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("content"); // null: do not create the file
    QTest::addColumn<QByteArray>("error");

    // The message as ever, then the reason where there is one.
    const QByteArray good = volumeBlock(3, 2, 1, {1, 2, 3, 4, 5, 6});
    const QByteArray packed = bzip2(good);
    const QByteArray expected = "header says 3 × 2 × 1, so 18 bytes are expected; ";
    // 18 is the 6-byte header plus 3 · 2 · 1 voxels of 2 bytes.
    QTest::newRow("one byte added")
        << "plus.dat" << good + 'x' << kFormatError + expected + "the file has 19\n";
    QTest::newRow("one byte removed") << "minus.dat" << good.left(good.size() - 1)
                                      << kFormatError + expected + "the file has 17\n";
    QTest::newRow("shorter than a header")
        << "short.dat" << QByteArray("abc")
        << kFormatError + "the file has 3 bytes, fewer than its 6-byte header\n";
    // An empty literal is not a null QByteArray, so this file is created with no bytes, unlike
    // that of the "missing" rows.
    QTest::newRow("empty") << "empty.dat" << QByteArray("")
                           << kFormatError + "the file has 0 bytes, fewer than its 6-byte header\n";
    QTest::newRow("missing") << "missing.dat" << QByteArray() << kFormatError + "no such file\n";
    QTest::newRow("missing .bz2") << "missing.dat.bz2" << QByteArray()
                                  << kFormatError + "no such file\n";
    // Six bytes are the right length for no voxels, so the length check has nothing to object to
    // and the sides have to be looked at themselves.
    QTest::newRow("zero extent") << "zero.dat" << volumeBlock(0, 4, 4, {})
                                 << kFormatError +
                                        "header says 0 × 4 × 4: a volume without voxels\n";
    // The name decides how a file is read, so the bzip2 signature is taken for the sides: "BZ" is
    // 0x5A42 = 23106, low byte first, "h9" is 14696 and "1A" is 16689. The expected length, 2 · x
    // · y · z + 6, is far beyond 32 bits.
    QTest::newRow("compressed but named .dat")
        << "packed.dat" << packed
        << kFormatError +
               "header says 23106 × 14696 × 16689, so 11334026471334 bytes are "
               "expected; the file has " +
               QByteArray::number(packed.size()) + "\n";
    QTest::newRow("plain but named .bz2") << "plain.dat.bz2" << good << kBzip2Error;
    // One byte short, the stream never reaches its end, which has to count as an error even if the
    // voxels could be unpacked.
    QTest::newRow("truncated .bz2")
        << "cut.dat.bz2" << packed.left(packed.size() - 1) << kBzip2Error;
    QTest::newRow("empty .bz2") << "empty.dat.bz2" << QByteArray("") << kBzip2Error;
    QTest::newRow("inflates to a bad length")
        << "bad.dat.bz2" << bzip2(good + 'x') << kFormatError + expected + "the file has 19\n";
    // What inflates far past its header is stopped there.
    QTest::newRow("a decompression bomb")
        << "bomb.dat.bz2" << bzip2(volumeBlock(1, 1, 1, {7}) + QByteArray(5'000'000, '\0'))
        << kFormatError +
               "header says 1 × 1 × 1, so 8 bytes are expected; the file inflates to more\n";
}

void TestCliInfo::reportsBadFiles()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, error);
    // Null content leaves the file unwritten and only names its path.
    const QString path = content.isNull() ? QDir(dir_.path()).filePath(file) : write(file, content);
    const Run r = cli({QStringLiteral("info"), path});
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.err, error);
    QCOMPARE(r.out, QByteArray());
}

void TestCliInfo::builtInDatasets_data()
{
    QTest::addColumn<QString>("index");
    QTest::addColumn<QString>("resource");
    QTest::newRow("0") << "0"
                       << "stagbeetle277x277x164";
    QTest::newRow("1") << "1"
                       << "XMasTree";
}

void TestCliInfo::builtInDatasets()
{
    QFETCH(QString, index);
    QFETCH(QString, resource);
    // Looked up relative to the folder of the program, as the datasets lie in share/ next to it.
    const QString path = QStringLiteral(QUENFAR_BIN_DIR "/../share/quenfar/") + resource +
                         QStringLiteral(".dat.bz2");
    QVERIFY2(QFile::exists(path), qPrintable(path));
    const Run r = cli({QStringLiteral("info"), QStringLiteral("--dataset"), index});
    QCOMPARE(r.exitCode, 0);
    // The same numbers as loading the resource file by path.
    const Run byPath = cli({QStringLiteral("info"), path});
    QCOMPARE(r.out, byPath.out);
    const QJsonObject o = QJsonDocument::fromJson(r.out).object();
    if (index == QLatin1String("0")) {
        QCOMPARE(o.value(QStringLiteral("x")).toInt(), 277);
        QCOMPARE(o.value(QStringLiteral("y")).toInt(), 277);
        QCOMPARE(o.value(QStringLiteral("z")).toInt(), 164);
    }
    // Checked for both datasets: a volume that loaded as nothing but zeros would give 0.
    QVERIFY(o.value(QStringLiteral("maxsum")).toDouble() > 0);
}

void TestCliInfo::usage()
{
    const Run help = cli({QStringLiteral("--help")});
    QCOMPARE(help.exitCode, 0);
    QVERIFY(help.out.contains("quenfar-cli info VOLUME"));
    // A call without arguments is an error, while asking for --help is not.
    QCOMPARE(cli({}).exitCode, 2);
    QCOMPARE(cli({QStringLiteral("info")}).exitCode, 2);
    QCOMPARE(
        cli({QStringLiteral("info"), QStringLiteral("--dataset"), QStringLiteral("7")}).exitCode,
        2);
    QCOMPARE(cli({QStringLiteral("frobnicate")}).exitCode, 2);
}

void TestCliInfo::aNameThatIsNotUtf8Opens()
{
    // "café.dat" in Latin-1: a name Qt cannot decode as UTF-8, which the
    // file system holds all the same. Made and passed on as bytes.
    const QByteArray name = QFile::encodeName(dir_.path()) + "/caf\xe9.dat";
    const QByteArray volume = volumeBlock(2, 1, 1, {5, 6});
    // The POSIX call takes the name as raw bytes, so the single byte 0xE9 reaches the file system
    // unchanged.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, volume.constData(), std::size_t(volume.size())), ssize_t(volume.size()));
    ::close(fd);
    QProcess p;
    // The shell puts the name together, as QProcess takes its arguments as QString. $0 is the
    // program, $1 the folder, and printf turns the octal 351 into the byte 0xE9. With exec the
    // program replaces the shell, so the exit status read below is its own.
    p.start(QStringLiteral("/bin/sh"),
            {QStringLiteral("-c"),
             QStringLiteral("exec \"$0\" info \"$1$(printf '/caf\\351.dat')\""),
             QStringLiteral(QUENFAR_BIN_DIR "/quenfar-cli"), dir_.path()});
    QVERIFY(p.waitForFinished(60000));
    QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
    QVERIFY(p.readAllStandardOutput().startsWith(R"({"x": 2, "y": 1, "z": 1,)"));
}

QTEST_GUILESS_MAIN(TestCliInfo)
#include "tst_cli_info.moc"
