/*
 * Checks how a list of control points becomes colour and opacity, and how that list is edited. A
 * location is scaled by the editor's current width to find the segment it falls in; the colour is
 * blended from the points' colours, while the opacity comes from their heights divided by the
 * editor's height. The size object is read at each evaluation and edit, and the list is held by
 * shared pointer, so several tests change one or the other and expect the next call to see it.
 * Edits run from a table through one dispatcher that turns each result into text.
 */
#include "FixedEditorSize.h"
#include "Gradient.h"
#include "TransferFunction.h"

#include <QPointF>
#include <QTest>
#include <cmath>
#include <limits>

using PointList = TransferFunction::PointList;

// Lets one table cover the four kinds of edit; apply() picks the call for each.
enum class Edit { Insert, Move, Recolour, Erase };

// Data columns are stored and fetched by meta-type, so the types used in them are declared here.
// The macro has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Rgba)
Q_DECLARE_METATYPE(PointList)
Q_DECLARE_METATYPE(PointCoordinate)
Q_DECLARE_METATYPE(Edit)

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// The colour expected wherever no segment holds the location, for a gradient without stops, and
// for a newly inserted point.
const Rgba kWhite{1, 1, 1, 1};

// A bare braced list cannot be the operand of the << that fills a data row; this gives it a type.
PointList list(std::initializer_list<TransferFunctionPoint> points)
{
    return PointList(points);
}

// The bound is inclusive. NaN on either side makes the comparison false, so a NaN opacity needs a
// check of its own.
bool near(float actual, float expected, float tolerance)
{
    return std::fabs(actual - expected) <= tolerance;
}

// Nine significant digits tell any two different floats apart, so a mismatch never prints as two
// equal colours.
QString show(const Rgba& c)
{
    return QStringLiteral("(%1, %2, %3, %4)")
        .arg(c.r, 0, 'g', 9)
        .arg(c.g, 0, 'g', 9)
        .arg(c.b, 0, 'g', 9)
        .arg(c.a, 0, 'g', 9);
}

// A tolerance of 0 demands exact equality. QFAIL records the failure but returns from this helper
// alone, so the calling test carries on with its next statement.
void compareColour(const Rgba& actual, const Rgba& expected, float tolerance)
{
    const bool ok = tolerance == 0 ? actual == expected
                                   : near(actual.r, expected.r, tolerance) &&
                                         near(actual.g, expected.g, tolerance) &&
                                         near(actual.b, expected.b, tolerance) &&
                                         near(actual.a, expected.a, tolerance);
    if (!ok)
        QFAIL(qPrintable(QStringLiteral("got %1, expected %2 (tolerance %3)")
                             .arg(show(actual), show(expected))
                             .arg(tolerance)));
}

// The editing fixture, for an editor of 300 × 101 (an odd height, so that
// half of it is not whole): four points with distinct colours.
const Rgba kBlack{0, 0, 0, 1};
// The two inner colours are those of the default list, so the fixture matches what the function
// builds for itself at this size.
const Rgba kOlive{0.3f, 0.4f, 0.2f, 1};
const Rgba kMauve{0.7f, 0.5f, 0.6f, 1};
const Rgba kRed{1, 0, 0, 1};

PointList normalPoints()
{
    return list({{0, 0, kBlack}, {100, 50, kOlive}, {200, 50, kMauve}, {300, 101, kWhite}});
}

// Each point sits at half the height, cut to a whole number: 0.5 × 101 = 50.5 gives 50.
PointList restrictedPoints()
{
    return list({{0, 50, kBlack}, {100, 50, kOlive}, {200, 50, kMauve}, {300, 50, kWhite}});
}

// As a document may restore them: point 1 at x = 12.7, y = 40.9.
PointList restoredPoints()
{
    return list({{0, 0, kBlack},
                 {PointCoordinate::fromReal(12.7), PointCoordinate::fromReal(40.9), kOlive},
                 {300, 101, kWhite}});
}

// Takes the list by value, so the fixture it was built from stays unchanged. The index is where
// the new point ends up, and the points from there on move up by one.
PointList withInserted(PointList points, int index, TransferFunctionPoint p)
{
    points.insert(points.begin() + index, p);
    return points;
}

// Swaps the whole point, colour included, so a row for a move has to repeat the point's own colour
// to say that it was kept.
PointList withReplaced(PointList points, int index, TransferFunctionPoint p)
{
    points[std::size_t(index)] = p;
    return points;
}

PointList withErased(PointList points, int index)
{
    points.erase(points.begin() + index);
    return points;
}

// Seventeen digits reproduce a double exactly, and the trailing r marks a real. A real 12 gives
// "12r" and a whole 12 gives "12", so the two never compare as equal text.
QString describeCoordinate(const PointCoordinate& c)
{
    return c.isReal() ? QStringLiteral("%1r").arg(c.realValue(), 0, 'g', 17)
                      : QString::number(c.integerValue());
}

