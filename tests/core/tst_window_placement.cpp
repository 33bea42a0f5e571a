#include "WindowPlacement.h"

#include <QTest>
#include <optional>

using OptionalPoint = std::optional<QPoint>;
using OptionalSize = std::optional<QSize>;
Q_DECLARE_METATYPE(OptionalPoint)
Q_DECLARE_METATYPE(OptionalSize)

// Where new windows and their panels go, as rectangles on a screen, without
// a window: the screen's edges, a screen too small for either, the cascade
// and its wrap, and the places the user left them at before.
class TestWindowPlacement : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void windowGeometry_data();
    void windowGeometry();
    void cascadeWraps();
    void panelPosition_data();
    void panelPosition();
    void undrawnFramesGetADecoration();
};

void TestWindowPlacement::windowGeometry_data()
{
    QTest::addColumn<QRect>("area");
    QTest::addColumn<int>("cascade");
    QTest::addColumn<OptionalPoint>("position");
    QTest::addColumn<OptionalSize>("size");
    QTest::addColumn<QRect>("expected");
    const QRect wide(0, 0, 1600, 1200);
    // The panel is 300 wide in every row. A margin of a 40th of the width; the width leaves room
    // for the gap, the panel and the cascade, the height for the cascade.
    QTest::newRow("wide screen") << wide << 0 << OptionalPoint() << OptionalSize()
                                 << QRect(40, 40, 1100, 960);
    QTest::newRow("third window") << wide << 2 << OptionalPoint() << OptionalSize()
                                  << QRect(96, 96, 1100, 960);
    // A dock at the top left: the margin is from the area's corner.
    QTest::newRow("area not at the origin") << QRect(100, 30, 1600, 1170) << 0 << OptionalPoint()
                                            << OptionalSize() << QRect(140, 70, 1100, 936);
    // Less than half the width left beside the panel: four fifths, and the
    // panel goes over the window.
    QTest::newRow("narrow screen") << QRect(0, 0, 800, 600) << 0 << OptionalPoint()
                                   << OptionalSize() << QRect(20, 20, 640, 448);
    QTest::newRow("remembered place and size")
        << wide << 1 << OptionalPoint(QPoint(300, 150)) << OptionalSize(QSize(700, 500))
        << QRect(328, 178, 700, 500);
    QTest::newRow("remembered size larger than the screen")
        << QRect(0, 0, 800, 600) << 0 << OptionalPoint() << OptionalSize(QSize(5000, 3000))
        << QRect(20, 20, 800, 600);
    // No room for the cascade's height at all: empty, not negative.
    QTest::newRow("screen too small")
        << QRect(0, 0, 200, 100) << 0 << OptionalPoint() << OptionalSize() << QRect(5, 5, 160, 0);
}

void TestWindowPlacement::windowGeometry()
{
    QFETCH(QRect, area);
    QFETCH(int, cascade);
    QFETCH(OptionalPoint, position);
    QFETCH(OptionalSize, size);
    QFETCH(QRect, expected);
    QCOMPARE(WindowPlacement::windowGeometry(area, 300, cascade, position, size), expected);
}

void TestWindowPlacement::cascadeWraps()
{
    QCOMPARE(WindowPlacement::cascadeIndex(0), 0);
    QCOMPARE(WindowPlacement::cascadeIndex(WindowPlacement::kCascadeRoom),
             WindowPlacement::kCascadeRoom);
    QCOMPARE(WindowPlacement::cascadeIndex(WindowPlacement::kCascadeRoom + 1), 0);
    QCOMPARE(WindowPlacement::cascadeIndex(WindowPlacement::kCascadeRoom + 3), 2);
    // The last window of a full cascade still has its room.
    const QRect area(0, 0, 1600, 1200);
    const QRect last = WindowPlacement::windowGeometry(
        area, 300, WindowPlacement::cascadeIndex(WindowPlacement::kCascadeRoom), {}, {});
    QVERIFY(area.contains(last));
}

void TestWindowPlacement::panelPosition_data()
{
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QRect>("window");
    QTest::addColumn<OptionalPoint>("offset");
    QTest::addColumn<QPoint>("expected");
    const QRect wide(0, 0, 1600, 1200);
    // The panel is 300 × 700 in every row.
    QTest::newRow("beside") << wide << QRect(40, 40, 1112, 992) << OptionalPoint()
                            << QPoint(1160, 40);
    // Beside, its right edge on the screen's last column.
    QTest::newRow("just fits beside")
        << wide << QRect(0, 0, 1292, 500) << OptionalPoint() << QPoint(1300, 0);
    QTest::newRow("one pixel short: over the edge")
        << wide << QRect(0, 0, 1293, 500) << OptionalPoint() << QPoint(985, 0);
    QTest::newRow("below the screen's bottom")
        << wide << QRect(40, 800, 600, 300) << OptionalPoint() << QPoint(648, 500);
    QTest::newRow("second screen, no room beside")
        << QRect(1600, 0, 1280, 1024) << QRect(1640, 40, 1000, 800) << OptionalPoint()
        << QPoint(2332, 40);
    // Larger than the screen: its top left stays on it.
    QTest::newRow("screen too small")
        << QRect(0, 0, 200, 100) << QRect(5, 5, 172, 132) << OptionalPoint() << QPoint(0, 0);
    QTest::newRow("remembered to the left")
        << wide << QRect(410, 230, 640, 480) << OptionalPoint(QPoint(-300, 50)) << QPoint(110, 280);
    QTest::newRow("remembered left of the screen")
        << wide << QRect(100, 100, 640, 480) << OptionalPoint(QPoint(-300, 50)) << QPoint(0, 150);
    QTest::newRow("remembered right of the screen")
        << wide << QRect(400, 100, 640, 480) << OptionalPoint(QPoint(1300, -20)) << QPoint(732, 80);
}

void TestWindowPlacement::panelPosition()
{
    QFETCH(QRect, area);
    QFETCH(QRect, window);
    QFETCH(OptionalPoint, offset);
    QFETCH(QPoint, expected);
    QCOMPARE(WindowPlacement::panelPosition(area, window, QSize(300, 700), offset), expected);
}

void TestWindowPlacement::undrawnFramesGetADecoration()
{
    // Before the window manager drew it, a frame is the client area.
    const QRect undrawn(40, 40, 800, 600);
    QCOMPARE(WindowPlacement::decoratedFrame(undrawn, undrawn.size()),
             QRect(40, 40, 800 + WindowPlacement::kDecoration.width(),
                   600 + WindowPlacement::kDecoration.height()));
    const QRect drawn(40, 40, 806, 630);
    QCOMPARE(WindowPlacement::decoratedFrame(drawn, QSize(800, 600)), drawn);
}

QTEST_GUILESS_MAIN(TestWindowPlacement)
#include "tst_window_placement.moc"
