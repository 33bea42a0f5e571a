// The 2D window's arithmetic: how a stored window is made valid, how a CT
// preset in Hounsfield units becomes 12-bit ends through the file's range,
// which way a drag moves it, and how the status bar names it.

#include "DisplayWindow.h"
#include "SettingsSet.h"

#include <QTest>
#include <limits>

namespace {

// The result is already an optional because Qt Test wants a row's value to have exactly its
// column's type, and textInSourceUnits_data() streams it as it is.
std::optional<SourceIntensities> ctRange(double low, double high)
{
    // `low` is the source value at 12-bit 0 and `high` the one at 4095, so −1024 and 3071 span
    // 4095 HU, one per unit.
    SourceIntensities s;
    s.range = {low, high};
    s.unit = QStringLiteral("HU");
    return s;
}

// The reference points into what ctPresets() gives, so that table must outlive this call.
const DisplayWindow::Preset& preset(const char* name)
{
    for (const DisplayWindow::Preset& p : DisplayWindow::ctPresets())
        if (QByteArray(p.name) == name)
            return p;
    // qFatal ends the whole program, not just the row, and so no return has to follow it.
    qFatal("no preset %s", name);
}

} // namespace

// Qt Test runs each private slot as a test. It calls the slot of the same name with `_data` first
// and then repeats the test for each row, so the names of a pair must stay matched.
class TestWindowLevel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void storedWindowIsMadeValid_data();
    void storedWindowIsMadeValid();
    void ctPresetsThroughTheRange_data();
    void ctPresetsThroughTheRange();
    void dragWidensRightAndRaisesUp_data();
    void dragWidensRightAndRaisesUp();
    void textInSourceUnits_data();
    void textInSourceUnits();
};

void TestWindowLevel::storedWindowIsMadeValid_data()
{
    QTest::addColumn<float>("low");
    QTest::addColumn<float>("high");
    QTest::addColumn<double>("expectedLow");
    QTest::addColumn<double>("expectedHigh");
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // 3000.5 has an exact float form, so it survives the widening to double; the fraction must not
    // be rounded away.
    QTest::newRow("inside") << 1000.f << 3000.5f << 1000.0 << 3000.5;
    QTest::newRow("below 0") << -50.f << 2000.f << 0.0 << 2000.0;
    QTest::newRow("above 4095") << 100.f << 9000.f << 100.0 << 4095.0;
    QTest::newRow("reversed: full") << 3000.f << 1000.f << 0.0 << 4095.0;
    QTest::newRow("empty: full") << 2000.f << 2000.f << 0.0 << 4095.0;
    // Cutting each end by itself would leave 4095 to 4095, an empty window, hence the full one.
    QTest::newRow("both above: full") << 5000.f << 6000.f << 0.0 << 4095.0;
    QTest::newRow("not a number: full") << nan << 3000.f << 0.0 << 4095.0;
    // Unlike 9000 above, an infinite end is not cut to 4095: the low end of 10 is dropped too.
    QTest::newRow("infinite: full") << 10.f << inf << 0.0 << 4095.0;
}

void TestWindowLevel::storedWindowIsMadeValid()
{
    // The name and type given to QFETCH must match the column's.
    QFETCH(float, low);
    QFETCH(float, high);
    QFETCH(double, expectedLow);
    QFETCH(double, expectedHigh);
    SettingsSet s = SettingsSet::defaults();
    QVERIFY(DisplayWindow::of(s).isFull());
    s.window2DLow = low;
    s.window2DHigh = high;
    const DisplayWindow w = DisplayWindow::of(s);
    QCOMPARE(w.low(), expectedLow);
    QCOMPARE(w.high(), expectedHigh);
}

void TestWindowLevel::ctPresetsThroughTheRange_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<double>("rangeLow");
    QTest::addColumn<double>("rangeHigh");
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::addColumn<bool>("clamped");
    // One HU per 12-bit unit: HU + 1024.
    QTest::newRow("brain") << QByteArray("Brain") << -1024.0 << 3071.0 << 1024.0 << 1104.0 << false;
    // Width 400 about level 40 is −160 to 240 HU; adding 1024 gives 864 and 1264.
    QTest::newRow("soft tissue") << QByteArray("Soft Tissue") << -1024.0 << 3071.0 << 864.0
                                 << 1264.0 << false;
    QTest::newRow("bone") << QByteArray("Bone") << -1024.0 << 3071.0 << 524.0 << 2324.0 << false;
    // −1350…150 HU: cut at the range's −1024.
    QTest::newRow("lung, cut below")
        << QByteArray("Lung") << -1024.0 << 3071.0 << 0.0 << 1174.0 << true;
    // Two HU per unit, from −2048.
    QTest::newRow("brain, two HU a unit")
        << QByteArray("Brain") << -2048.0 << 6142.0 << 1024.0 << 1064.0 << false;
    // A range that ends at 1000 HU: bone's 1300 is cut.
    QTest::newRow("bone, cut above")
        << QByteArray("Bone") << -3095.0 << 1000.0 << 2595.0 << 4095.0 << true;
}

