/*
 * Runs `quenfar-cli show` on small property lists made in memory and checks its JSON, its --plist
 * output, its messages and its exit codes. The table of slider values feeds the input document and
 * also holds the float bits expected back, so both output forms are measured against the same
 * numbers. The JSON is read with Qt's parser and the property list with Python's plistlib, a
 * reader independent of the program. Where order or number format matters, the raw text is
 * compared instead.
 */
#include "CliTestSupport.h"
#include "SettingsSet.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <bit>
#include <cstdint>
#include <sys/stat.h>

using clitest::cli;
using clitest::Run;

namespace {

// Wraps keys and values in a complete property list with a dictionary at the top. An empty body
// gives a valid document without entries.
QByteArray plist(const QByteArray& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n<dict>\n" +
           body + "</dict>\n</plist>\n";
}

// Slider values whose single-precision form must survive every step.
struct Slider {
    const char* key;
    const char* text;   // as stored in the input document
    std::uint32_t bits; // the float that text stands for
};

// The values sit where a conversion is most likely to slip: the smallest subnormal (bits 1), the
// smallest normal and the largest float, negative zero, and a number that needs rounding. 16777217
// is 2²⁴ + 1, which no float can hold; it rounds to 16777216, bits 0x4b800000.
const Slider kSliders[] = {
    {"steps2DSlider", "0.1", 0x3dcccccd},
    {"steps3DSlider", "40.7", 0x4222cccd},
    // Its shortest float text reads back as the neighbour 0x15ae43fe when a
    // reader goes through double precision, as plistlib does.
    {"stepsize3DSlider", "7.0385307e-26", 0x15ae43fd},
    {"sliceSlider", "1e-45", 0x00000001},
    {"offsetX2DSlider", "-0", 0x80000000},
    {"offsetY2DSlider", "0.33333334", 0x3eaaaaab},
    {"zoom2DSlider", "3.4028235e38", 0x7f7fffff},
    {"latitudeSlider", "-180", 0xc3340000},
    {"longitudeSlider", "179.99998", 0x4333ffff},
    {"orientationSlider", "16777217", 0x4b800000},
    {"offsetX3DSlider", "1e-7", 0x33d6bf95},
    {"offsetY3DSlider", "0.30000001192092896", 0x3e99999a},
    {"zoom3DSlider", "1.17549435e-38", 0x00800000},
};

// Holds all the sliders and several deliberate irregularities: a real where an integer belongs, a
// second colour point without green and blue, and no entries for the 3D points or the 2D window.
// The tests below rely on each of these, so a change here alters what they expect.
QByteArray goodDocument()
{
    QByteArray body;
    for (const Slider& s : kSliders)
        body += QByteArray("<key>") + s.key + "</key><real>" + s.text + "</real>\n";
    body += "<key>stepsize3DButton</key><integer>1</integer>\n"
            "<key>directionPopUp</key><integer>2</integer>\n"
            "<key>datasetPopUp</key><integer>1</integer>\n"
            "<key>modusPopUp</key><integer>0</integer>\n"
            "<key>method2DPopUp</key><real>3.7</real>\n"
            "<key>method3DPopUp</key><integer>4</integer>\n"
            "<key>transferFunction2DView</key><array>\n"
            "<dict><key>x</key><integer>0</integer><key>y</key><integer>60</integer>"
            "<key>r</key><real>0.25</real><key>g</key><real>0.5</real><key>b</key><real>1</real></"
            "dict>\n"
            "<dict><key>x</key><real>12.7</real><key>y</key><real>60.5</real>"
            "<key>r</key><real>1</real></dict>\n"
            "</array>\n";
    return plist(body);
}

float fromBits(std::uint32_t bits)
{
    return std::bit_cast<float>(bits);
}

} // namespace

class TestCliShow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void showsDocument();
    void showsSparseDocumentExactly();
    void plistOutputReadByPlistlib();
    void newDocument();
    void readFailures_data();
    void readFailures();
    void onlyRegularFilesAreRead();
    void usage();

private:
    QString write(const QString& name, const QByteArray& bytes);
    QTemporaryDir dir_;
};

QString TestCliShow::write(const QString& name, const QByteArray& bytes)
{
    return clitest::writeFile(dir_, name, bytes);
}

void TestCliShow::initTestCase()
{
    QVERIFY(dir_.isValid());
}

