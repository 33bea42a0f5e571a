/*
 * Exercises how DocumentModel saves itself as an XML property list and reads one back, covering
 * settings, transfer function points and the chosen volume. Control takes one path: dataOfType
 * writes bytes, readFromData parses and checks them into initDict, and restore then applies that
 * dictionary to the settings and editors. A test that looks at restored values therefore has to
 * call restore after the read. Small helpers put together XML text from the inside out, so a test
 * spells out just the entries it is about, including malformed ones. Refused input is checked
 * through DocumentError, whose description stays fixed while failureReason gives the detail.
 */
#include "DocumentError.h"
#include "DocumentFormat.h"
#include "DocumentModel.h"
#include "EditorDefaults.h"
#include "FixedEditorSize.h"
#include "PropertyListReader.h"
#include "PropertyListWriter.h"
#include "SettingsSet.h"
#include "VolumeReference.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <bit>
#include <climits>
#include <cmath>
#include <limits>

// Lets a PropertyListValue be a column of a test table, as the volume mapping, time point and
// level tables need. The macro has to stand at global scope, ahead of the first addColumn and
// QFETCH of that type.
Q_DECLARE_METATYPE(PropertyListValue)

using PointList = TransferFunction::PointList;

namespace {

// The description a refused read must carry, whatever went wrong; what differs between failures is
// in failureReason. The tests compare it exactly, so a change of the wording has to be made here
// too.
const QString kReadError = QStringLiteral("Ostrand document couldn't be read");

// Puts the body between the prologue and the closing tag without checking or escaping it. This
// lets the failure tests pass an empty body, two values side by side or an element the format
// doesn't know. The DOCTYPE comes from the writer, so there is no second copy here to keep in
// step; writtenLayout is where its text is pinned.
QByteArray plist(const QString& body)
{
    return (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") +
            PropertyListWriter::doctype() + QStringLiteral("\n<plist version=\"1.0\">\n") + body +
            QStringLiteral("\n</plist>\n"))
        .toUtf8();
}

// Takes the value as finished XML: entry("x", integer(1)) gives <key>x</key><integer>1</integer>.
// The two-argument arg() fills both places in one pass, so a "%1" inside the key or value would
// not be replaced again.
QString entry(const QString& key, const QString& valueXml)
{
    return QStringLiteral("<key>%1</key>%2").arg(key, valueXml);
}

// Several entries are passed as one joined string; an empty string gives an empty dictionary,
// which the tests use as a value of the wrong kind.
QString dict(const QString& entries)
{
    return QStringLiteral("<dict>%1</dict>").arg(entries);
}

// The colour comes as ready-made entries instead of numbers, so that a test can leave components
// out or give one the wrong type. Without the last argument the point has no "r", "g" or "b" at
// all.
QString point(const QString& x, const QString& y, const QString& rgb = QString())
{
    return dict(entry(QStringLiteral("x"), x) + entry(QStringLiteral("y"), y) + rgb);
}

// Takes 64 bits because coordinatesKeptAsStored stores 5000000000, which an int can't hold.
QString integer(qint64 v)
{
    return QStringLiteral("<integer>%1</integer>").arg(v);
}

// Takes text and not a double, so that a test decides the exact spelling: "1,5", "1e400" and
// "-inf" could not be passed as numbers and come out the same.
QString real(const QString& text)
{
    return QStringLiteral("<real>%1</real>").arg(text);
}

// The points (0, 10) and (100, 20), without colours. Two points can't be mistaken for the 2D
// editor's default list, which has four, so a test can tell a restored list from an untouched one.
QString twoPointArray()
{
    return QStringLiteral("<array>") + point(integer(0), integer(10)) +
           point(integer(100), integer(20)) + QStringLiteral("</array>");
}

// Picks the slider rows out of the settings table, in table order. The result points into that
// table, so the loop has to go by reference: with a copy in "d" the stored addresses would dangle
// after each step.
const QList<const SettingDescriptor*> sliders()
{
    // The pointers are not owned; they are good for as long as the table is.
    QList<const SettingDescriptor*> result;
    for (const SettingDescriptor& d : settingsTable())
        if (d.kind == SettingDescriptor::Kind::Slider)
            result.append(&d);
    return result;
}

// Writes `doc`, reads the bytes into a fresh document and restores it.
void roundTrip(const DocumentModel& doc, DocumentModel& restored)
{
    // One error object serves both steps, and its reason becomes the failure text, so a broken
    // round trip says whether writing or reading refused and why.
    DocumentError error;
    const std::optional<QByteArray> bytes = doc.dataOfType(QStringLiteral("document"), &error);
    QVERIFY2(bytes, qPrintable(error.failureReason));
    QVERIFY2(restored.readFromData(*bytes, QStringLiteral("document"), &error),
             qPrintable(error.failureReason));
    // The read alone leaves "restored" with its old settings and points; this is the step that
    // changes them.
    restored.restore();
}

// The points an editor starts with, for comparing with one that no document has touched. The tests
// pass true for the 2D editor and false for the 3D one; swapping them would compare with the wrong
// list.
PointList defaults(bool restricted)
{
    return TransferFunction::defaultPoints(kTransferFunctionEditorWidth,
                                           kTransferFunctionEditorHeight, restricted);
}

// Gives an empty string when there is no python3 on the path, which the caller turns into a
// skipped test and not a failure.
QString python()
{
    return QStandardPaths::findExecutable(QStringLiteral("python3"));
}

} // namespace

// Qt Test runs the private slots in the order declared here and takes a slot ending in "_data" as
// the table for the one named without it. The class has no fields: each test makes its own
// DocumentModel, so tests neither depend on their order nor pass state on.
class TestDocumentFile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void slidersRoundTripBitExact_data();
    void slidersRoundTripBitExact();
    void intsAndPointsRoundTrip();
    void writtenLayout();
    void switchReadAsInteger_data();
    void switchReadAsInteger();
    void missingKeysReadAsZero();
    void windowRoundTrips();
    void windowIsBroughtIntoRange_data();
    void windowIsBroughtIntoRange();
    void popUpIndexesAreBroughtIntoTheirItems_data();
    void popUpIndexesAreBroughtIntoTheirItems();
    void pointsBeyondTheCapAreAReadError();
    void missingEditorKeyKeepsPoints_data();
    void missingEditorKeyKeepsPoints();
    void alphaComesBackOpaque();
    void coordinatesKeptAsStored();
    void readingOnlyParses();
    void readFailures_data();
    void readFailures();
    void externalDtdNotLoaded();
    void previousInitDictKept();
    void logsWithoutErrorSlot();
    void writerRefusesWhatXmlCannotCarry();
    void documentsWrittenByPlistlib();
    void fuzzRegressionInputs();
    void volumeFileFollowsTheDocumentsFolder_data();
    void volumeFileFollowsTheDocumentsFolder();
    void aFileIsStoredUnderAFilesEntry_data();
    void aFileIsStoredUnderAFilesEntry();
    void volumeMappingIsKeptWithItsFile_data();
    void volumeMappingIsKeptWithItsFile();
    void volumeTimePointIsKeptForA4DFile_data();
    void volumeTimePointIsKeptForA4DFile();
    void volumeTimePointOfAnEditedDocument_data();
    void volumeTimePointOfAnEditedDocument();
    void volumeLevelIsKeptForAStore_data();
    void volumeLevelIsKeptForAStore();
    void volumeLevelOfAnEditedDocument_data();
    void volumeLevelOfAnEditedDocument();
};

// Values whose decimal text could easily lose a bit: fractions with no exact binary form, a signed
// zero, both ends of the exponent range and the neighbour of 1, which is larger by 2^-23. The row
// 2^24 - 1 = 16777215 is the largest odd integer a float can hold.
void TestDocumentFile::slidersRoundTripBitExact_data()
{
    QTest::addColumn<float>("value");

    // Builds the float from its bit pattern, so that the test's own value doesn't go through the
    // decimal conversion being tested.
    const auto fromBits = [](std::uint32_t bits) { return std::bit_cast<float>(bits); };
    QTest::newRow("0.1") << 0.1f;
    QTest::newRow("1/3") << 1.0f / 3.0f;
    QTest::newRow("40.7") << 40.7f;
    QTest::newRow("-0") << -0.0f;
    QTest::newRow("smallest subnormal") << std::numeric_limits<float>::denorm_min();
    QTest::newRow("smallest normal") << std::numeric_limits<float>::min();
    QTest::newRow("largest") << std::numeric_limits<float>::max();
    QTest::newRow("-largest") << -std::numeric_limits<float>::max();
    QTest::newRow("next after 1") << std::nextafter(1.0f, 2.0f);
    QTest::newRow("2^24 - 1") << 16777215.0f;
    // Its shortest text reads back as a neighbour when parsed to double first.
    QTest::newRow("shortest text fails through double") << fromBits(0x15ae43fd);
    // Infinity has to survive as text as well. NaN has no row here; intsAndPointsRoundTrip covers
    // it with isnan.
    QTest::newRow("+inf") << std::numeric_limits<float>::infinity();
    QTest::newRow("-inf") << -std::numeric_limits<float>::infinity();
}