// "(x,y colour)" per point; reals are marked, so a point made whole shows.
QString describe(const PointList& points)
{
    QStringList parts;
    for (const TransferFunctionPoint& p : points)
        parts << QStringLiteral("(%1,%2 %3)")
                     .arg(describeCoordinate(p.x), describeCoordinate(p.y), show(p.color));
    return parts.join(QLatin1Char(' '));
}

// Text lets the edits share one result column with the insertion index. The last return is there
// for a value outside the enum; the switch handles the three named ones.
QString outcome(TransferFunction::EditResult result)
{
    switch (result) {
    case TransferFunction::EditResult::Refused:
        return QStringLiteral("refused");
    case TransferFunction::EditResult::Unchanged:
        return QStringLiteral("unchanged");
    case TransferFunction::EditResult::Changed:
        return QStringLiteral("changed");
    }
    return QStringLiteral("?");
}

// Each edit uses just some of the arguments: insertion takes the position, a move the index and
// position, recolouring the index and colour, erasure the index. Table rows fill the rest with
// placeholders.
QString apply(TransferFunction& tf, Edit edit, int index, QPointF position, const Rgba& colour)
{
    switch (edit) {
    case Edit::Insert: {
        const std::optional<int> at = tf.insertPoint(position.x(), position.y());
        return at ? QStringLiteral("inserted at %1").arg(*at) : QStringLiteral("refused");
    }
    case Edit::Move:
        return outcome(tf.movePoint(index, position.x(), position.y()));
    case Edit::Recolour:
        return outcome(tf.recolourPoint(index, colour));
    case Edit::Erase:
        return tf.erasePoint(index) ? QStringLiteral("erased") : QStringLiteral("refused");
    }
    return QStringLiteral("?");
}

} // namespace

class TestTransferFunction : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void defaultPoints_data();
    void defaultPoints();
    void defaultPointsUseDoubleThirds();
    void defaultColoursAndCapacity();
    void colorAtLocation_data();
    void colorAtLocation();
    void restrictedOpacityIsConstant();
    void readsSizeAtEveryCall();
    void pointCoordinateReadings_data();
    void pointCoordinateReadings();
    void fractionalXEvaluatedExactly();
    void sharingSemantics();
    void gradientStops();
    void gradientColorAt_data();
    void gradientColorAt();
    void edits_data();
    void edits();
    void editsGoThroughTheSharedList();
    void endPoints();
};

// Inner points lie at one and two thirds of the width and half the height, cut toward zero. For
// 256 × 100 the thirds are 85.33 and 170.67, giving 85 and 170, and the heights are 0, 50, 50 and
// 100. A restricted editor has all four at half height.
void TestTransferFunction::defaultPoints_data()
{
    QTest::addColumn<float>("width");
    QTest::addColumn<float>("height");
    QTest::addColumn<bool>("restricted");
    QTest::addColumn<QList<int>>("xs");
    QTest::addColumn<QList<int>>("ys");

    QTest::newRow("256x100") << 256.0f << 100.0f << false << QList{0, 85, 170, 256}
                             << QList{0, 50, 50, 100};
    QTest::newRow("256x100 restricted")
        << 256.0f << 100.0f << true << QList{0, 85, 170, 256} << QList{50, 50, 50, 50};
    // The last x is cut to 255 while the editor is 255.5 wide, so a strip at the right edge
    // belongs to no segment. The evaluation rows below depend on it.
    QTest::newRow("255.5 wide: last point left of the edge")
        << 255.5f << 100.0f << false << QList{0, 85, 170, 255} << QList{0, 50, 50, 100};
    QTest::newRow("300x101 restricted: odd height")
        << 300.0f << 101.0f << true << QList{0, 100, 200, 300} << QList{50, 50, 50, 50};
    QTest::newRow("300x101 normal")
        << 300.0f << 101.0f << false << QList{0, 100, 200, 300} << QList{0, 50, 50, 101};
    QTest::newRow("fractional height")
        << 99.9f << 100.9f << false << QList{0, 33, 66, 99} << QList{0, 50, 50, 100};
    QTest::newRow("zero size") << 0.0f << 0.0f << false << QList{0, 0, 0, 0} << QList{0, 0, 0, 0};
    // A third of 1e30 is far outside int, where a plain cast would be undefined, so the
    // coordinates are expected to stop at the largest 32-bit value.
    QTest::newRow("huge width saturates")
        << 1e30f << 100.0f << false << QList{0, INT32_MAX, INT32_MAX, INT32_MAX}
        << QList{0, 50, 50, 100};
}