void TestCliShow::showsDocument()
{
    const Run r =
        cli({QStringLiteral("show"), write(QStringLiteral("good.plist"), goodDocument())});
    QCOMPARE(r.err, QByteArray());
    QCOMPARE(r.exitCode, 0);
    QJsonParseError parseError;
    const QJsonObject o = QJsonDocument::fromJson(r.out, &parseError).object();
    QVERIFY2(parseError.error == QJsonParseError::NoError, qPrintable(parseError.errorString()));
    // 13 sliders, the step size switch, 5 pop-ups, 2 window limits and 2 transfer functions make
    // 23. A new setting changes this number, and the one in plistOutputReadByPlistlib with it.
    QCOMPARE(o.size(), 23);

    // Nine significant digits are enough to carry every float unchanged.
    // (The JSON carries no sign of zero; the --plist test checks that it is kept.)
    for (const Slider& s : kSliders) {
        const float shown = float(o.value(QLatin1String(s.key)).toDouble());
        // Bits are compared, not values, so a neighbouring float fails. The second condition lets
        // offsetX2DSlider pass, whose stored -0 may come back as plain 0.
        QVERIFY2(std::bit_cast<std::uint32_t>(shown) == s.bits ||
                     (shown == 0 && fromBits(s.bits) == 0),
                 s.key);
    }
    // Searched in the raw text because the parsed value can't tell 1 from 1.0.
    QVERIFY(r.out.contains("\"stepsize3DButton\": 1,"));
    QVERIFY(r.out.contains("\"method2DPopUp\": 3,")); // a stored real loses its fraction
    QCOMPARE(o.value(QStringLiteral("directionPopUp")).toInt(), 2);
    QCOMPARE(o.value(QStringLiteral("datasetPopUp")).toInt(), 1);
    QCOMPARE(o.value(QStringLiteral("modusPopUp")).toInt(), 0);
    QCOMPARE(o.value(QStringLiteral("method3DPopUp")).toInt(), 4);
    // A document without a 2D window has the full range.
    QCOMPARE(o.value(QStringLiteral("window2DLow")).toDouble(), 0.0);
    QCOMPARE(o.value(QStringLiteral("window2DHigh")).toDouble(), 4095.0);

    // Points as stored: integers stay integers, reals stay reals; missing
    // components read as 0 and alpha is always 1.
    QVERIFY(r.out.contains(
        R"("transferFunction2DView": [{"x": 0, "y": 60, "r": 0.25, "g": 0.5, "b": 1, "a": 1}, )"
        R"({"x": 12.7, "y": 60.5, "r": 1, "g": 0, "b": 0, "a": 1}])"));
    // Absent points are shown as null, not as an empty list or the default points.
    QVERIFY(o.value(QStringLiteral("transferFunction3DView")).isNull());
}

void TestCliShow::showsSparseDocumentExactly()
{
    const Run r =
        cli({QStringLiteral("show"), write(QStringLiteral("sparse.plist"),
                                           plist("<key>zoom3DSlider</key><real>30</real>\n"))});
    QCOMPARE(r.exitCode, 0);
    // Compares the output as a whole, which also fixes the order of the keys and the final
    // newline. Missing settings read as 0, except window2DHigh, whose 4095 keeps the range full.
    QCOMPARE(
        r.out,
        QByteArray(
            R"({"stepsize3DButton": 0, "sliceSlider": 0, "steps2DSlider": 0, )"
            R"("offsetX2DSlider": 0, "offsetY2DSlider": 0, "zoom2DSlider": 0, "steps3DSlider": 0, )"
            R"("stepsize3DSlider": 0, "latitudeSlider": 0, "longitudeSlider": 0, )"
            R"("orientationSlider": 0, "offsetX3DSlider": 0, "offsetY3DSlider": 0, )"
            R"("zoom3DSlider": 30, "directionPopUp": 0, "datasetPopUp": 0, "modusPopUp": 0, )"
            R"("method2DPopUp": 0, "method3DPopUp": 0, "window2DLow": 0, "window2DHigh": 4095, )"
            R"("transferFunction2DView": null, "transferFunction3DView": null})"
            "\n"));
}