// Gives neighbouring sliders values one float step apart and expects each back under its own key.
// Sliders at even places get the row's value, those at odd places the next float toward zero. For
// "+inf" that neighbour is the largest finite float, for the smallest subnormal it is 0.
void TestDocumentFile::slidersRoundTripBitExact()
{
    QFETCH(float, value);
    DocumentModel doc;
    int i = 0;
    for (const SettingDescriptor* d : sliders()) {
        // Neighbouring values too, so that each slider goes under its own key.
        const float v = (i++ % 2) ? std::nextafter(value, 0.0f) : value;
        doc.settings().*d->sliderField = v;
    }
    DocumentModel restored;
    roundTrip(doc, restored);
    // Compares bits and not values, because -0.0f == 0.0f holds and a lost sign would go unnoticed
    // with ==. The failure text names the slider.
    for (const SettingDescriptor* d : sliders()) {
        QVERIFY2(std::bit_cast<std::uint32_t>(restored.settings().*d->sliderField) ==
                     std::bit_cast<std::uint32_t>(doc.settings().*d->sliderField),
                 d->name);
    }
}

// Covers what the slider test leaves out: the switch, the pop-ups, a NaN and a point added to an
// editor.
void TestDocumentFile::intsAndPointsRoundTrip()
{
    DocumentModel doc;
    // Drops the non-zero defaults of a new document, such as that of zoom2DSlider, and starts from
    // a plain SettingsSet.
    doc.settings() = SettingsSet{};
    doc.settings().stepsize3DButton = 1;
    doc.settings().directionPopUp = 2;
    // Every pop-up at an index of its own other than its default (indexes
    // outside the items come back brought into them: see below).
    doc.settings().datasetPopUp = 2;
    doc.settings().modusPopUp = 0;
    doc.settings().method2DPopUp = 3;
    doc.settings().method3DPopUp = 4;
    doc.settings().sliceSlider = std::numeric_limits<float>::quiet_NaN();
    // points() gives access to the list the editor itself holds, so this push changes the
    // document. The alpha has to be 1: it isn't stored and comes back as 1, so another value would
    // fail the comparison below.
    doc.transferFunction3DView().points()->push_back({359, 119, {0.1f, 0.2f, 0.3f, 1}});

    DocumentModel restored;
    roundTrip(doc, restored);
    // NaN is unequal to itself, so comparing the whole sets would fail even after a perfect round
    // trip. It is checked alone here, then the field is set to 0 on both sides before the
    // comparison.
    QVERIFY(std::isnan(restored.settings().sliceSlider));
    restored.settings().sliceSlider = doc.settings().sliceSlider = 0;
    QCOMPARE(restored.settings(), doc.settings());
    QCOMPARE(*restored.transferFunction2DView().points(), *doc.transferFunction2DView().points());
    QCOMPARE(*restored.transferFunction3DView().points(), *doc.transferFunction3DView().points());
}

// Pins the file format itself: the opening bytes, the keys with their order, and the type each
// value is stored as. A round trip can't show a change here, since writer and reader could change
// together.
void TestDocumentFile::writtenLayout()
{
    const DocumentModel doc;
    const QByteArray bytes = *doc.dataOfType(QString(), nullptr);
    // Spelled out instead of taken from PropertyListWriter::doctype(), because a changed doctype()
    // would then agree with itself.
    QVERIFY(bytes.startsWith(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC "
        "\"-//Apple//DTD PLIST 1.0//EN\" "
        "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\">"));

    // The reader turns the bytes back into values, so that order and types can be checked without
    // depending on white space in the text.
    const std::optional<PropertyListValue> root = PropertyListReader::read(bytes, nullptr);
    QVERIFY(root && root->asDictionary());
    const PropertyListValue::Dictionary& entries = *root->asDictionary();
    // A new document writes none of the volume keys; those appear with a file. Adding a setting
    // means changing this count, the key list and the index ranges below together.
    QCOMPARE(entries.size(), std::size_t(23));
    QStringList keys;
    for (const char* key :
         {"steps2DSlider",   "steps3DSlider",          "stepsize3DSlider",      "stepsize3DButton",
          "sliceSlider",     "offsetX2DSlider",        "offsetY2DSlider",       "zoom2DSlider",
          "latitudeSlider",  "longitudeSlider",        "orientationSlider",     "offsetX3DSlider",
          "offsetY3DSlider", "zoom3DSlider",           "directionPopUp",        "datasetPopUp",
          "modusPopUp",      "method2DPopUp",          "method3DPopUp",         "window2DLow",
          "window2DHigh",    "transferFunction2DView", "transferFunction3DView"})
        keys << QLatin1String(key);
    // Compares by position, so the order counts as well as the presence. Index 3 is
    // stepsize3DButton, stored as a real although its field is an int; index 14, directionPopUp,
    // is the first integer; 19 and 20 are the window; 21 and 22 are the two editors.
    for (int i = 0; i < 23; ++i) {
        QCOMPARE(entries[i].first, keys[i]);
        // Fourteen reals (the switch among them), five integers, the
        // window's two reals, two arrays.
        const PropertyListValue::Type expected = i < 14   ? PropertyListValue::Type::Real
                                                 : i < 19 ? PropertyListValue::Type::Integer
                                                 : i < 21 ? PropertyListValue::Type::Real
                                                          : PropertyListValue::Type::Array;
        QCOMPARE(entries[i].second.type(), expected);
    }
    // Index 22 is the 3D editor. Its first default point stands for the form of a stored point.
    const auto* points = entries[22].second.asArray();
    QVERIFY(points && !points->empty());
    const PropertyListValue& first = points->front();
    const auto* point = first.asDictionary();
    QVERIFY(point);
    QStringList pointKeys;
    for (const auto& [key, value] : *point)
        pointKeys << key;
    // There is no key for alpha, which is why a point's opacity is lost on saving; see
    // alphaComesBackOpaque.
    QCOMPARE(pointKeys, (QStringList{QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("r"),
                                     QStringLiteral("g"), QStringLiteral("b")}));
    // A coordinate that is an integer is written as one, while a colour component is a real. The
    // editor's default points have integer coordinates.
    QCOMPARE(first.find(QStringLiteral("x"))->type(), PropertyListValue::Type::Integer);
    QCOMPARE(first.find(QStringLiteral("r"))->type(), PropertyListValue::Type::Real);
}

// The switch is stored as a real but held as an int, so the rows fix the conversion: the fraction
// is cut toward zero (1.9 gives 1, -0.5 gives 0) and a number too large for an int stops at the
// largest one.
void TestDocumentFile::switchReadAsInteger_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("state");

    QTest::newRow("real 1.0") << real(QStringLiteral("1.0")) << 1;
    QTest::newRow("integer 1") << integer(1) << 1;
    QTest::newRow("real 0") << real(QStringLiteral("0")) << 0;
    QTest::newRow("real 1.9 loses its fraction") << real(QStringLiteral("1.9")) << 1;
    QTest::newRow("real -0.5 toward zero") << real(QStringLiteral("-0.5")) << 0;
    // The reader has to limit this value before converting it: in C++ a plain cast of 1e300 to int
    // is undefined.
    QTest::newRow("real 1e300 saturates") << real(QStringLiteral("1e300")) << INT32_MAX;
}

void TestDocumentFile::switchReadAsInteger()
{
    QFETCH(QString, stored);
    QFETCH(int, state);
    DocumentModel doc;
    // No row expects 7, so a restore that left the field alone would fail in each of them.
    doc.settings().stepsize3DButton = 7;
    QVERIFY(doc.readFromData(plist(dict(entry(QStringLiteral("stepsize3DButton"), stored))),
                             QString(), nullptr));
    doc.restore();
    QCOMPARE(doc.settings().stepsize3DButton, state);
}