void TestTransferFunction::defaultPoints()
{
    QFETCH(float, width);
    QFETCH(float, height);
    QFETCH(bool, restricted);
    QFETCH(QList<int>, xs);
    QFETCH(QList<int>, ys);

    FixedEditorSize size(width, height);
    const TransferFunction tf(size, restricted);
    // The reference stays good because tf lives to the end of the test and its list is not
    // replaced.
    const PointList& points = *tf.points();
    QCOMPARE(points.size(), std::size_t(4));
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(points[i].x, PointCoordinate(xs[i])); // whole numbers, not reals
        QCOMPARE(points[i].y, PointCoordinate(ys[i]));
    }
    QCOMPARE(tf.cantChangeOpacity(), restricted);
}

void TestTransferFunction::defaultPointsUseDoubleThirds()
{
    // At this width a third taken in single precision rounds up to the next
    // whole number; the double-precision third does not.
    const float width = 33554432.0f; // 2^25
    // A third of 2^25 is 11184810.67. Floats of that size are one apart, so it rounds to 11184811
    // before the cast. Two thirds is 22369621.33, where floats are two apart, so it becomes
    // 22369622.
    QCOMPARE(std::int32_t(width / 3.0f), 11184811);
    QCOMPARE(std::int32_t((width + width) / 3.0f), 22369622);

    const PointList points = TransferFunction::defaultPoints(width, 100, false);
    // In double precision the fraction survives until the cast, which then drops it, so both inner
    // points come out one lower than above.
    QCOMPARE(points[1].intX(), 11184810);
    QCOMPARE(points[2].intX(), 22369621);
    QCOMPARE(points[3].intX(), 33554432);
}

void TestTransferFunction::defaultColoursAndCapacity()
{
    const PointList points = TransferFunction::defaultPoints(256, 100, false);
    QCOMPARE(points[0].color, (Rgba{0, 0, 0, 1}));
    QCOMPARE(points[1].color, (Rgba{0.3f, 0.4f, 0.2f, 1}));
    QCOMPARE(points[2].color, (Rgba{0.7f, 0.5f, 0.6f, 1}));
    QCOMPARE(points[3].color, (Rgba{1, 1, 1, 1}));
    // The list comes with room for ten points. The spare capacity has to survive the return, which
    // a move or elision ensures and a plain copy would not promise.
    QVERIFY(points.capacity() >= 10);
}

void TestTransferFunction::colorAtLocation_data()
{
    QTest::addColumn<float>("width");
    QTest::addColumn<float>("height");
    QTest::addColumn<PointList>("points"); // empty: the default list of a normal editor
    QTest::addColumn<float>("t");
    QTest::addColumn<Rgba>("expected");
    QTest::addColumn<float>("tolerance"); // 0: exactly

    const PointList defaults;
    // Opacity comes from the height and not from the colour's own alpha: the first point is opaque
    // black, but its height is 0, so the result is fully transparent.
    QTest::newRow("t=0: transparent black")
        << 256.0f << 100.0f << defaults << 0.0f << Rgba{0, 0, 0, 0} << 0.0f;
    // Location 0.25 is x = 64, which is 64 / 85 = 0.7529 of the way to the second point. Red is
    // 0.3 × 0.7529 = 0.2259, and the opacity is 50 × 0.7529 / 100 = 0.3765.
    QTest::newRow("t=0.25 in segment 0") << 256.0f << 100.0f << defaults << 0.25f
                                         << Rgba{0.2259f, 0.3012f, 0.1506f, 0.3765f} << 1e-4f;
    // Here x = 128, and (128 − 85) / 85 = 0.5059. Red goes from 0.3 to 0.7 and gives 0.5024; both
    // ends have height 50, so the opacity is 0.5 throughout the segment.
    QTest::newRow("t=0.5 in segment 1")
        << 256.0f << 100.0f << defaults << 0.5f << Rgba{0.5024f, 0.4506f, 0.4024f, 0.5f} << 1e-4f;
    QTest::newRow("t at an inner point: the segment ending there")
        << 256.0f << 100.0f << defaults << 85.0f / 256.0f << Rgba{0.3f, 0.4f, 0.2f, 0.5f} << 1e-6f;
    QTest::newRow("t=1: opaque white") << 256.0f << 100.0f << defaults << 1.0f << kWhite << 1e-6f;
    QTest::newRow("t=-0.001 left of every point")
        << 256.0f << 100.0f << defaults << -0.001f << kWhite << 0.0f;
    QTest::newRow("t=1.001 right of every point")
        << 256.0f << 100.0f << defaults << 1.001f << kWhite << 0.0f;
    // NaN compares false with any bound, so it lies in no segment, and white is expected as for a
    // location outside the points.
    QTest::newRow("t=NaN") << 256.0f << 100.0f << defaults << kNaN << kWhite << 0.0f;
    // x = 255.5 is beyond the last point at 255, so the answer is the white used outside the list
    // and not a blend.
    QTest::newRow("W=255.5, t=1: beyond the last point")
        << 255.5f << 100.0f << defaults << 1.0f << kWhite << 0.0f;
    QTest::newRow("W=255.5, t=0.5")
        << 255.5f << 100.0f << defaults << 0.5f << Rgba{0.5012f, 0.4503f, 0.4012f, 0.5f} << 1e-4f;
    // One point makes no segment, so its own red never appears, even at exactly its x.
    QTest::newRow("one point") << 100.0f << 100.0f << list({{50, 50, {1, 0, 0, 1}}}) << 0.5f
                               << kWhite << 0.0f;
    // A height of 200 in an editor 100 high gives opacity 2, and the caller gets it as it is.
    QTest::newRow("opacity above the top is not clamped")
        << 100.0f << 100.0f << list({{0, 200, {1, 0, 0, 1}}, {100, 200, {1, 0, 0, 1}}}) << 0.5f
        << Rgba{1, 0, 0, 2} << 1e-6f;
    // Two points at one x: 0 / 0 is replaced by the right point's height and colour.
    QTest::newRow("zero-width segment at t=0")
        << 100.0f << 100.0f
        << list({{0, 0, {0, 0, 0, 1}}, {0, 80, {1, 0, 0, 1}}, {100, 100, {1, 1, 1, 1}}}) << 0.0f
        << Rgba{1, 0, 0, 0.8f} << 0.0f;
    // Past the doubled x the segment starts from the second of the two points: halfway between
    // heights 80 and 100 is 90, so 0.9, and red and white blend to (1, 0.5, 0.5).
    QTest::newRow("after a zero-width segment")
        << 100.0f << 100.0f
        << list({{0, 0, {0, 0, 0, 1}}, {0, 80, {1, 0, 0, 1}}, {100, 100, {1, 1, 1, 1}}}) << 0.5f
        << Rgba{1, 0.5f, 0.5f, 0.9f} << 1e-6f;
    // x = 50 lies in the segment from 0 to 80 at 50 / 80 = 0.625. The backward segment from 80 to
    // 20 also spans it, at its middle, so this value shows that the list is searched in order and
    // not sorted first.
    QTest::newRow("unordered list: first segment holding t")
        << 100.0f << 100.0f
        << list({{0, 0, {0, 0, 0, 1}}, {80, 100, {1, 1, 1, 1}}, {20, 0, {0, 0, 0, 1}}}) << 0.5f
        << Rgba{0.625f, 0.625f, 0.625f, 0.625f} << 1e-6f;
    // Zero height divides 0 by 0. The negative tolerance is a flag telling the test to expect a
    // NaN opacity and compare just the colour.
    QTest::newRow("zero height: NaN opacity, no crash")
        << 100.0f << 0.0f << list({{0, 0, {0, 0, 0, 1}}, {100, 0, {1, 1, 1, 1}}}) << 0.5f
        << Rgba{0.5f, 0.5f, 0.5f, kNaN} << -1.0f;
}