void TestCliShow::plistOutputReadByPlistlib()
{
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    // Without Python the test is skipped, because reading the file with the program's own reader
    // would not show that others can read it.
    if (python.isEmpty())
        QSKIP("python3 is not installed; no independent property-list reader");
    const Run r = cli({QStringLiteral("show"), QStringLiteral("--plist"),
                       write(QStringLiteral("good.plist"), goodDocument())});
    QCOMPARE(r.exitCode, 0);
    const QString written = write(QStringLiteral("written.plist"), r.out);

    // plistlib reads the file and reports each value's kind and, for reals,
    // the single-precision bit pattern.
    const QString script = QStringLiteral(R"(
import json, plistlib, struct, sys
d = plistlib.load(open(sys.argv[1], "rb"))
def f32(v): return struct.unpack("<I", struct.pack("<f", v))[0]
out = {k: [type(v).__name__, f32(v) if isinstance(v, float) else (v if isinstance(v, int) else None)]
       for k, v in d.items()}
out["points2D"] = [[type(p["x"]).__name__, p["x"], type(p["y"]).__name__, p["y"], sorted(p)]
                   for p in d["transferFunction2DView"]]
out["points3D"] = len(d["transferFunction3DView"])
print(json.dumps(out))
)");
    QProcess p;
    p.start(python, {QStringLiteral("-c"), script, written});
    QVERIFY(p.waitForFinished(60000));
    QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
    const QJsonObject o = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    // The script adds two entries, points2D and points3D, to the 23 keys of the document.
    QCOMPARE(o.size(), 23 + 2);

    for (const Slider& s : kSliders) {
        const QJsonArray v = o.value(QLatin1String(s.key)).toArray();
        QCOMPARE(v.at(0).toString(), QStringLiteral("float"));
        // The script packs each real into four bytes as a float and prints those as an integer.
        // JSON numbers are doubles, which hold any 32-bit integer exactly, so the bits arrive
        // unchanged. For stepsize3DSlider this means that the writer can't use the shortest text.
        QVERIFY2(std::uint32_t(v.at(1).toDouble()) == s.bits,
                 qPrintable(QStringLiteral("%1: %2")
                                .arg(QLatin1String(s.key))
                                .arg(fromBits(s.bits), 0, 'g', 9)));
    }
    // The switch is written as a real, the pop-ups as integers.
    QCOMPARE(o.value(QStringLiteral("stepsize3DButton")).toArray().at(0).toString(),
             QStringLiteral("float"));
    QCOMPARE(std::uint32_t(o.value(QStringLiteral("stepsize3DButton")).toArray().at(1).toDouble()),
             std::bit_cast<std::uint32_t>(1.0f));
    QCOMPARE(o.value(QStringLiteral("method2DPopUp")).toArray(),
             (QJsonArray{QStringLiteral("int"), 3}));
    QCOMPARE(o.value(QStringLiteral("directionPopUp")).toArray(),
             (QJsonArray{QStringLiteral("int"), 2}));

    const QJsonArray points = o.value(QStringLiteral("points2D")).toArray();
    // The key names as the script sorts them. The second point was stored without green and blue,
    // yet it is written with both; alpha, which the JSON shows, is not written for either point.
    const QJsonArray keys{QStringLiteral("b"), QStringLiteral("g"), QStringLiteral("r"),
                          QStringLiteral("x"), QStringLiteral("y")};
    QCOMPARE(points.at(0).toArray(),
             (QJsonArray{QStringLiteral("int"), 0, QStringLiteral("int"), 60, keys}));
    QCOMPARE(points.at(1).toArray(),
             (QJsonArray{QStringLiteral("float"), 12.7, QStringLiteral("float"), 60.5, keys}));
    // The 3D editor had no entry: it is saved with its default points.
    QCOMPARE(o.value(QStringLiteral("points3D")).toInt(), 4);
}

