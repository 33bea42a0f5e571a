/*
 * Compares the byte table built from a transfer function with colours worked out by hand or
 * sampled directly. A table holds four bytes per entry, and entry i stands for location i / 255,
 * so both ends of the range are reached exactly. Opacity comes from a point's height divided by
 * the editor's height, not from the alpha in its colour, which is why the tests choose the editor
 * size along with the points. Components are clamped and then truncated, not rounded.
 */
#include "ColourTable.h"
#include "FixedEditorSize.h"
#include "TransferFunction.h"

#include <QTest>
#include <limits>

using PointList = TransferFunction::PointList;

namespace {

std::shared_ptr<PointList> twoPoints(const TransferFunctionPoint& left,
                                     const TransferFunctionPoint& right)
{
    return std::make_shared<PointList>(PointList{left, right});
}

// Bytes 4i to 4i + 3 are red, green, blue and alpha; entry 255 is bytes 1020 to 1023. Widening to
// int lets a failed comparison print numbers.
QList<int> entry(const ColourTable::Bytes& table, int i)
{
    return {table[4 * i], table[4 * i + 1], table[4 * i + 2], table[4 * i + 3]};
}

} // namespace

class TestColourTable : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void componentToByte_data();
    void componentToByte();
    void endsSampleZeroAndOne();
    void everyEntrySamplesItsLocation();
    void opacityAboveOneIsClamped();
    void zeroHeightEditor();
    void modeChoosesEditor_data();
    void modeChoosesEditor();
};

void TestColourTable::componentToByte_data()
{
    QTest::addColumn<float>("component");
    QTest::addColumn<int>("byte");

    // Rows near a boundary pin the truncation: 0.999 × 255 = 254.745 gives 254, and 0.5 × 255 =
    // 127.5 gives 127.
    QTest::newRow("1.0") << 1.0f << 255;
    QTest::newRow("0.999 truncates") << 0.999f << 254;
    QTest::newRow("0.5 truncates") << 0.5f << 127;
    QTest::newRow("0") << 0.0f << 0;
    QTest::newRow("just below 1/255") << 0.0039f << 0;
    QTest::newRow("above 1 clamps") << 1.0001f << 255;
    // 2 × 255 is 510, or 0x1FE, whose low byte is 254, so the clamp has to come before the
    // narrowing.
    QTest::newRow("2 clamps, not 254 from the low bits") << 2.0f << 255;
    QTest::newRow("negative clamps") << -0.5f << 0;
    QTest::newRow("+inf") << std::numeric_limits<float>::infinity() << 255;
    // NaN fails every ordered comparison and has no defined integer value, so it needs a result of
    // its own.
    QTest::newRow("NaN") << std::numeric_limits<float>::quiet_NaN() << 0;
}

void TestColourTable::componentToByte()
{
    QFETCH(float, component);
    QFETCH(int, byte);
    QCOMPARE(int(ColourTable::toByte(component)), byte);
}

void TestColourTable::endsSampleZeroAndOne()
{
    // Red opaque at the left edge, (0, 0.9, 1) transparent at the right edge;
    // at W = 256 the two locations are exactly 0 and 1.
    FixedEditorSize size(256, 100);
    TransferFunction tf(size, false);
    tf.setPoints(twoPoints({0, 100, {1, 0, 0, 1}}, {256, 0, {0, 0.9f, 1, 1}}));
    const ColourTable::Bytes table = ColourTable::build(tf);
    QCOMPARE(entry(table, 0), (QList<int>{255, 0, 0, 255}));
    // 0.9 × 255 = 229.5 truncates to 229; alpha is 0 because the right point lies at height 0,
    // although its colour says 1.
    QCOMPARE(entry(table, 255), (QList<int>{0, 229, 255, 0}));
    // Entry 128 samples 128 / 255: green 0.9 × 128 = 115.2 (128 / 256 would give 114).
    QCOMPARE(int(table[4 * 128 + 1]), 115);
}

void TestColourTable::everyEntrySamplesItsLocation()
{
    FixedEditorSize size(360, 120);
    const TransferFunction tf(size, false);
    const ColourTable::Bytes table = ColourTable::build(tf);
    QCOMPARE(table.size(), std::size_t(1024));
    for (int i = 0; i < ColourTable::kEntries; ++i) {
        const Rgba c = tf.colorAtLocation(float(i) / 255.0f);
        const QList<int> expected = {ColourTable::toByte(c.r), ColourTable::toByte(c.g),
                                     ColourTable::toByte(c.b), ColourTable::toByte(c.a)};
        QCOMPARE(entry(table, i), expected);
    }
    // The default 3D list: transparent black at 0, opaque white at 1.
    QCOMPARE(entry(table, 0), (QList<int>{0, 0, 0, 0}));
    QCOMPARE(entry(table, 255), (QList<int>{255, 255, 255, 255}));
}

void TestColourTable::opacityAboveOneIsClamped()
{
    // The editor became half as high as its points: opacity 2 everywhere.
    FixedEditorSize size(256, 100);
    TransferFunction tf(size, false);
    tf.setPoints(twoPoints({0, 100, {1, 1, 1, 1}}, {256, 100, {1, 1, 1, 1}}));
    // The height changes after the points are set, and the function sees the change: 100 / 50 = 2.
    size.setHeight(50);
    const ColourTable::Bytes table = ColourTable::build(tf);
    for (int i = 0; i < ColourTable::kEntries; ++i)
        QCOMPARE(int(table[4 * i + 3]), 255);
}

void TestColourTable::zeroHeightEditor()
{
    // 0 / 0 and 50 / 0: NaN opacity becomes 0, infinite opacity 255.
    FixedEditorSize size(256, 0);
    TransferFunction tf(size, false);
    tf.setPoints(twoPoints({0, 0, {0, 0, 0, 1}}, {256, 0, {1, 1, 1, 1}}));
    // Byte 403 is the alpha of entry 100, well between the two points.
    QCOMPARE(int(ColourTable::build(tf)[4 * 100 + 3]), 0);
    tf.setPoints(twoPoints({0, 50, {0, 0, 0, 1}}, {256, 50, {1, 1, 1, 1}}));
    QCOMPARE(int(ColourTable::build(tf)[4 * 100 + 3]), 255);
}

void TestColourTable::modeChoosesEditor_data()
{
    QTest::addColumn<int>("modusPopUp");
    QTest::addColumn<bool>("expects2D");

    QTest::newRow("0: 2D mode") << 0 << true;
    QTest::newRow("1: 3D mode") << 1 << false;
    QTest::newRow("2: treated as 3D") << 2 << false;
    QTest::newRow("-1: treated as 3D") << -1 << false;
}

void TestColourTable::modeChoosesEditor()
{
    QFETCH(int, modusPopUp);
    QFETCH(bool, expects2D);
    FixedEditorSize size(256, 100);
    const TransferFunction tf2D(size, true);
    const TransferFunction tf3D(size, false);
    const TransferFunction& chosen = ColourTable::forMode(modusPopUp, tf2D, tf3D);
    // Comparing addresses shows that one of the two arguments itself is returned, not a copy.
    QCOMPARE(&chosen, expects2D ? &tf2D : &tf3D);
    // The two default lists differ at location 0 (opacity 0.5 against 0).
    QCOMPARE(int(ColourTable::build(chosen)[3]), expects2D ? 127 : 0);
}

QTEST_GUILESS_MAIN(TestColourTable)
#include "tst_colour_table.moc"