void TestTransferFunction::colorAtLocation()
{
    QFETCH(float, width);
    QFETCH(float, height);
    QFETCH(PointList, points);
    QFETCH(float, t);
    QFETCH(Rgba, expected);
    QFETCH(float, tolerance);

    FixedEditorSize size(width, height);
    TransferFunction tf(size, false);
    if (!points.empty())
        tf.setPoints(std::make_shared<PointList>(points));
    const Rgba c = tf.colorAtLocation(t);
    // Both alphas are set to 0 for the comparison, since NaN would fail any tolerance.
    if (tolerance < 0) { // the opacity is NaN, the colour still comes from the gradient
        QVERIFY(std::isnan(c.a));
        compareColour({c.r, c.g, c.b, 0}, {expected.r, expected.g, expected.b, 0}, 1e-6f);
        return;
    }
    compareColour(c, expected, tolerance);
}

// The height was cut to 50 but is divided by the full 101, so the constant is 50 / 101, about
// 0.495, and not one half. The 256 steps include both ends exactly.
void TestTransferFunction::restrictedOpacityIsConstant()
{
    FixedEditorSize size(300, 101);
    const TransferFunction tf(size, true);
    for (int i = 0; i <= 255; ++i) {
        const float t = float(i) / 255.0f;
        QVERIFY2(near(tf.colorAtLocation(t).a, 50.0f / 101.0f, 1e-6f),
                 qPrintable(QString::number(t)));
    }
}

void TestTransferFunction::readsSizeAtEveryCall()
{
    FixedEditorSize size(256, 100);
    const TransferFunction tf(size, false);
    // 192 / 256 lies in the last segment, from height 50 at 170 to 100 at 256.
    QVERIFY(near(tf.colorAtLocation(0.75f).a, (50.0f * 64 / 86 + 100.0f * 22 / 86) / 100, 1e-5f));

    // Wider than the list was made for: right of the last point is white.
    size.setWidth(512);
    // 0.75 × 512 = 384, well past the last point, which stays at 256.
    QCOMPARE(tf.colorAtLocation(0.75f), kWhite);
    QCOMPARE(tf.points()->back().intX(), 256); // the list is never rescaled

    // Narrower: the last point lies beyond location 1, and t = 1 falls in segment 1.
    size.setWidth(128);
    // Location 1 is now x = 128, between the points at 85 and 170, both at height 50 of 100.
    QVERIFY(near(tf.colorAtLocation(1.0f).a, 0.5f, 1e-6f));

    // The height is read again too.
    size.setSize(256, 50);
    // The middle points still have height 50, and with the editor now 50 high that is full
    // opacity.
    QVERIFY(near(tf.colorAtLocation(0.5f).a, 1.0f, 1e-6f));
}