// A key a document lacks is read as 0 and does not keep the current value. The window's high end
// and the editors' points are the exceptions: they come back as 4095 and as the default points.
void TestDocumentFile::missingKeysReadAsZero()
{
    DocumentModel doc;
    // Makes sure the test can show something: if zoom2DSlider were 0 already, the 0 expected after
    // restore would prove nothing.
    QVERIFY(doc.settings().zoom2DSlider != 0);
    // One known key with a value, and one unknown key holding a string. The unknown one must be
    // passed over without an error, whatever type it has.
    QVERIFY(doc.readFromData(
        plist(dict(entry(QStringLiteral("zoom3DSlider"), real(QStringLiteral("30"))) +
                   entry(QStringLiteral("unknownKey"), QStringLiteral("<string>x</string>")))),
        QString(), nullptr));
    doc.restore();
    SettingsSet expected; // every field 0 but the window, which came later:
    expected.zoom3DSlider = 30;
    expected.window2DHigh = 4095; // a document without it has the full range
    QCOMPARE(doc.settings(), expected);
    QCOMPARE(*doc.transferFunction2DView().points(), defaults(true));
    QCOMPARE(*doc.transferFunction3DView().points(), defaults(false));
}

void TestDocumentFile::popUpIndexesAreBroughtIntoTheirItems_data()
{
    // An index no item has would name nothing; a negative dataset index
    // would even be taken for a broken installation and end the program.
    QTest::addColumn<QString>("key");
    // The text goes in as stored, so a row can give an index as an integer or as a real. -1e39
    // lies below the lowest float, about -3.4e38, and -inf has no integer form; both have to end
    // at item 0.
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("index");
    const QString dataset = QStringLiteral("datasetPopUp");
    QTest::newRow("-1") << dataset << integer(-1) << 0;
    QTest::newRow("-inf") << dataset << real(QStringLiteral("-inf")) << 0;
    QTest::newRow("-1e39") << dataset << real(QStringLiteral("-1e39")) << 0;
    QTest::newRow("INT_MIN") << dataset << integer(INT_MIN) << 0;
    // Index 2 is the dataset entry that stands for a file, and the last one: 9 comes down to it.
    // In the same way 5 becomes 1 for the modus, and 1e300 becomes 4 for the 3D method.
    QTest::newRow("a file, any index past it") << dataset << integer(9) << 2;
    QTest::newRow("in range stays") << dataset << integer(1) << 1;
    QTest::newRow("modus past its end") << QStringLiteral("modusPopUp") << integer(5) << 1;
    QTest::newRow("method 3D far past")
        << QStringLiteral("method3DPopUp") << real(QStringLiteral("1e300")) << 4;
    QTest::newRow("direction below") << QStringLiteral("directionPopUp") << integer(-7) << 0;
}

// The document holds just the one key, and the setting is looked up by that key, so one test body
// serves pop-ups with different fields. findSetting must know the name, since its result is used
// unchecked.
void TestDocumentFile::popUpIndexesAreBroughtIntoTheirItems()
{
    QFETCH(QString, key);
    QFETCH(QString, stored);
    QFETCH(int, index);
    DocumentModel doc;
    QVERIFY(doc.readFromData(plist(dict(entry(key, stored))), QString(), nullptr));
    doc.restore();
    QCOMPARE(double(findSetting(key)->read(doc.settings())), double(index));
}

// Both ends are floats one step away from a short decimal, so their text needs full precision to
// give the same bits. They lie inside 0 to 4095 with low under high, so bringing the window into
// range has nothing to change.
void TestDocumentFile::windowRoundTrips()
{
    DocumentModel doc;
    doc.settings().window2DLow = std::nextafter(1000.3f, 0.f);
    doc.settings().window2DHigh = std::nextafter(3000.7f, 4095.f);
    DocumentModel restored;
    roundTrip(doc, restored);
    QCOMPARE(std::bit_cast<std::uint32_t>(restored.settings().window2DLow),
             std::bit_cast<std::uint32_t>(doc.settings().window2DLow));
    QCOMPARE(std::bit_cast<std::uint32_t>(restored.settings().window2DHigh),
             std::bit_cast<std::uint32_t>(doc.settings().window2DHigh));
}

// Each row stores one end of the window and leaves the other out, so it comes back as 0 for the
// low end or 4095 for the high one. The stored end is kept inside 0 to 4095, whether it is written
// as an integer or a real.
void TestDocumentFile::windowIsBroughtIntoRange_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<float>("value");
    const QString low = QStringLiteral("window2DLow");
    const QString high = QStringLiteral("window2DHigh");
    QTest::newRow("low inside") << low << real(QStringLiteral("812.5")) << 812.5f;
    QTest::newRow("low as an integer") << low << integer(900) << 900.f;
    QTest::newRow("low below 0") << low << real(QStringLiteral("-50")) << 0.f;
    QTest::newRow("high above 4095") << high << integer(5000) << 4095.f;
    // A high end this far down becomes 0, the same as the low end the document leaves out. The
    // value is also beyond the range of a float, so it must be limited correctly on the way to
    // one.
    QTest::newRow("high far below") << high << real(QStringLiteral("-1e39")) << 0.f;
}

// Reads the setting through its descriptor, like the pop-up test, and narrows to float because
// that is what the field holds; 812.5 is exact in both types.
void TestDocumentFile::windowIsBroughtIntoRange()
{
    QFETCH(QString, key);
    QFETCH(QString, stored);
    QFETCH(float, value);
    DocumentModel doc;
    QVERIFY(doc.readFromData(plist(dict(entry(key, stored))), QString(), nullptr));
    doc.restore();
    QCOMPARE(float(findSetting(key)->read(doc.settings())), value);
}

void TestDocumentFile::pointsBeyondTheCapAreAReadError()
{
    // A transfer function has no use for more points than this, and a
    // document with a million would take seconds and a gigabyte to open.
    const auto document = [](int points) {
        // Builds the text point by point with the two keys a point must have. The x values repeat
        // from 0 to 255, so the number of points is the one thing that is unusual about the
        // document.
        QString array = QStringLiteral("<array>");
        for (int i = 0; i < points; ++i)
            array += QStringLiteral("<dict><key>x</key><integer>%1</integer><key>y</"
                                    "key><integer>1</integer></dict>")
                         .arg(i % 256);
        return plist(dict(
            entry(QStringLiteral("transferFunction3DView"), array + QStringLiteral("</array>"))));
    };
    DocumentModel doc;
    // Exactly the cap must still be accepted; one more point is refused further down. The pair
    // would catch a comparison that is off by one.
    QVERIFY(doc.readFromData(document(PropertyListReader::kMaxArrayItems), QString(), nullptr));
    doc.restore();
    // Written as a number and not as the constant, so that changing kMaxArrayItems shows up here.
    // The same number stands in the message compared below.
    QCOMPARE(doc.transferFunction3DView().points()->size(), std::size_t(65536));
    DocumentError error;
    QVERIFY(!doc.readFromData(document(PropertyListReader::kMaxArrayItems + 1), QString(), &error));
    QCOMPARE(error.description, kReadError);
    // Compares the end of the reason, so that text in front of it, such as a position, is free to
    // differ.
    QVERIFY2(error.failureReason.endsWith(
                 QStringLiteral("an array of more than 65536 items is not read")),
             qPrintable(error.failureReason));
}

// The two rows mirror each other, so that neither editor's key can decide what happens to the
// other editor.
void TestDocumentFile::missingEditorKeyKeepsPoints_data()
{
    QTest::addColumn<QString>("presentKey");
    QTest::newRow("no 3D key") << QStringLiteral("transferFunction2DView");
    QTest::newRow("no 2D key") << QStringLiteral("transferFunction3DView");
}