void TestWindowLevel::ctPresetsThroughTheRange()
{
    QFETCH(QByteArray, name);
    QFETCH(double, rangeLow);
    QFETCH(double, rangeHigh);
    QFETCH(double, low);
    QFETCH(double, high);
    QFETCH(bool, clamped);
    const DisplayWindow::Preset& p = preset(name.constData());
    // Starts as the opposite of the expected flag, so the row fails if fromSource() never writes
    // it.
    bool wasClamped = !clamped;
    const DisplayWindow w =
        DisplayWindow::fromSource(p.width, p.level, ctRange(rangeLow, rangeHigh), &wasClamped);
    // QCOMPARE allows doubles a relative error only, so an expected 0 must be met exactly, as in
    // the lung row.
    QCOMPARE(w.low(), low);
    QCOMPARE(w.high(), high);
    QCOMPARE(wasClamped, clamped);
}

void TestWindowLevel::dragWidensRightAndRaisesUp_data()
{
    QTest::addColumn<QPointF>("moved"); // logical pixels, y down
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("centre");
    // From 1000…3000 in a 512 × 256 view: the view's width is the full range
    // across, its height the full range up.
    QTest::newRow("still") << QPointF(0, 0) << 2000.0 << 2000.0;
    // 128 of 512 pixels is a quarter of 4095, or 1023.75. Each end moves by half of that, which
    // keeps the centre at 2000.
    QTest::newRow("right widens") << QPointF(128, 0) << 2000.0 + 4095.0 / 4 << 2000.0;
    QTest::newRow("left narrows") << QPointF(-64, 0) << 2000.0 - 4095.0 / 8 << 2000.0;
    // y grows downwards, so −32 of 256 pixels raises both ends by an eighth of 4095, 511.875.
    QTest::newRow("up raises the level") << QPointF(0, -32) << 2000.0 << 2000.0 + 4095.0 / 8;
    QTest::newRow("down lowers it") << QPointF(0, 32) << 2000.0 << 2000.0 - 4095.0 / 8;
    // Past the range's end the window is cut there.
    QTest::newRow("down past 0") << QPointF(0, 64) << 3000.0 - 4095.0 / 4
                                 << (3000.0 - 4095.0 / 4) / 2;
    // No narrower than one unit, however far left.
    QTest::newRow("far left") << QPointF(-2000, 0) << 1.0 << 2000.0;
}

void TestWindowLevel::dragWidensRightAndRaisesUp()
{
    QFETCH(QPointF, moved);
    QFETCH(double, width);
    QFETCH(double, centre);
    const DisplayWindow w = DisplayWindow(1000, 3000).dragged(moved.x(), moved.y(), 512, 256);
    // In "down past 0" the ends move to −23.75 and 1976.25. The low end is cut to 0 and the high
    // end stays, so the width shrinks to 1976.25 and the centre is 988.125.
    QCOMPARE(w.width(), width);
    QCOMPARE(w.centre(), centre);
}

void TestWindowLevel::textInSourceUnits_data()
{
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::addColumn<std::optional<SourceIntensities>>("source");
    QTest::addColumn<QString>("text");
    const auto ct = ctRange(-1024, 3071);
    QTest::newRow("soft tissue") << 864.0 << 1264.0 << ct << QStringLiteral("W 400 L 40");
    // 0 and 1174 are −1024 and 150 HU, whose middle is −437. The sign is U+2212, not a hyphen, and
    // the strings must match exactly.
    QTest::newRow("below zero") << 0.0 << 1174.0 << ct << QStringLiteral("W 1174 L \u2212437");
    // A .dat file: the 12-bit values themselves.
    QTest::newRow("no source") << 1000.0 << 3000.0 << std::optional<SourceIntensities>()
                               << QStringLiteral("W 2000 L 2000");
    SourceIntensities unit;
    unit.range = {0.0, 1.0};
    // The full 12-bit window covers the whole range of 0 to 1, so the level needs its fraction.
    QTest::newRow("float data") << 0.0 << 4095.0 << std::optional(unit)
                                << QStringLiteral("W 1 L 0.5");
}

void TestWindowLevel::textInSourceUnits()
{
    QFETCH(double, low);
    QFETCH(double, high);
    QFETCH(std::optional<SourceIntensities>, source);
    QFETCH(QString, text);
    QCOMPARE(DisplayWindow(low, high).text(source), text);
}

// The guiless main makes a QCoreApplication, so the test runs without a display.
QTEST_GUILESS_MAIN(TestWindowLevel)
#include "tst_window_level.moc"