// A coordinate has two readings. The integer one cuts toward zero and stops at the 32-bit limits;
// the float one keeps the fraction and the full magnitude.
void TestTransferFunction::pointCoordinateReadings_data()
{
    QTest::addColumn<PointCoordinate>("coordinate");
    QTest::addColumn<int>("asInt");
    QTest::addColumn<float>("asFloat");

    const double inf = std::numeric_limits<double>::infinity();
    QTest::newRow("whole") << PointCoordinate(85) << 85 << 85.0f;
    QTest::newRow("real 12.7") << PointCoordinate::fromReal(12.7) << 12 << 12.7f;
    QTest::newRow("real -12.7 toward zero") << PointCoordinate::fromReal(-12.7) << -12 << -12.7f;
    QTest::newRow("real 1e20 saturates") << PointCoordinate::fromReal(1e20) << INT32_MAX << 1e20f;
    QTest::newRow("real -1e20 saturates")
        << PointCoordinate::fromReal(-1e20) << INT32_MIN << -1e20f;
    QTest::newRow("real +inf") << PointCoordinate::fromReal(inf) << INT32_MAX << float(inf);
    // The stored integer is wider than 32 bits: the float reading still gives 5e9 while the
    // integer reading stops at the limit.
    QTest::newRow("integer beyond 32 bits")
        << PointCoordinate::fromInteger(5000000000LL) << INT32_MAX << 5e9f;
    QTest::newRow("integer below 32 bits")
        << PointCoordinate::fromInteger(-5000000000LL) << INT32_MIN << -5e9f;
}

void TestTransferFunction::pointCoordinateReadings()
{
    QFETCH(PointCoordinate, coordinate);
    QFETCH(int, asInt);
    QFETCH(float, asFloat);
    // The same coordinate serves as x and y, so the accessors of both axes are checked against one
    // expectation.
    const TransferFunctionPoint p{coordinate, coordinate, {}};
    QCOMPARE(p.intX(), asInt);
    QCOMPARE(p.intY(), asInt);
    QCOMPARE(p.floatX(), asFloat);
    QCOMPARE(p.floatY(), asFloat);
}

void TestTransferFunction::fractionalXEvaluatedExactly()
{
    // A point restored at x = 12.7 is drawn at 12 but evaluated at 12.7.
    FixedEditorSize size(100, 100);
    TransferFunction tf(size, false);
    tf.setPoints(
        std::make_shared<PointList>(list({{0, 0, {0, 0, 0, 1}},
                                          {PointCoordinate::fromReal(12.7), 100, {1, 1, 1, 1}},
                                          {100, 0, {0, 0, 0, 1}}})));
    QCOMPARE(tf.points()->at(1).intX(), 12);
    QVERIFY(near(tf.colorAtLocation(0.127f).a, 1.0f, 1e-6f));
    // x = 12 is still short of the peak at 12.7, so the opacity is 12 / 12.7, about 0.945.
    // Evaluating with the drawn x of 12 would give 1.
    QVERIFY(near(tf.colorAtLocation(0.12f).a, 0.12f / 0.127f, 1e-5f));
    QVERIFY(near(tf.getGradient().stops()[1].location, 0.127f, 1e-7f));
}

void TestTransferFunction::sharingSemantics()
{
    FixedEditorSize size(100, 100);
    TransferFunction tf(size, false);

    // points() is the list itself: editing it edits the function.
    tf.points()->at(1).y = 100;
    QCOMPARE(tf.points()->at(1).intY(), 100);

    // setPoints shares the given list without copying.
    auto shared =
        std::make_shared<PointList>(list({{0, 0, {0, 0, 0, 1}}, {100, 100, {1, 1, 1, 1}}}));
    tf.setPoints(shared);
    // Compares the pointers and not the contents: the function must hold the very list it was
    // given.
    QCOMPARE(tf.points(), shared);
    QVERIFY(near(tf.colorAtLocation(0.5f).a, 0.5f, 1e-6f));
    // The caller's pointer still reaches the list. Halfway between heights 0 and 50 is 25, so the
    // opacity drops from 0.5 to 0.25 without another setPoints().
    shared->at(1).y = 50;
    QVERIFY(near(tf.colorAtLocation(0.5f).a, 0.25f, 1e-6f));

    // Two functions handed one list see each other's edits.
    TransferFunction other(size, true);
    other.setPoints(tf.points());
    // Erasing through one function leaves a single point for both, and one point has no segment,
    // so the first function now gives white.
    other.points()->erase(other.points()->begin());
    QCOMPARE(tf.points()->size(), std::size_t(1));
    QCOMPARE(tf.colorAtLocation(0.5f), kWhite);

    // An empty list gives white everywhere, and a null list is taken as an empty one.
    tf.setPoints(std::make_shared<PointList>());
    QCOMPARE(tf.colorAtLocation(0.0f), kWhite);
    QCOMPARE(tf.colorAtLocation(1.0f), kWhite);
    tf.setPoints(nullptr);
    // A null argument is replaced by a real empty list, so points() can still be dereferenced
    // afterwards.
    QVERIFY(tf.points());
    QVERIFY(tf.points()->empty());
    QCOMPARE(tf.colorAtLocation(0.5f), kWhite);
    QVERIFY(tf.getGradient().stops().empty());
}