// With the 2D key alone, the 2D editor gets the two stored points and the 3D editor has its
// default list; with the 3D key alone it is the other way round. The read succeeds in both cases,
// as a missing editor is no error.
void TestDocumentFile::missingEditorKeyKeepsPoints()
{
    QFETCH(QString, presentKey);
    DocumentModel doc;
    QVERIFY(doc.readFromData(plist(dict(entry(presentKey, twoPointArray()))), QString(), nullptr));
    doc.restore();
    const bool has2D = presentKey == QLatin1String("transferFunction2DView");
    // twoPointArray stores no colours, so the points come back black (0 for each component) and
    // opaque.
    const PointList restored{{0, 10, {0, 0, 0, 1}}, {100, 20, {0, 0, 0, 1}}};
    QCOMPARE(*doc.transferFunction2DView().points(), has2D ? restored : defaults(true));
    QCOMPARE(*doc.transferFunction3DView().points(), has2D ? defaults(false) : restored);
}

// An alpha of 0.5 goes in and 1.0 comes out, as a stored point has no place for it. The other
// components are exact in binary, so the comparison needs no tolerance.
void TestDocumentFile::alphaComesBackOpaque()
{
    DocumentModel doc;
    doc.transferFunction3DView().points()->at(1).color = {0.25f, 0.5f, 0.75f, 0.5f};
    DocumentModel restored;
    roundTrip(doc, restored);
    QCOMPARE(restored.transferFunction3DView().points()->at(1).color,
             (Rgba{0.25f, 0.5f, 0.75f, 1.0f}));
}

// Coordinates keep the number and its kind (integer or real) as the document has them, even far
// outside the editor; it is the int accessors that cut and limit. Thus 12.7 stays 12.7 while
// intX() gives 12, and 5000000000 stays whole while intX() gives INT32_MAX.
void TestDocumentFile::coordinatesKeptAsStored()
{
    const QString points =
        QStringLiteral("<array>") + point(integer(0), real(QStringLiteral("50.25"))) +
        point(real(QStringLiteral("12.7")), integer(-3)) +
        point(integer(5000000000LL), real(QStringLiteral("-1e300"))) + QStringLiteral("</array>");
    DocumentModel doc;
    QVERIFY(doc.readFromData(plist(dict(entry(QStringLiteral("transferFunction3DView"), points))),
                             QString(), nullptr));
    doc.restore();
    const PointList& list = *doc.transferFunction3DView().points();
    QCOMPARE(list.size(), std::size_t(3));
    QCOMPARE(list[0].y, PointCoordinate::fromReal(50.25));
    QCOMPARE(list[1].x, PointCoordinate::fromReal(12.7));
    QCOMPARE(list[1].intX(), 12);
    QCOMPARE(list[1].y, PointCoordinate(-3));
    QCOMPARE(list[2].x, PointCoordinate::fromInteger(5000000000LL));
    QCOMPARE(list[2].intX(), INT32_MAX);
    // -1e300 is limited at the lower end, the counterpart of the x value above.
    QCOMPARE(list[2].intY(), INT32_MIN);
    // A missing "r", "g" or "b" reads as 0.
    QCOMPARE(list[0].color, (Rgba{0, 0, 0, 1}));

    // Written back exactly as held: reals as reals, integers as integers.
    const QByteArray written = *doc.dataOfType(QString(), nullptr);
    // The texts are searched for in the output, since reading back alone wouldn't show an integer
    // that had turned into a real of the same value. 1e300 gets a "+" in its exponent when
    // written, which is still the same number.
    QVERIFY(written.contains("<real>50.25</real>"));
    QVERIFY(written.contains("<real>12.7</real>"));
    QVERIFY(written.contains("<integer>-3</integer>"));
    QVERIFY(written.contains("<integer>5000000000</integer>"));
    QVERIFY(written.contains("<real>-1e+300</real>"));
    DocumentModel again;
    QVERIFY(again.readFromData(written, QString(), nullptr));
    again.restore();
    QCOMPARE(*again.transferFunction3DView().points(), list);
}

// Shows that reading and applying are separate steps: readFromData fills initDict and nothing
// else, and restore makes the change. A caller can therefore read a document without disturbing
// what is shown.
void TestDocumentFile::readingOnlyParses()
{
    DocumentModel doc;
    const SettingsSet before = doc.settings();
    // Keeps hold of the list itself and not a copy of its points, so the checks below can tell a
    // replaced list from an edited one.
    const auto pointsBefore = doc.transferFunction2DView().points();
    doc.restore(); // nothing read yet: nothing happens
    QCOMPARE(doc.settings(), before);
    QVERIFY(!doc.initDict());

    QVERIFY(doc.readFromData(
        plist(dict(entry(QStringLiteral("modusPopUp"), integer(0)) +
                   entry(QStringLiteral("transferFunction2DView"), twoPointArray()))),
        QString(), nullptr));
    QVERIFY(doc.initDict());
    QCOMPARE(doc.settings(), before);
    // Compares pointers: the editor must still hold the very same list, not an equal one.
    QCOMPARE(doc.transferFunction2DView().points(), pointsBefore);

    doc.restore();
    QCOMPARE(doc.settings().modusPopUp, 0);
    // A new list, not the old one edited.
    QVERIFY(doc.transferFunction2DView().points() != pointsBefore);
    // The earlier list still has its four points, so code that holds on to it sees no change when
    // a document is restored.
    QCOMPARE(pointsBefore->size(), std::size_t(4));
    QCOMPARE(doc.transferFunction2DView().points()->size(), std::size_t(2));
}