void TestCliShow::newDocument()
{
    const Run r = cli({QStringLiteral("show"), QStringLiteral("--new")});
    QCOMPARE(r.exitCode, 0);
    const QJsonObject o = QJsonDocument::fromJson(r.out).object();
    const SettingsSet defaults = SettingsSet::defaults();
    for (const SettingDescriptor& d : settingsTable()) {
        const QJsonValue v = o.value(d.key());
        // The descriptor says which kind of field it points to, and the default is read through
        // that pointer. The fallback of -999 makes a missing integer key fail, where a fallback of
        // 0 could pass for a real default.
        if (d.isInteger())
            QCOMPARE(v.toInt(-999), defaults.*d.intField);
        else
            QCOMPARE(float(v.toDouble()), defaults.*d.sliderField);
    }
    // Editors of 360 × 120: the 2D one restricted to half height.
    QVERIFY(r.out.contains(
        R"("transferFunction2DView": [{"x": 0, "y": 60, "r": 0, "g": 0, "b": 0, "a": 1}, )"
        R"({"x": 120, "y": 60, "r": 0.300000012, "g": 0.400000006, "b": 0.200000003, "a": 1}, )"
        R"({"x": 240, "y": 60, "r": 0.699999988, "g": 0.5, "b": 0.600000024, "a": 1}, )"
        R"({"x": 360, "y": 60, "r": 1, "g": 1, "b": 1, "a": 1}])"));
    QVERIFY(r.out.contains(
        R"("transferFunction3DView": [{"x": 0, "y": 0, "r": 0, "g": 0, "b": 0, "a": 1}, )"
        R"({"x": 120, "y": 60, "r": 0.300000012, "g": 0.400000006, "b": 0.200000003, "a": 1}, )"
        R"({"x": 240, "y": 60, "r": 0.699999988, "g": 0.5, "b": 0.600000024, "a": 1}, )"
        R"({"x": 360, "y": 120, "r": 1, "g": 1, "b": 1, "a": 1}])"));

    // --plist of a new document is a document that show reads back the same.
    const Run plistRun =
        cli({QStringLiteral("show"), QStringLiteral("--new"), QStringLiteral("--plist")});
    QCOMPARE(plistRun.exitCode, 0);
    QVERIFY(plistRun.out.startsWith(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC"));
    // Comparing the two JSON texts covers the whole round trip, including the transfer functions,
    // which the loop over the settings above does not touch.
    const Run again =
        cli({QStringLiteral("show"), write(QStringLiteral("new.plist"), plistRun.out)});
    QCOMPARE(again.out, r.out);
}

void TestCliShow::readFailures_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("stderrStart");

    // Only the start of the message is given; the column and the parser's own wording after it are
    // left open.
    QTest::newRow("not a property list")
        << QByteArray("hello") << QByteArray("Ostrand document couldn't be read: line 1, column ");
    QTest::newRow("string for a slider")
        << plist("<key>zoom3DSlider</key><string>45</string>\n")
        << QByteArray(
               "Ostrand document couldn't be read: \"zoom3DSlider\" is a string, not a number\n");
    QTest::newRow("external entity")
        << QByteArray(
               "<?xml version=\"1.0\"?>\n<!DOCTYPE plist [ <!ENTITY xxe SYSTEM "
               "\"file:///etc/passwd\"> ]>\n"
               "<plist version=\"1.0\"><dict><key>x</key><string>&xxe;</string></dict></plist>\n")
        << QByteArray("Ostrand document couldn't be read: line 2, column ");
    // The null array is a marker: readFailures takes it to mean that no file is to be written.
    QTest::newRow("missing file") << QByteArray() << QByteArray("quenfar-cli: cannot read ");
}

void TestCliShow::onlyRegularFilesAreRead()
{
    // A FIFO without a writer would block for ever; a folder reads as
    // nothing. Both are refused unread, with the reason.
    const QString fifo = QDir(dir_.path()).filePath(QStringLiteral("pipe.quenfar"));
    // Only the owner may read and write the pipe, and nothing opens it for writing. A `show` that
    // tried to read it would hang, not fail.
    QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const auto& [path, reason] : {std::pair(fifo, QByteArray("not a regular file")),
                                       std::pair(dir_.path(), QByteArray("is a directory"))}) {
        const Run r = cli({QStringLiteral("show"), path});
        QCOMPARE(r.exitCode, 1);
        // The full message is compared, with the path in the file system's own encoding.
        QCOMPARE(r.err,
                 "quenfar-cli: cannot read " + QFile::encodeName(path) + ": " + reason + '\n');
    }
}

void TestCliShow::readFailures()
{
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, stderrStart);
    // The test is isNull(), not isEmpty(): an empty but non-null array would be written out as an
    // empty file.
    const QString path = content.isNull()
                             ? QDir(dir_.path()).filePath(QStringLiteral("missing.plist"))
                             : write(QStringLiteral("bad.plist"), content);
    // Both output forms must refuse the file alike.
    for (const QStringList& args :
         {QStringList{QStringLiteral("show"), path},
          QStringList{QStringLiteral("show"), QStringLiteral("--plist"), path}}) {
        const Run r = cli(args);
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.startsWith(stderrStart), r.err.constData());
        QVERIFY(r.err.endsWith('\n'));
        // Nothing may reach standard output on failure, so a script that stores the output does
        // not end up with half a document.
        QCOMPARE(r.out, QByteArray());
    }
}

void TestCliShow::usage()
{
    const Run help = cli({QStringLiteral("--help")});
    QVERIFY(help.out.contains("quenfar-cli show DOCUMENT"));
    // A document that can be read, so that the runs below are refused for their arguments alone:
    // no document, two of them, --new together with one, and an unknown option.
    const QString doc = write(QStringLiteral("u.plist"), plist(QByteArray()));
    for (const QStringList& args :
         {QStringList{QStringLiteral("show")}, QStringList{QStringLiteral("show"), doc, doc},
          QStringList{QStringLiteral("show"), QStringLiteral("--new"), doc},
          QStringList{QStringLiteral("show"), QStringLiteral("--bogus"), doc}}) {
        const Run r = cli(args);
        QCOMPARE(r.exitCode, 2);
        QVERIFY(r.err.startsWith("usage: quenfar-cli show"));
    }
}

QTEST_GUILESS_MAIN(TestCliShow)
#include "tst_cli_show.moc"