void TestTransferFunction::gradientStops()
{
    FixedEditorSize size(256, 100);
    const TransferFunction tf(size, false);
    const Gradient g = tf.getGradient();
    QCOMPARE(g.stops().size(), std::size_t(4));
    // A stop's location is the point's x divided by the editor's width.
    const float locations[] = {0.0f, 85.0f / 256.0f, 170.0f / 256.0f, 1.0f};
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(g.stops()[i].location, locations[i]);
        // The stops carry the points' colours with their own alpha. The heights do not enter the
        // gradient, so the first stop is opaque although the function is transparent there.
        QCOMPARE(g.stops()[i].color, tf.points()->at(i).color);
    }
}

void TestTransferFunction::gradientColorAt_data()
{
    QTest::addColumn<float>("location");
    QTest::addColumn<Rgba>("expected");

    QTest::newRow("first stop") << 0.0f << Rgba{0, 0, 0, 1};
    QTest::newRow("between: linear per component") << 0.25f << Rgba{0.5f, 0.25f, 0.1f, 1};
    QTest::newRow("at the inner stop") << 0.5f << Rgba{1, 0.5f, 0.2f, 1};
    // Halfway from (1, 0.5, 0.2, 1) to (0, 1, 1, 0); alpha is blended like the other components.
    QTest::newRow("second segment") << 0.75f << Rgba{0.5f, 0.75f, 0.6f, 0.5f};
    QTest::newRow("last stop") << 1.0f << Rgba{0, 1, 1, 0};
    // Outside its stops the gradient holds the nearest end colour, unlike colorAtLocation(), which
    // gives white outside the points.
    QTest::newRow("left of the stops: first colour") << -3.0f << Rgba{0, 0, 0, 1};
    QTest::newRow("right of the stops: last colour") << 7.0f << Rgba{0, 1, 1, 0};
}

void TestTransferFunction::gradientColorAt()
{
    QFETCH(float, location);
    QFETCH(Rgba, expected);
    const Gradient g(std::vector<Gradient::Stop>{
        {0.0f, {0, 0, 0, 1}}, {0.5f, {1, 0.5f, 0.2f, 1}}, {1.0f, {0, 1, 1, 0}}});
    compareColour(g.colorAt(location), expected, 1e-6f);
    // With no stops the result is white at each location tried, and with a single stop it is that
    // stop's colour on both sides of it.
    QCOMPARE(Gradient().colorAt(location), kWhite);
    QCOMPARE(Gradient(std::vector<Gradient::Stop>{{0.3f, {0.1f, 0.2f, 0.3f, 1}}}).colorAt(location),
             (Rgba{0.1f, 0.2f, 0.3f, 1}));
}