// The rows form three groups. In the first the text is no proper property list, and the reason
// mostly begins with a position, hence the patterns. The second declares or uses entities;
// expanded, the nested ones would give 10^9 characters (10, multiplied by 10 eight times). The
// third parses well but doesn't fit a document; those reasons name the key or point and have no
// position, so they are compared whole.
void TestDocumentFile::readFailures_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason"); // the whole reason, or a pattern when it starts with '^'

    const QString zoom = QStringLiteral("zoom3DSlider");
    const QString tf2D = QStringLiteral("transferFunction2DView");
    // The "%1" is filled with the one item the array holds, which then is point 0 in the message.
    const QString badPoint = QStringLiteral("<array>%1</array>");

    QTest::newRow("not XML") << QByteArray("hello") << QStringLiteral("^line 1, column \\d+: ");
    QTest::newRow("empty") << QByteArray()
                           << QStringLiteral("^line 1, column 0: Premature end of document");
    // The first 200 bytes end with <real>, <dict> and <plist> still open. The exact position is
    // left to the pattern, as it depends on where the parser notices the end.
    QTest::newRow("truncated") << plist(dict(entry(zoom, real(QStringLiteral("1"))))).left(200)
                               << QStringLiteral("^line \\d+, column \\d+: ");
    // "bplist00" is how the binary form begins. It gets a reason of its own, so that the user
    // learns the form is unsupported and doesn't just see an XML syntax error.
    QTest::newRow("binary form") << QByteArray("bplist00\xd1\x01\x02", 11)
                                 << QStringLiteral(
                                        "binary property lists are not read, only the XML form");
    QTest::newRow("root not plist")
        << QByteArray("<dict></dict>")
        << QStringLiteral("^.*: the root element is <dict>, not <plist>$");
    QTest::newRow("empty plist") << plist(QString())
                                 << QStringLiteral("^.*: the property list holds no value$");
    QTest::newRow("two values") << plist(dict(QString()) + dict(QString()))
                                << QStringLiteral(
                                       "^.*: the property list holds more than one value$");
    QTest::newRow("unknown element")
        << plist(QStringLiteral("<set/>"))
        << QStringLiteral("^.*: <set> is not a property-list element$");
    QTest::newRow("key without value") << plist(dict(QStringLiteral("<key>a</key>")))
                                       << QStringLiteral("^.*: the key \"a\" has no value$");
    QTest::newRow("value without key")
        << plist(dict(integer(1))) << QStringLiteral("^.*: <integer> where a <key> belongs$");
    QTest::newRow("bad real") << plist(dict(entry(zoom, real(QStringLiteral("1,5")))))
                              << QStringLiteral("^.*: \"1,5\" is not a real number$");
    // Too large for a double, whose limit is about 1.8e308, so the reader refuses it. 1e300 still
    // fits and is accepted, to be limited later where a setting needs an int.
    QTest::newRow("real out of range") << plist(dict(entry(zoom, real(QStringLiteral("1e400")))))
                                       << QStringLiteral("^.*: \"1e400\" is not a real number$");
    QTest::newRow("bad integer") << plist(
                                        dict(entry(zoom, QStringLiteral("<integer>12a</integer>"))))
                                 << QStringLiteral("^.*: \"12a\" is not an integer$");
    // The text is both too long and no number. Whether it is an integer has to be decided before
    // its range, or the user would be told that something that isn't a number is out of range.
    QTest::newRow("not an integer though too long for one")
        << plist(dict(entry(zoom, QStringLiteral("<integer>99999999999999999999x</integer>"))))
        << QStringLiteral("^.*: \"99999999999999999999x\" is not an integer$");
    // A sign belongs before the prefix. A reader that strips "0x" and hands "-5" to a number
    // parser would accept this.
    QTest::newRow("sign after the hex prefix")
        << plist(dict(entry(zoom, QStringLiteral("<integer>0x-5</integer>"))))
        << QStringLiteral("^.*: \"0x-5\" is not an integer$");
    // The line breaks and spaces inside the text become single spaces in the message, which keeps
    // the reason on one line.
    QTest::newRow("stray text quoted on one line")
        << plist(dict(QStringLiteral("\n  two\n  lines\n")))
        << QStringLiteral("^.*: unexpected text \"two lines\"$");
    // This is 2^63, one more than the largest signed 64-bit integer.
    QTest::newRow("integer out of range")
        << plist(dict(entry(zoom, QStringLiteral("<integer>9223372036854775808</integer>"))))
        << QStringLiteral("^.*: the integer 9223372036854775808 is out of range$");
    QTest::newRow("element inside a string") << plist(QStringLiteral("<string>a<b/></string>"))
                                             << QStringLiteral("^.*: <b> inside <string>$");
    QTest::newRow("bad date") << plist(QStringLiteral("<date>yesterday</date>"))
                              << QStringLiteral("^.*: \"yesterday\" is not a date$");
    QTest::newRow("bad data") << plist(QStringLiteral("<data>@@@@</data>"))
                              << QStringLiteral("^.*: <data> holds no valid base64 text$");
    // The 300 arrays are all closed again, so the depth is the one thing wrong with them. The
    // limit keeps a small file from driving the reader arbitrarily deep.
    QTest::newRow("nested too deep")
        << plist(QStringLiteral("<array>").repeated(300) + QStringLiteral("</array>").repeated(300))
        << QStringLiteral("^.*: nesting deeper than 256 levels$");

    // Entity attacks: neither expanded nor fetched.
    QTest::newRow("billion laughs")
        << QByteArray(
               "<?xml version=\"1.0\"?>\n<!DOCTYPE plist [\n"
               " <!ENTITY a \"aaaaaaaaaa\">\n"
               " <!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">\n"
               " <!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">\n"
               " <!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">\n"
               " <!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">\n"
               " <!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">\n"
               " <!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\">\n"
               " <!ENTITY h \"&g;&g;&g;&g;&g;&g;&g;&g;&g;&g;\">\n"
               " <!ENTITY i \"&h;&h;&h;&h;&h;&h;&h;&h;&h;&h;\">\n"
               "]>\n<plist version=\"1.0\"><dict><key>x</key><string>&i;</string></dict></plist>\n")
        << QStringLiteral("^.*: entity declarations are not accepted$");
    // The reason names the declaration and not the reference to it, so the file is refused before
    // its content could be asked for.
    QTest::newRow("external entity")
        << QByteArray(
               "<?xml version=\"1.0\"?>\n<!DOCTYPE plist [ <!ENTITY xxe SYSTEM "
               "\"file:///etc/passwd\"> ]>\n"
               "<plist version=\"1.0\"><dict><key>x</key><string>&xxe;</string></dict></plist>\n")
        << QStringLiteral("^.*: entity declarations are not accepted$");
    // A parameter entity is used inside the DOCTYPE itself, so a check that waits for the root
    // element would come too late.
    QTest::newRow("external parameter entity")
        << QByteArray("<?xml version=\"1.0\"?>\n<!DOCTYPE plist [ <!ENTITY % pe SYSTEM "
                      "\"file:///etc/passwd\"> %pe; ]>\n"
                      "<plist version=\"1.0\"><dict/></plist>\n")
        << QStringLiteral("^.*: entity declarations are not accepted$");
    // Nothing declares this entity, so the check on declarations doesn't catch it; the reference
    // has to be refused on its own.
    QTest::newRow("undeclared entity reference")
        << plist(dict(entry(QStringLiteral("x"), QStringLiteral("<string>&xxe;</string>"))))
        << QStringLiteral("^.*: entity references are not accepted$");

    // Well-formed property lists that are no document.
    QTest::newRow("root not a dictionary")
        << plist(QStringLiteral("<array/>"))
        << QStringLiteral("the root is an array, not a dictionary");
    QTest::newRow("string for a slider")
        << plist(dict(entry(zoom, QStringLiteral("<string>45</string>"))))
        << QStringLiteral("\"zoom3DSlider\" is a string, not a number");
    QTest::newRow("boolean for the switch")
        << plist(dict(entry(QStringLiteral("stepsize3DButton"), QStringLiteral("<true/>"))))
        << QStringLiteral("\"stepsize3DButton\" is a boolean, not a number");
    QTest::newRow("editor not an array")
        << plist(dict(entry(tf2D, dict(QString()))))
        << QStringLiteral("\"transferFunction2DView\" is a dictionary, not an array");
    QTest::newRow("point not a dictionary")
        << plist(dict(entry(tf2D, badPoint.arg(integer(3)))))
        << QStringLiteral("point 0 of \"transferFunction2DView\" is an integer, "
                          "not a dictionary");
    // Points are counted from 0: the first is complete, the second has just a "y", so the message
    // says point 1.
    QTest::newRow("point without x")
        << plist(dict(entry(tf2D, QStringLiteral("<array>") + point(integer(0), integer(0)) +
                                      dict(entry(QStringLiteral("y"), integer(1))) +
                                      QStringLiteral("</array>"))))
        << QStringLiteral("point 1 of \"transferFunction2DView\" has no \"x\"");
    QTest::newRow("point without y")
        << plist(dict(entry(tf2D, badPoint.arg(dict(entry(QStringLiteral("x"), integer(1)))))))
        << QStringLiteral("point 0 of \"transferFunction2DView\" has no \"y\"");
    QTest::newRow("x a string")
        << plist(dict(
               entry(tf2D, badPoint.arg(point(QStringLiteral("<string>1</string>"), integer(1))))))
        << QStringLiteral(
               "\"x\" of point 0 of \"transferFunction2DView\" is a string, not a number");
    // The 3D editor and a colour component this time. A missing "r" reads as 0, but one that is
    // there must be a number.
    QTest::newRow("r a date")
        << plist(dict(entry(
               QStringLiteral("transferFunction3DView"),
               badPoint.arg(point(integer(1), integer(1),
                                  entry(QStringLiteral("r"),
                                        QStringLiteral("<date>2024-01-01T00:00:00Z</date>")))))))
        << QStringLiteral("\"r\" of point 0 of \"transferFunction3DView\" is a date, not a number");
}

// Runs each row without a restore, as a refused read leaves nothing to apply. Domain, code and
// description are the same for each failure; the reason is what tells them apart.
void TestDocumentFile::readFailures()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    DocumentModel doc;
    DocumentError error;
    QVERIFY(!doc.readFromData(bytes, QString(), &error));
    QCOMPARE(error.domain, QStringLiteral("Ostrand"));
    QCOMPARE(error.code, -1);
    QCOMPARE(error.description, kReadError);
    // match() looks anywhere in the text, so it is the "^" that ties a pattern to the start.
    // Patterns that end in "$" cover the whole reason.
    if (reason.startsWith(QLatin1Char('^')))
        QVERIFY2(QRegularExpression(reason).match(error.failureReason).hasMatch(),
                 qPrintable(error.failureReason));
    else
        QCOMPARE(error.failureReason, reason);
    // On a document that has read nothing yet, a failure must not leave a partial dictionary
    // behind that a later restore would apply.
    QVERIFY(!doc.initDict());
}

void TestDocumentFile::externalDtdNotLoaded()
{
    // The DOCTYPE names a DTD; it is never fetched, so neither an endless
    // file nor a missing one matters.
    for (const char* dtd : {"file:///dev/zero", "/nonexistent/PropertyList-1.0.dtd"}) {
        // Builds its own head instead of using plist(), because the DOCTYPE has to name another
        // DTD.
        const QByteArray bytes = QByteArray("<?xml version=\"1.0\"?>\n<!DOCTYPE plist SYSTEM \"") +
                                 dtd +
                                 "\">\n<plist version=\"1.0\"><dict><key>modusPopUp</key>"
                                 "<integer>0</integer></dict></plist>\n";
        DocumentModel doc;
        DocumentError error;
        // Unlike an entity declaration, naming a DTD is no error: the read must succeed and simply
        // leave it alone.
        QVERIFY2(doc.readFromData(bytes, QString(), &error), qPrintable(error.failureReason));
    }
}

void TestDocumentFile::previousInitDictKept()
{
    DocumentModel doc;
    QVERIFY(doc.readFromData(plist(dict(entry(QStringLiteral("modusPopUp"), integer(0)))),
                             QString(), nullptr));
    // A copy, so that it can't change along with the dictionary the document holds.
    const PropertyListValue first = *doc.initDict();

    DocumentError error;
    // Fails while parsing. The second failure, below, parses well and is refused because of its
    // root. Both must leave the earlier dictionary in place, so it may be replaced only once the
    // last check has passed.
    QVERIFY(!doc.readFromData("not a property list", QString(), &error));
    QCOMPARE(error.description, kReadError);
    QVERIFY(doc.initDict());
    QCOMPARE(*doc.initDict(), first);
    QVERIFY(!doc.readFromData(plist(QStringLiteral("<array/>")), QString(), &error));
    QCOMPARE(*doc.initDict(), first);

    // The next successful read replaces it.
    QVERIFY(doc.readFromData(plist(dict(entry(QStringLiteral("modusPopUp"), integer(1)))),
                             QString(), nullptr));
    QCOMPARE(doc.initDict()->find(QStringLiteral("modusPopUp"))->asInteger(), 1);
}

// Without an error object to fill, the reason has to go to the log, or it would be lost.
void TestDocumentFile::logsWithoutErrorSlot()
{
    DocumentModel doc;
    // Has to come before the call that logs. Qt Test also fails the test if the announced message
    // never arrives, so this is the check itself and not just a way to keep the output quiet.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral(
                             "^propertyListFromData failed with line 1, column \\d+: .+")));
    QVERIFY(!doc.readFromData("garbage", QString(), nullptr));
    QTest::ignoreMessage(QtWarningMsg,
                         "propertyListFromData failed with the root is an array, not a dictionary");
    QVERIFY(!doc.readFromData(plist(QStringLiteral("<array/>")), QString(), nullptr));
}

void TestDocumentFile::writerRefusesWhatXmlCannotCarry()
{
    PropertyListValue root = PropertyListValue::dictionary();
    // The literal is split because a hex escape takes in as many hex digits as follow: "\x01b" in
    // one piece would be the single character U+001B. XML 1.0 has no way to write U+0001, not even
    // as a character reference, so the writer must refuse and name it.
    root.insert(QStringLiteral("k"), PropertyListValue::string(QStringLiteral("a\x01"
                                                                              "b")));
    QString message;
    QVERIFY(!PropertyListWriter::write(root, &message));
    QVERIFY2(message.contains(QLatin1String("U+0001")), qPrintable(message));
    // A default QDateTime is invalid and has no date text to write.
    QVERIFY(!PropertyListWriter::write(PropertyListValue::date(QDateTime()), &message));

    // Every other kind is written and read back unchanged.
    PropertyListValue all = PropertyListValue::array();
    // Characters that need escaping in XML, quotes, and one letter outside ASCII, for the
    // encoding.
    all.append(PropertyListValue::string(QStringLiteral("<&> \"text\" \u00e9")));
    all.append(PropertyListValue::real(0.1));
    all.append(PropertyListValue::integer(-42));
    all.append(PropertyListValue::boolean(true));
    all.append(PropertyListValue::boolean(false));
    // Given in UTC and in whole seconds, as the stored form ends in "Z" and has no fractions;
    // other values could not come back equal.
    all.append(PropertyListValue::date(QDateTime(QDate(2024, 2, 29), QTime(12, 30, 5), Qt::UTC)));
    // The length is passed because the data starts with a zero byte, at which a plain C string
    // would end.
    all.append(PropertyListValue::data(QByteArray("\x00\x01\xff", 3)));
    all.append(PropertyListValue::dictionary());
    const std::optional<QByteArray> bytes = PropertyListWriter::write(all, &message);
    QVERIFY(bytes);
    const std::optional<PropertyListValue> back = PropertyListReader::read(*bytes, &message);
    QVERIFY2(back, qPrintable(message));
    QCOMPARE(*back, all);
}

// Reads a document made by another writer, Python's plistlib, whose choices differ from our own
// writer's: integers where we store reals, other white space, and extra keys of several types. The
// reader has to take them as they come.
void TestDocumentFile::documentsWrittenByPlistlib()
{
    const QString py = python();
    if (py.isEmpty())
        QSKIP("python3 is not installed; plistlib documents cannot be made");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A raw string, so that "\x00\x01" reaches Python as an escape and not as the bytes
    // themselves. With "-c" the script finds the folder in sys.argv[1].
    const QString script = QStringLiteral(R"(
import datetime, plistlib, sys
d = {name: 0.5 for name in ["sliceSlider", "offsetX2DSlider", "offsetY2DSlider", "latitudeSlider",
                            "longitudeSlider", "orientationSlider", "offsetX3DSlider", "offsetY3DSlider"]}
d.update({"steps2DSlider": 123, "steps3DSlider": 40.7, "stepsize3DSlider": 0.1, "zoom2DSlider": 2.5,
          "zoom3DSlider": 30.000001, "stepsize3DButton": 1, "directionPopUp": 2, "datasetPopUp": 1,
          "modusPopUp": 0, "method2DPopUp": 3, "method3DPopUp": 4,
          "transferFunction2DView": [{"x": 0, "y": 60, "r": 0.25, "g": 0.5, "b": 1},
                                     {"x": 12.5, "y": 60.0, "r": 1, "g": 0, "b": 0}],
          "note": "written by plistlib", "when": datetime.datetime(2024, 1, 2, 3, 4, 5),
          "blob": b"\x00\x01", "flag": True, "nested": {"list": [1, 2.5, "three"]}})
with open(sys.argv[1] + "/xml.plist", "wb") as f:
    plistlib.dump(d, f, fmt=plistlib.FMT_XML)
with open(sys.argv[1] + "/binary.plist", "wb") as f:
    plistlib.dump(d, f, fmt=plistlib.FMT_BINARY)
)");
    QProcess p;
    p.start(py, {QStringLiteral("-c"), script, dir.path()});
    QVERIFY(p.waitForFinished(60000));
    QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());

    QFile xml(dir.filePath(QStringLiteral("xml.plist")));
    QVERIFY(xml.open(QIODevice::ReadOnly));
    DocumentModel doc;
    DocumentError error;
    QVERIFY2(doc.readFromData(xml.readAll(), QString(), &error), qPrintable(error.failureReason));
    doc.restore();
    const SettingsSet& s = doc.settings();
    // steps2DSlider was written as the integer 123, so a slider has to accept that kind too.
    QCOMPARE(s.steps2DSlider, 123.0f);
    QCOMPARE(s.steps3DSlider, 40.7f);
    QCOMPARE(s.stepsize3DSlider, 0.1f);
    // Python writes the number with the precision of a double; the expected value is narrowed to
    // float in the same way as the field.
    QCOMPARE(s.zoom3DSlider, float(30.000001));
    QCOMPARE(s.sliceSlider, 0.5f);
    QCOMPARE(s.orientationSlider, 0.5f);
    QCOMPARE(s.stepsize3DButton, 1);
    QCOMPARE(s.directionPopUp, 2);
    QCOMPARE(s.datasetPopUp, 1);
    QCOMPARE(s.modusPopUp, 0);
    QCOMPARE(s.method2DPopUp, 3);
    QCOMPARE(s.method3DPopUp, 4);
    // The first point has integer coordinates. The second has 12.5 and 60.0, which Python writes
    // as reals, so it is built with fromReal here. Neither has an alpha, so it is 1.
    const PointList expected{
        {0, 60, {0.25f, 0.5f, 1, 1}},
        {PointCoordinate::fromReal(12.5), PointCoordinate::fromReal(60), {1, 0, 0, 1}}};
    QCOMPARE(*doc.transferFunction2DView().points(), expected);
    QCOMPARE(*doc.transferFunction3DView().points(), defaults(false));

    // The same dictionary in the binary form, so it is the form alone that gets it refused.
    QFile binary(dir.filePath(QStringLiteral("binary.plist")));
    QVERIFY(binary.open(QIODevice::ReadOnly));
    QVERIFY(!doc.readFromData(binary.readAll(), QString(), &error));
    QCOMPARE(error.description, kReadError);
    QCOMPARE(error.failureReason,
             QStringLiteral("binary property lists are not read, only the XML form"));
}