void TestTransferFunction::edits_data()
{
    QTest::addColumn<bool>("restricted");
    QTest::addColumn<PointList>("before");
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<int>("index");        // of the point moved, recoloured or erased
    QTest::addColumn<QPointF>("position"); // of an insertion or a move
    QTest::addColumn<Rgba>("colour");      // of a recolouring
    QTest::addColumn<QString>("result");
    QTest::addColumn<PointList>("after");

    const PointList normal = normalPoints();
    const PointList restricted = restrictedPoints();
    const PointList restored = restoredPoints();
    // Placeholders for the columns an edit does not use.
    const QPointF none;
    const Rgba noColour;

    // Insertion: a white point, truncated toward zero, between neighbours
    // whose integer x lie strictly either side.
    QTest::newRow("insert between the first two")
        << false << normal << Edit::Insert << 0 << QPointF(50.9, 80.6) << noColour
        << "inserted at 1" << withInserted(normal, 1, {50, 80, kWhite});
    // 299.5 is cut to 299, which is still strictly left of the last point at 300.
    QTest::newRow("insert between the last two")
        << false << normal << Edit::Insert << 0 << QPointF(299.5, 3) << noColour << "inserted at 3"
        << withInserted(normal, 3, {299, 3, kWhite});
    // Insertion cuts −2.7 to −2 and keeps it, whereas a move would clamp the height to the editor.
    QTest::newRow("insert truncates toward zero, y unclamped")
        << false << normal << Edit::Insert << 0 << QPointF(150.99, -2.7) << noColour
        << "inserted at 2" << withInserted(normal, 2, {150, -2, kWhite});
    // x = 100 is strictly between no two neighbours, so the list must stay as it was.
    QTest::newRow("insert on a neighbour's exact x is refused")
        << false << normal << Edit::Insert << 0 << QPointF(100, 80) << noColour << "refused"
        << normal;
    QTest::newRow("insert left of the first point is refused")
        << false << normal << Edit::Insert << 0 << QPointF(-0.5, 80) << noColour << "refused"
        << normal;
    QTest::newRow("insert right of the last point is refused")
        << false << normal << Edit::Insert << 0 << QPointF(300.5, 80) << noColour << "refused"
        << normal;
    // 12.5 lies left of 12.7, but right of its integer reading 12.
    QTest::newRow("insert against a restored neighbour's integer x")
        << false << restored << Edit::Insert << 0 << QPointF(12.5, 20) << noColour
        << "inserted at 2" << withInserted(restored, 2, {12, 20, kWhite});
    QTest::newRow("restricted insert takes trunc(0.5 x H)")
        << true << restricted << Edit::Insert << 0 << QPointF(50, 90) << noColour << "inserted at 1"
        << withInserted(restricted, 1, {50, 50, kWhite});

    // Moves: an inner point stays strictly between its neighbours, the ends
    // keep their x, y is clamped to [0, H].
    QTest::newRow("drag an inner point")
        << false << normal << Edit::Move << 1 << QPointF(150.7, 60.2) << noColour << "changed"
        << withReplaced(normal, 1, {150, 60, kOlive});
    // An x at or past a neighbour is dropped and not clamped to the nearest free pixel: the point
    // stays at 100 and does not go to 199. The height still follows the drag.
    QTest::newRow("drag an inner point past its right neighbour stops")
        << false << normal << Edit::Move << 1 << QPointF(250, 70) << noColour << "changed"
        << withReplaced(normal, 1, {100, 70, kOlive});
    QTest::newRow("drag onto the right neighbour's exact x stops")
        << false << normal << Edit::Move << 1 << QPointF(200, 75) << noColour << "changed"
        << withReplaced(normal, 1, {100, 75, kOlive});
    QTest::newRow("drag an inner point past its left neighbour stops")
        << false << normal << Edit::Move << 2 << QPointF(-10, 30) << noColour << "changed"
        << withReplaced(normal, 2, {200, 30, kMauve});
    // 199.9 is still left of 200, so it is accepted and then cut to 199.
    QTest::newRow("drag just inside the right neighbour")
        << false << normal << Edit::Move << 1 << QPointF(199.9, 40) << noColour << "changed"
        << withReplaced(normal, 1, {199, 40, kOlive});
    QTest::newRow("drag the first point changes only y")
        << false << normal << Edit::Move << 0 << QPointF(40, 30) << noColour << "changed"
        << withReplaced(normal, 0, {0, 30, kBlack});
    QTest::newRow("drag the last point changes only y")
        << false << normal << Edit::Move << 3 << QPointF(250, 70.5) << noColour << "changed"
        << withReplaced(normal, 3, {300, 70, kWhite});
    QTest::newRow("y clamps below 0")
        << false << normal << Edit::Move << 1 << QPointF(120, -0.5) << noColour << "changed"
        << withReplaced(normal, 1, {120, 0, kOlive});
    QTest::newRow("y clamps above H")
        << false << normal << Edit::Move << 1 << QPointF(120, 130) << noColour << "changed"
        << withReplaced(normal, 1, {120, 101, kOlive});
    // Both values are cut before the comparison: 100.9 and 50.9 give the 100 and 50 the point
    // already has.
    QTest::newRow("drag within the point's own pixel is unchanged")
        << false << normal << Edit::Move << 1 << QPointF(100.9, 50.9) << noColour << "unchanged"
        << normal;
    // A move stores whole numbers, so the real coordinates 12.7 and 40.9 are replaced by 10 and
    // 30.
    QTest::newRow("drag makes a restored point whole")
        << false << restored << Edit::Move << 1 << QPointF(10.5, 30.5) << noColour << "changed"
        << withReplaced(restored, 1, {10, 30, kOlive});
    QTest::newRow("restricted never changes y")
        << true << restricted << Edit::Move << 1 << QPointF(150, 90) << noColour << "changed"
        << withReplaced(restricted, 1, {150, 50, kOlive});
    // An end point keeps its x and a restricted editor keeps each y, so nothing is left to change.
    // The index is valid, hence unchanged and not refused.
    QTest::newRow("restricted end point cannot move")
        << true << restricted << Edit::Move << 3 << QPointF(250, 10) << noColour << "unchanged"
        << restricted;
    // With four points, index 4 is the first one past the end.
    QTest::newRow("drag a stale index is refused")
        << false << normal << Edit::Move << 4 << QPointF(150, 60) << noColour << "refused"
        << normal;
    QTest::newRow("drag without a point is refused")
        << false << normal << Edit::Move << -1 << QPointF(150, 60) << noColour << "refused"
        << normal;

    QTest::newRow("recolour an inner point")
        << false << normal << Edit::Recolour << 2 << none << kRed << "changed"
        << withReplaced(normal, 2, {200, 50, kRed});
    QTest::newRow("recolour an end point") << false << normal << Edit::Recolour << 0 << none << kRed
                                           << "changed" << withReplaced(normal, 0, {0, 0, kRed});
    // Setting an equal colour reports no change, which lets a caller tell a real edit from an
    // empty one.
    QTest::newRow("recolour with the point's own colour")
        << false << normal << Edit::Recolour << 1 << none << kOlive << "unchanged" << normal;
    QTest::newRow("recolour a stale index is refused")
        << false << normal << Edit::Recolour << 4 << none << kRed << "refused" << normal;

    QTest::newRow("erase an inner point") << false << normal << Edit::Erase << 1 << none << noColour
                                          << "erased" << withErased(normal, 1);
    // The end points' menu has no erasure; the function itself does not
    // refuse, as the editor's slot never did.
    QTest::newRow("erase an end point when asked") << false << normal << Edit::Erase << 3 << none
                                                   << noColour << "erased" << withErased(normal, 3);
    QTest::newRow("erase a stale index is refused")
        << false << normal << Edit::Erase << 4 << none << noColour << "refused" << normal;
    QTest::newRow("erase a negative index is refused")
        << false << normal << Edit::Erase << -1 << none << noColour << "refused" << normal;
}