void TestDocumentFile::fuzzRegressionInputs()
{
    // Inputs from fuzzing the reader, named for what they show: "accepted-"
    // ones must be read, "refused-" ones refused with a short one-line
    // reason, and any other (a crash once fixed) just handled cleanly.
    // Whatever is read must write and read again.
    const QDir data(QStringLiteral(QUENFAR_SOURCE_DIR "/tests/core/data/document-reader"));
    const QStringList files = data.entryList(QDir::Files, QDir::Name);
    // With an empty or missing folder the loop below would run zero times and the test would pass
    // without having checked anything.
    QVERIFY2(!files.isEmpty(), qPrintable(data.path()));
    for (const QString& name : files) {
        QFile file(data.filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        DocumentModel doc;
        DocumentError error;
        const bool read = doc.readFromData(file.readAll(), QString(), &error);
        if (name.startsWith(QLatin1String("accepted-")))
            QVERIFY2(read, qPrintable(name + QStringLiteral(": ") + error.failureReason));
        if (name.startsWith(QLatin1String("refused-")))
            QVERIFY2(!read, qPrintable(name));
        if (!read) {
            QCOMPARE(error.description, kReadError);
            // A reason may quote the input, which here can be long and contain line breaks; the
            // limits make sure that such text is shortened and kept on one line.
            QVERIFY2(!error.failureReason.isEmpty() && error.failureReason.size() < 300 &&
                         !error.failureReason.contains(QLatin1Char('\n')),
                     qPrintable(name + QStringLiteral(": ") + error.failureReason));
            continue;
        }
        // An accepted input has to survive the whole path: restore, write, read and restore again,
        // with the same points at the end.
        doc.restore();
        const std::optional<QByteArray> bytes = doc.dataOfType(QString(), &error);
        QVERIFY2(bytes, qPrintable(name));
        DocumentModel again;
        QVERIFY2(again.readFromData(*bytes, QString(), &error),
                 qPrintable(name + QStringLiteral(": ") + error.failureReason));
        again.restore();
        QCOMPARE(*again.transferFunction2DView().points(), *doc.transferFunction2DView().points());
        QCOMPARE(*again.transferFunction3DView().points(), *doc.transferFunction3DView().points());
    }
}

// Makes main() with a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TestDocumentFile)
void TestDocumentFile::volumeFileFollowsTheDocumentsFolder_data()
{
    // The document stores the path of its volume relative to its own folder, here
    // "../volumes/head.dat", and the full path as well. On reading, the relative one is tried
    // first.
    QTest::addColumn<int>("dataset");
    QTest::addColumn<QString>("readFrom"); // the folder the copy is read from
    QTest::addColumn<QStringList>("expected");
    // Saved in /data/looks, showing /data/volumes/head.dat.
    QTest::newRow("read where it was saved")
        << 2 << "/data/looks" << QStringList{QStringLiteral("/data/volumes/head.dat")};
    // From /archive/data/looks the relative path leads to /archive/data/volumes/head.dat, and the
    // path from the time of saving follows as second choice. In the row above both lead to the
    // same file, which is listed once.
    QTest::newRow("the folder moved with its volumes")
        << 2 << "/archive/data/looks"
        << QStringList{QStringLiteral("/archive/data/volumes/head.dat"),
                       QStringLiteral("/data/volumes/head.dat")};
    QTest::newRow("a built-in dataset names no file") << 0 << "/data/looks" << QStringList{};
}

void TestDocumentFile::volumeFileFollowsTheDocumentsFolder()
{
    QFETCH(int, dataset);
    QFETCH(QString, readFrom);
    QFETCH(QStringList, expected);
    DocumentModel doc;
    doc.settings().datasetPopUp = dataset;
    // Set before writing, since the stored relative path is worked out from this folder. The
    // reading side likewise sets its folder before readFromData.
    doc.setDocumentFolder(QStringLiteral("/data/looks"));
    doc.setVolume(dataset == 2 ? VolumeChoice::file(QStringLiteral("/data/volumes/head.dat"))
                               : VolumeChoice::builtIn(dataset));
    DocumentError error;
    const std::optional<QByteArray> bytes = doc.dataOfType(QStringLiteral("document"), &error);
    QVERIFY(bytes);
    QCOMPARE(bytes->contains("<key>volumeFile</key>"), dataset == 2);
    if (dataset == 2)
        QVERIFY(bytes->contains("<string>../volumes/head.dat</string>"));
    DocumentModel restored;
    restored.setDocumentFolder(readFrom);
    QVERIFY(restored.readFromData(*bytes, QStringLiteral("document"), &error));
    QCOMPARE(restored.storedVolumeCandidates(), expected);
    // The path to show for a file that can't be found is the full one from the time of saving,
    // even when the document is read from another folder.
    if (dataset == 2)
        QCOMPARE(restored.storedVolumeMissingPath(), QStringLiteral("/data/volumes/head.dat"));
}

void TestDocumentFile::aFileIsStoredUnderAFilesEntry_data()
{
    // The dataset setting, and the volume the model names: a file is
    // stored only under a file's entry.
    QTest::addColumn<int>("setting");
    // The setting and the volume can disagree, so the rows go through the combinations: just the
    // entry for files (2) together with a named file leads to anything being stored.
    QTest::addColumn<bool>("fileShown");
    QTest::addColumn<bool>("stored");
    QTest::newRow("a built-in dataset") << 1 << false << false;
    QTest::newRow("a file") << 2 << true << true;
    QTest::newRow("a file's entry, no file named") << 2 << false << false;
    QTest::newRow("a built-in entry over a file") << 0 << true << false;
}

// Checks that the file and its mapping are written together or not at all, then reads the document
// back and looks at the volume that results.
void TestDocumentFile::aFileIsStoredUnderAFilesEntry()
{
    QFETCH(int, setting);
    QFETCH(bool, fileShown);
    QFETCH(bool, stored);
    const VolumeChoice shown =
        fileShown
            ? VolumeChoice::file(QStringLiteral("/data/volumes/head.dat"), IntensityWindow{1, 2})
            : VolumeChoice::builtIn(0);
    DocumentModel doc;
    doc.settings().datasetPopUp = setting;
    doc.setDocumentFolder(QStringLiteral("/data/looks"));
    doc.setVolume(shown);
    DocumentError error;
    const std::optional<QByteArray> bytes = doc.dataOfType(QStringLiteral("document"), &error);
    QVERIFY(bytes);
    QCOMPARE(bytes->contains("<key>volumeFile</key>"), stored);
    QCOMPARE(bytes->contains("<key>volumeMappingLow</key>"), stored);

    DocumentModel restored;
    restored.setDocumentFolder(QStringLiteral("/data/looks"));
    QVERIFY(restored.readFromData(*bytes, QStringLiteral("document"), &error));
    restored.restore();
    QCOMPARE(restored.settings().datasetPopUp, setting);
    // A file that is not there is named where it was; a file's entry that
    // names none has no path.
    QCOMPARE(restored.volume(), stored        ? shown
                                : setting < 2 ? VolumeChoice::builtIn(setting)
                                              : VolumeChoice::file(QString()));
}

void TestDocumentFile::volumeMappingIsKeptWithItsFile_data()
{
    // The keys as a document holds them: nothing (an older document, a
    // .dat file), or what a hand-edited file may hold.
    QTest::addColumn<PropertyListValue>("low");
    // The columns hold property-list values and not doubles, so that a row can give a string or a
    // dictionary where a number belongs.
    QTest::addColumn<PropertyListValue>("high");
    QTest::addColumn<bool>("kept");
    const auto real = [](double v) { return PropertyListValue::real(v); };
    QTest::newRow("reals") << real(-1024.5) << real(3071) << true;
    QTest::newRow("integers") << PropertyListValue::integer(0) << PropertyListValue::integer(4095)
                              << true;
    // The low end must be truly below the high one; an equal pair spans nothing. NaN, in the next
    // row, fails too, as each ordered comparison with it is false.
    QTest::newRow("low not below high") << real(10) << real(10) << false;
    QTest::newRow("not a number") << real(std::nan("")) << real(1) << false;
    QTest::newRow("a string") << PropertyListValue::string(QStringLiteral("0")) << real(1) << false;
    // A dictionary where a number belongs.
    QTest::newRow("a dictionary") << PropertyListValue::dictionary() << real(1) << false;
}

// Tests the mapping twice: directly on a dictionary for each row, then through a saved document
// for the rows that are kept.
void TestDocumentFile::volumeMappingIsKeptWithItsFile()
{
    QFETCH(PropertyListValue, low);
    QFETCH(PropertyListValue, high);
    QFETCH(bool, kept);
    PropertyListValue root = PropertyListValue::dictionary();
    // The high key goes in first and alone, to show that half a pair counts as none. The low key
    // then completes it in the same dictionary.
    root.insert(VolumeReference::mappingHighKey(), high);
    // One key alone is no mapping.
    QVERIFY(!VolumeReference::mapping(root));
    root.insert(VolumeReference::mappingLowKey(), low);
    const std::optional<IntensityWindow> mapping = VolumeReference::mapping(root);
    QCOMPARE(mapping.has_value(), kept);
    if (kept)
        QCOMPARE(*mapping, (IntensityWindow{low.toDouble(), high.toDouble()}));

    // Through a whole document: saved with its file, read back.
    if (!kept)
        return;
    // The setting must be 2, or the document would store neither the file nor its mapping.
    DocumentModel doc;
    doc.settings().datasetPopUp = 2;
    doc.setVolume(VolumeChoice::file(QStringLiteral("/data/scan.nii.gz"), mapping));
    DocumentError error;
    const std::optional<QByteArray> bytes = doc.dataOfType(QStringLiteral("document"), &error);
    QVERIFY(bytes);
    DocumentModel restored;
    QVERIFY(restored.readFromData(*bytes, QStringLiteral("document"), &error));
    QCOMPARE(restored.storedVolumeMapping(), mapping);
}

void TestDocumentFile::volumeTimePointIsKeptForA4DFile_data()
{
    // The time point shown and how many the file has; then what a
    // document read back shows (a time point beyond the file's is the
    // loader's to clamp), and whether the key is written.
    QTest::addColumn<int>("timePoint");
    QTest::addColumn<int>("count");
    // What decides whether the key is written is the number of time points and not the one shown:
    // 0 of 5 is written, 0 of 1 is not. A time point of 9 in a file of 5 is stored and read back
    // as 9.
    QTest::addColumn<int>("restored");
    QTest::addColumn<bool>("written");
    QTest::newRow("time point 3 of 5") << 3 << 5 << 3 << true;
    QTest::newRow("time point 0 of 5") << 0 << 5 << 0 << true;
    QTest::newRow("a 3D volume") << 0 << 1 << 0 << false;
    QTest::newRow("beyond a file's, kept") << 9 << 5 << 9 << true;
}

// The row without a key must still come back as time point 0, so a missing key and a stored 0 read
// alike.
void TestDocumentFile::volumeTimePointIsKeptForA4DFile()
{
    QFETCH(int, timePoint);
    QFETCH(int, count);
    QFETCH(int, restored);
    QFETCH(bool, written);
    DocumentModel doc;
    doc.settings().datasetPopUp = 2;
    doc.setVolume(VolumeChoice::file(QStringLiteral("/data/fmri.nii.gz")).atTime(timePoint, count));
    DocumentError error;
    const std::optional<QByteArray> bytes = doc.dataOfType(QStringLiteral("document"), &error);
    QVERIFY(bytes);
    QCOMPARE(bytes->contains("volumeTimePoint"), written);
    DocumentModel read;
    QVERIFY(read.readFromData(*bytes, QStringLiteral("document"), &error));
    read.restore();
    QCOMPARE(read.volume().timePoint(), restored);
}

void TestDocumentFile::volumeTimePointOfAnEditedDocument_data()
{
    // What a hand-edited document may hold where the integer belongs.
    QTest::addColumn<PropertyListValue>("stored");
    // Integers are brought into the range of an int, so -3 gives 0 and 2^40 gives the largest int.
    // Other kinds count as absent: the real 2.5 gives 0, not 2.
    QTest::addColumn<int>("timePoint");
    QTest::newRow("an integer") << PropertyListValue::integer(2) << 2;
    QTest::newRow("a negative integer") << PropertyListValue::integer(-3) << 0;
    QTest::newRow("beyond an int")
        << PropertyListValue::integer(std::int64_t(1) << 40) << std::numeric_limits<int>::max();
    QTest::newRow("a real") << PropertyListValue::real(2.5) << 0;
    QTest::newRow("a string") << PropertyListValue::string(QStringLiteral("2")) << 0;
}

void TestDocumentFile::volumeTimePointOfAnEditedDocument()
{
    QFETCH(PropertyListValue, stored);
    QFETCH(int, timePoint);
    PropertyListValue root = PropertyListValue::dictionary();
    // A dictionary without the key gives 0, the first time point.
    QCOMPARE(VolumeReference::timePoint(root), 0);
    root.insert(VolumeReference::timePointKey(), stored);
    QCOMPARE(VolumeReference::timePoint(root), timePoint);
}

void TestDocumentFile::volumeLevelIsKeptForAStore_data()
{
    // The level shown (−1: none, a file that is no pyramid), and whether
    // the key is written.
    QTest::addColumn<int>("level");
    // Level 0 is written although it is 0, because it differs from having no level; just the row
    // without a pyramid leaves the key out.
    QTest::addColumn<bool>("written");
    QTest::newRow("level 2 of a store") << 2 << true;
    QTest::newRow("the finest level") << 0 << true;
    QTest::newRow("no pyramid") << -1 << false;
}

void TestDocumentFile::volumeLevelIsKeptForAStore()
{
    QFETCH(int, level);
    QFETCH(bool, written);
    // The table holds plain ints, so -1 stands for "none" there and is turned into an empty
    // optional here; the model itself gets no -1.
    const std::optional<int> shown = level < 0 ? std::nullopt : std::optional(level);
    DocumentModel doc;
    doc.settings().datasetPopUp = 2;
    doc.setVolume(VolumeChoice::file(QStringLiteral("/data/cells.ome.zarr")).atLevel(shown));
    DocumentError error;
    const std::optional<QByteArray> bytes = doc.dataOfType(QStringLiteral("document"), &error);
    QVERIFY(bytes);
    QCOMPARE(bytes->contains("volumeLevel"), written);
    DocumentModel read;
    QVERIFY(read.readFromData(*bytes, QStringLiteral("document"), &error));
    read.restore();
    // Compares optionals, so an absent level has to come back absent and not as level 0.
    QCOMPARE(read.volume().level(), shown);
}

void TestDocumentFile::volumeLevelOfAnEditedDocument_data()
{
    QTest::addColumn<PropertyListValue>("stored");
    // Stricter than the time point: a level that doesn't fit isn't limited but dropped. 2^40 and
    // -1 give none, where the time point would give the largest int and 0. A real is refused even
    // when it is whole, like 1.0.
    QTest::addColumn<int>("level"); // −1: none
    QTest::newRow("an integer") << PropertyListValue::integer(3) << 3;
    QTest::newRow("a negative integer") << PropertyListValue::integer(-1) << -1;
    QTest::newRow("beyond an int") << PropertyListValue::integer(std::int64_t(1) << 40) << -1;
    QTest::newRow("a real") << PropertyListValue::real(1.0) << -1;
    QTest::newRow("a string") << PropertyListValue::string(QStringLiteral("1")) << -1;
}

void TestDocumentFile::volumeLevelOfAnEditedDocument()
{
    QFETCH(PropertyListValue, stored);
    QFETCH(int, level);
    PropertyListValue root = PropertyListValue::dictionary();
    // Without the key there is no level at all, while a missing time point reads as 0.
    QCOMPARE(VolumeReference::level(root), std::nullopt);
    root.insert(VolumeReference::levelKey(), stored);
    QCOMPARE(VolumeReference::level(root), level < 0 ? std::nullopt : std::optional(level));
}

#include "tst_document_file.moc"