void TestTransferFunction::edits()
{
    QFETCH(bool, restricted);
    QFETCH(PointList, before);
    QFETCH(Edit, edit);
    QFETCH(int, index);
    QFETCH(QPointF, position);
    QFETCH(Rgba, colour);
    QFETCH(QString, result);
    QFETCH(PointList, after);

    FixedEditorSize size(300, 101);
    TransferFunction tf(size, restricted);
    // The function gets its own copy of the list, so the edit does not reach the row's data.
    tf.setPoints(std::make_shared<PointList>(before));
    QCOMPARE(apply(tf, edit, index, position, colour), result);
    // Comparing descriptions shows both lists in a failure and tells whole from real coordinates.
    // It also runs after a refusal, which must leave the list untouched.
    QCOMPARE(describe(*tf.points()), describe(after));
}

// The document is const and still changes, since the points belong to the shared list and not to
// either function.
void TestTransferFunction::editsGoThroughTheSharedList()
{
    // A document and its editor share one list: an edit made through one
    // function is seen by the other, and the size is read at the edit.
    FixedEditorSize size(300, 100);
    TransferFunction editor(size, false);
    const TransferFunction document(size, false);
    editor.setPoints(document.points());

    size.setHeight(40);
    // The height asked for, 90, would fit the 100 the editor was created with; it ends at 40
    // because the new height is read during the move.
    QCOMPARE(outcome(editor.movePoint(1, 150, 90)), QStringLiteral("changed"));
    QCOMPARE(document.points()->at(1).intY(), 40);
    // Point 1 is at x = 150 by now, so x = 50 falls between it and the first point and takes index
    // 1.
    QCOMPARE(editor.insertPoint(50, 10), std::optional<int>(1));
    QCOMPARE(document.points()->size(), std::size_t(5));
}

void TestTransferFunction::endPoints()
{
    FixedEditorSize size(300, 100);
    TransferFunction tf(size, false);
    // Indices on either side of the list, 4 and −1, are answered with false, so a caller may ask
    // without checking the range first.
    QCOMPARE(tf.isEndPoint(0), true);
    QCOMPARE(tf.isEndPoint(1), false);
    QCOMPARE(tf.isEndPoint(3), true);
    QCOMPARE(tf.isEndPoint(4), false);
    QCOMPARE(tf.isEndPoint(-1), false);

    // A lone point is both ends: it keeps its x.
    tf.setPoints(std::make_shared<PointList>(list({{150, 50, kWhite}})));
    QVERIFY(tf.isEndPoint(0));
    // The x of 170 is ignored although no neighbour limits it, and the height goes from 50 to 60,
    // so the edit counts as a change.
    QCOMPARE(outcome(tf.movePoint(0, 170, 60)), QStringLiteral("changed"));
    QCOMPARE(tf.points()->at(0), (TransferFunctionPoint{150, 60, kWhite}));
}

QTEST_GUILESS_MAIN(TestTransferFunction)
#include "tst_transfer_function.moc"
