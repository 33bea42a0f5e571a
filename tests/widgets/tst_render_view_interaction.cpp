/*
 * Sends mouse and wheel events to a document's render view and checks what they change: the
 * settings, the sliders that mirror them, the status bar and the edited flag. The 3D tests use a
 * new document as it comes; the 2D tests first load a small volume through
 * showNumberedVolumeIn2D(), whose voxel values spell out their own coordinates. To aim at a voxel,
 * pointAt() turns texture coordinates into a view position through the same slice quad the view
 * draws, and textureAt() goes the other way. Both compute the quad from the current settings, so
 * mode, direction and zoom must be set before they are called.
 */
#include "CocoaOpenGLView.h"
#include "DialogAnswerer.h"
#include "DocumentController.h"
#include "DocumentPrompts.h"
#include "DocumentState.h"
#include "DocumentWindowTestSupport.h"
#include "FloatSlider.h"
#include "GLDriverResidency.h"
#include "MouseEvents.h"
#include "RenderMethods.h"
#include "SettingsSet.h"
#include "SliceQuad.h"
#include "VoxelDocument.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <numbers>

namespace {

// 5 × 4 × 3 voxels holding x + 10·y + 100·z, except a bright one at (3, 1, 2).
QByteArray numberedVolumeFile()
{
    std::vector<std::uint16_t> voxels(5 * 4 * 3);
    for (int z = 0; z < 3; ++z)
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 5; ++x) {
                // By the formula this voxel would hold 213. At 4000 it sets the maximum of its
                // column clearly apart from the mean and from the neighbouring values.
                const bool bright = x == 3 && y == 1 && z == 2;
                // x runs fastest, then y, then z: the bright voxel (3, 1, 2) has index 3 + 5·(1 +
                // 4·2) = 48.
                voxels[std::size_t(x + 5 * (y + 4 * z))] =
                    std::uint16_t(bright ? 4000 : x + 10 * y + 100 * z);
            }
    return volumeBlock(5, 4, 3, voxels);
}

// The cast gives null when the control is of another type, and callers use the result directly, so
// the name must be that of a FloatSlider.
FloatSlider* slider(VoxelDocument* d, const char* name)
{
    return qobject_cast<FloatSlider*>(d->control(QLatin1String(name)));
}

QComboBox* popUp(VoxelDocument* d, const char* name)
{
    return qobject_cast<QComboBox*>(d->control(QLatin1String(name)));
}

using mousetest::dragAcross;
using mousetest::sendMouse;
using mousetest::turnWheel;

// The slice pass's quad for the document's current settings, as the view
// draws it.
SliceQuad quadOf(VoxelDocument* d)
{
    CocoaOpenGLView* view = d->oglview();
    // The quad is computed in device pixels, while Qt's sizes and mouse positions are logical; on
    // a screen with ratio 2 a 400 × 300 view is 800 × 600 here.
    const QSize drawable = view->size() * view->devicePixelRatio();
    return SliceQuad::compute(SliceQuad::inputFor(d->settings(), std::uint32_t(drawable.width()),
                                                  std::uint32_t(drawable.height()),
                                                  view->viewState().statistics()));
}

// Texture coordinates under a logical point, interpolated between the quad's
// corners as the rasteriser does; GL's rows count from the bottom.
QPointF textureAt(VoxelDocument* d, QPointF logical)
{
    const SliceQuad q = quadOf(d);
    const double ratio = d->oglview()->devicePixelRatio();
    const double x = logical.x() * ratio;
    // Flips the row: in a view 300 high at ratio 2, logical y 100 becomes 600 − 200 = 400 from the
    // bottom.
    const double y = d->oglview()->height() * ratio - logical.y() * ratio;
    // Vertices 0 and 2 are opposite corners, so they differ in both x and y and the divisions
    // below are defined. Points outside the quad are extrapolated, to coordinates below 0 or above
    // 1.
    const auto& a = q.vertices[0];
    const auto& b = q.vertices[2];
    return {a.s + (x - a.x) / (b.x - a.x) * (b.s - a.s),
            a.t + (y - a.y) / (b.y - a.y) * (b.t - a.t)};
}

// The logical point the quad puts texture coordinates `st` at.
QPoint pointAt(VoxelDocument* d, QPointF st)
{
    // The inverse of textureAt(), through the same two corners.
    const SliceQuad q = quadOf(d);
    const double ratio = d->oglview()->devicePixelRatio();
    const auto& a = q.vertices[0];
    const auto& b = q.vertices[2];
    const double x = a.x + (st.x() - a.s) / (b.s - a.s) * (b.x - a.x);
    const double y = a.y + (st.y() - a.t) / (b.t - a.t) * (b.y - a.y);
    // Rounds to a whole pixel, so the result can be up to half a pixel off. Aiming well inside a
    // voxel keeps that harmless.
    return QPointF(x / ratio, d->oglview()->height() - y / ratio).toPoint();
}

// The pointer moving without a button. Qt drops such a move unless the
// widget tracks the mouse, so this also shows that the view does. (Sent to
// the view rather than by moving the shared X pointer, which other tests on
// the display move as well.)
void hover(QWidget* view, QPoint at)
{
    sendMouse(view, QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
}

QString statusText(VoxelDocument* d)
{
    // Empty when no message is showing, which the tests use to tell that the readout was cleared.
    return static_cast<QMainWindow*>(d->window())->statusBar()->currentMessage();
}

} // namespace

// Each test works on a new document of a new controller, so the default settings are the starting
// point of every expected value.
class TestRenderViewInteraction : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void leftDragTurnsTheVolume_data();
    void leftDragTurnsTheVolume();
    void shiftOrMiddleDragShifts_data();
    void shiftOrMiddleDragShifts();
    void wheelZoomsWithinRange_data();
    void wheelZoomsWithinRange();
    void readoutNamesTheVoxelUnderThePointer_data();
    void readoutNamesTheVoxelUnderThePointer();
    void readoutClearsOutsideTheVolume();
    void dragIn2DKeepsThePointUnderThePointer();
    void windowDragIn2D_data();
    void windowDragIn2D();
    void doubleClickResetsTheWindow();
    void windowButtonsDoNothingIn3D();

private:
    VoxelDocument* newDocument();
    void showNumberedVolumeIn2D(VoxelDocument* d);

    windowtest::SilentPrompts prompts_;
    std::unique_ptr<DocumentController> controller_;
    // Lives as long as the test object, unlike the controller; numbered.dat in it is written anew
    // each time it is needed.
    QTemporaryDir dir_;
};

void TestRenderViewInteraction::init()
{
    DocumentPrompts::install(&prompts_);
    controller_ =
        std::make_unique<DocumentController>([] { return std::make_unique<VoxelDocument>(); });
}

void TestRenderViewInteraction::cleanup()
{
    // The documents go while the prompts are still installed.
    controller_.reset();
    DocumentPrompts::install(nullptr);
}

VoxelDocument* TestRenderViewInteraction::newDocument()
{
    return windowtest::showNewDocument(*controller_);
}

void TestRenderViewInteraction::showNumberedVolumeIn2D(VoxelDocument* d)
{
    const QString path = dir_.filePath(QStringLiteral("numbered.dat"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(numberedVolumeFile());
    // Closed before the document reads it, so that all buffered bytes are in the file.
    file.close();
    // Has to exist before the entry is chosen: that entry asks for a file, and the answerer
    // supplies this path while the call on the next line is still running.
    windowtest::DialogAnswerer answerer(path);
    popUp(d, "datasetPopUp")->setCurrentIndex(2);
    QCOMPARE(answerer.seen().size(), 1);
    QVERIFY(d->oglview()->shownVolume());
    // Five columns show that the numbered volume has replaced the one the document started with.
    QCOMPARE(d->oglview()->shownVolume()->x(), 5);
    // Entry 0 is 2D; a new document starts with entry 1, 3D.
    popUp(d, "modusPopUp")->setCurrentIndex(0);
    // The whole image inside the view: 48 to 60 pixels per voxel.
    slider(d, "zoom2DSlider")->setFloatValue(1);
}

void TestRenderViewInteraction::leftDragTurnsTheVolume_data()
{
    QTest::addColumn<QPointF>("from");
    QTest::addColumn<QPointF>("to");
    QTest::addColumn<float>("longitude");
    QTest::addColumn<float>("latitude");
    // Half a degree per pixel; the side facing the viewer follows the pointer.
    QTest::newRow("right and up") << QPointF(200, 150) << QPointF(240, 130) << 20.f << -10.f;
    // 50 pixels left give −25°, 60 pixels down give +30°.
    QTest::newRow("left and down") << QPointF(300, 100) << QPointF(250, 160) << -25.f << 30.f;
    // 400 pixels make 200°, which wraps round to 200 − 360 = −160.
    QTest::newRow("round past the end") << QPointF(40, 150) << QPointF(440, 150) << -160.f << 0.f;
}

void TestRenderViewInteraction::leftDragTurnsTheVolume()
{
    QFETCH(QPointF, from);
    QFETCH(QPointF, to);
    QFETCH(float, longitude);
    QFETCH(float, latitude);
    VoxelDocument* d = newDocument();
    QCOMPARE(d->settings().modusPopUp, 1);
    // Makes sure that the edited flag checked at the end comes from the drag.
    QVERIFY(!d->isEdited());

    dragAcross(d->oglview(), from, to, Qt::LeftButton);
    // A closed hand while the button is held, the arrow again after.
    sendMouse(d->oglview(), QEvent::MouseButtonPress, to, Qt::LeftButton, Qt::LeftButton);
    QCOMPARE(d->oglview()->cursor().shape(), Qt::ClosedHandCursor);
    // Press and release are at the same point, so this adds nothing to the angles compared below.
    sendMouse(d->oglview(), QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    QCOMPARE(d->oglview()->cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(slider(d, "longitudeSlider")->floatValue(), longitude);
    QCOMPARE(slider(d, "latitudeSlider")->floatValue(), latitude);
    QCOMPARE(d->settings().longitudeSlider, longitude);
    QCOMPARE(d->settings().latitudeSlider, latitude);
    // A plain left drag turns only; shifting needs Shift or the middle button.
    QCOMPARE(d->settings().offsetX3DSlider, 0.f);
    QVERIFY(d->isEdited());
}

void TestRenderViewInteraction::shiftOrMiddleDragShifts_data()
{
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<QPointF>("drag");
    QTest::newRow("shift and left")
        << Qt::LeftButton << Qt::KeyboardModifiers(Qt::ShiftModifier) << QPointF(30, -12);
    QTest::newRow("middle") << Qt::MiddleButton << Qt::KeyboardModifiers() << QPointF(-45, 20);
}

void TestRenderViewInteraction::shiftOrMiddleDragShifts()
{
    QFETCH(Qt::MouseButton, button);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QPointF, drag);
    VoxelDocument* d = newDocument();
    CocoaOpenGLView* view = d->oglview();
    const QPointF from(240, 150);
    dragAcross(view, from, from + drag, button, modifiers);

    // The box's centre is 3 units away; the view spans 2·3·tan(fovy/2)
    // there over its height.
    const double ratio = view->devicePixelRatio();
    // In device pixels, as is the drag once multiplied by the ratio, so the ratio cancels out.
    const double height = view->height() * ratio;
    // 45 is the field of view a new document has. With a height of 400 this is 6 · 0.41421 / 400 ≈
    // 0.00621 units per pixel, and a drag of 30 pixels shifts by about 0.186.
    const double perPixel = 6 * std::tan(45.0 / 2 * std::numbers::pi / 180) / height;
    QCOMPARE(d->settings().offsetX3DSlider, float(drag.x() * ratio * perPixel));
    // Negated because Qt's y grows downwards: the drag by −12, which is up, gives a positive
    // offset.
    QCOMPARE(d->settings().offsetY3DSlider, float(-drag.y() * ratio * perPixel));
    QCOMPARE(slider(d, "offsetX3DSlider")->floatValue(), d->settings().offsetX3DSlider);
    QCOMPARE(d->settings().longitudeSlider, 0.f);
    QCOMPARE(d->settings().latitudeSlider, 0.f);
    QVERIFY(d->isEdited());
}

void TestRenderViewInteraction::wheelZoomsWithinRange_data()
{
    QTest::addColumn<int>("steps");
    QTest::addColumn<int>("angleDelta"); // per step
    QTest::addColumn<float>("fieldOfView");
    // A notch of 120 is worth 2.5° from the initial 45°; turning away narrows the view and so
    // enlarges the image.
    QTest::newRow("a notch away zooms in") << 1 << 120 << 42.5f;
    QTest::newRow("two notches back") << 2 << -120 << 50.f;
    // Unlimited, 20 notches would lead to 45 − 50 = −5. The limit is reached after 16, and the
    // other four change nothing.
    QTest::newRow("stops at the narrowest") << 20 << 120 << 5.f;
    // 45 + 100 would be 145; the limit is reached after 30 notches.
    QTest::newRow("stops at the widest") << 40 << -120 << 120.f;
}

void TestRenderViewInteraction::wheelZoomsWithinRange()
{
    QFETCH(int, steps);
    QFETCH(int, angleDelta);
    QFETCH(float, fieldOfView);
    VoxelDocument* d = newDocument();
    QCOMPARE(d->settings().zoom3DSlider, 45.f);
    for (int i = 0; i < steps; ++i)
        turnWheel(d->oglview(), QPointF(100, 100), angleDelta);
    QCOMPARE(d->settings().zoom3DSlider, fieldOfView);
    QCOMPARE(slider(d, "zoom3DSlider")->floatValue(), fieldOfView);
    QVERIFY(d->isEdited());
}

void TestRenderViewInteraction::readoutNamesTheVoxelUnderThePointer_data()
{
    QTest::addColumn<int>("direction");
    QTest::addColumn<int>("method");
    QTest::addColumn<float>("depth");
    QTest::addColumn<QPointF>("cell");   // the cell of the image, in voxels along s and t
    QTest::addColumn<QPointF>("extent"); // voxels along s and t
    QTest::addColumn<QString>("expected");
    // Depth 0.5 of three slices falls into z 1, so the value is 3 + 10 + 100 = 113.
    QTest::newRow("slice across z") << 1 << 0 << 0.5f << QPointF(3, 1) << QPointF(5, 4)
                                    << QStringLiteral("Voxel x 3, y 1, z 1: 113");
    // Here s runs along x and t along z. Depth 0.9 of four rows falls into y 3, so the value is 1
    // + 30 + 200 = 231.
    QTest::newRow("slice across y") << 0 << 0 << 0.9f << QPointF(1, 2) << QPointF(5, 3)
                                    << QStringLiteral("Voxel x 1, y 3, z 2: 231");
    QTest::newRow("maximum along z") << 1 << 1 << 0.5f << QPointF(3, 1) << QPointF(5, 4)
                                     << QStringLiteral("Column x 3, y 1 (along z): max 4000");
    // The column holds 13, 113 and 4000, and 4126 / 3 = 1375.33 is shown with one decimal.
    QTest::newRow("average along z") << 1 << 2 << 0.5f << QPointF(3, 1) << QPointF(5, 4)
                                     << QStringLiteral("Column x 3, y 1 (along z): mean 1375.3");
    // Here s runs along y and t along z. The row holds 210, 211, 212, 4000 and 214; compositing
    // reports the maximum, as the maximum method does.
    QTest::newRow("compositing along x") << 2 << 3 << 0.5f << QPointF(1, 2) << QPointF(4, 3)
                                         << QStringLiteral("Column y 1, z 2 (along x): max 4000");
}

void TestRenderViewInteraction::readoutNamesTheVoxelUnderThePointer()
{
    QFETCH(int, direction);
    QFETCH(int, method);
    QFETCH(float, depth);
    QFETCH(QPointF, cell);
    QFETCH(QPointF, extent);
    QFETCH(QString, expected);
    VoxelDocument* d = newDocument();
    showNumberedVolumeIn2D(d);
    popUp(d, "directionPopUp")->setCurrentIndex(direction);
    popUp(d, "method2DPopUp")->setCurrentIndex(method);
    slider(d, "sliceSlider")->setFloatValue(depth);

    // The middle of the cell, as far as possible from its neighbours: cell (3, 1) of 5 × 4 gives
    // (0.7, 0.375).
    const QPointF centre((cell.x() + 0.5) / extent.x(), (cell.y() + 0.5) / extent.y());
    // The position is worked out after direction and method are set, since the quad depends on
    // them.
    hover(d->oglview(), pointAt(d, centre));
    QCOMPARE(statusText(d), expected);
}

void TestRenderViewInteraction::readoutClearsOutsideTheVolume()
{
    VoxelDocument* d = newDocument();
    showNumberedVolumeIn2D(d);
    QWidget* view = d->oglview();
    const QPoint inside = pointAt(d, QPointF(0.1, 0.1));
    hover(view, inside);
    QCOMPARE(statusText(d), QStringLiteral("Voxel x 0, y 0, z 1: 100"));

    // Left of the image, still over the view.
    const QPoint outside = pointAt(d, QPointF(-0.05, 0.5));
    // Keeps the point inside the view, so that the readout is cleared for leaving the image and
    // not for leaving the widget. −0.05 of five voxels is a quarter of a voxel to the left.
    QVERIFY(outside.x() > 0);
    hover(view, outside);
    QCOMPARE(statusText(d), QString());

    // Back in, then switched to 3D: the next move clears it.
    hover(view, inside);
    QVERIFY(!statusText(d).isEmpty());
    popUp(d, "modusPopUp")->setCurrentIndex(1);
    hover(view, inside + QPoint(1, 1));
    QCOMPARE(statusText(d), QString());
}

void TestRenderViewInteraction::dragIn2DKeepsThePointUnderThePointer()
{
    VoxelDocument* d = newDocument();
    showNumberedVolumeIn2D(d);
    QWidget* view = d->oglview();
    const QPointF from = pointAt(d, QPointF(0.3, 0.6));
    const QPointF to = from + QPointF(-70, 45);
    hover(view, from.toPoint());
    const QString before = statusText(d);
    // 0.3 · 5 = 1.5 and 0.6 · 4 = 2.4 fall into x 1 and y 2; with z 1 the value is 1 + 20 + 100 =
    // 121.
    QCOMPARE(before, QStringLiteral("Voxel x 1, y 2, z 1: 121"));
    // Taken before the drag. The same computation at the drag's end uses the new offsets, so equal
    // coordinates mean that the image moved exactly with the pointer.
    const QPointF grabbed = textureAt(d, from);
    // A copy, so the drag cannot change what it is compared with.
    const SettingsSet start = d->settings();

    dragAcross(view, from, to, Qt::LeftButton);
    QVERIFY(d->settings().offsetX2DSlider != start.offsetX2DSlider);
    QVERIFY(d->settings().offsetY2DSlider != start.offsetY2DSlider);
    QCOMPARE(slider(d, "offsetX2DSlider")->floatValue(), d->settings().offsetX2DSlider);
    QCOMPARE(d->settings().zoom2DSlider, start.zoom2DSlider);
    const QPointF held = textureAt(d, to);
    QVERIFY2(std::abs(held.x() - grabbed.x()) < 1e-5 && std::abs(held.y() - grabbed.y()) < 1e-5,
             qPrintable(QStringLiteral("%1, %2 became %3, %4")
                            .arg(grabbed.x())
                            .arg(grabbed.y())
                            .arg(held.x())
                            .arg(held.y())));
    QCOMPARE(statusText(d), before);
}

void TestRenderViewInteraction::windowDragIn2D_data()
{
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<QPointF>("drag"); // as fractions of the view's width and height
    QTest::addColumn<float>("low");
    QTest::addColumn<float>("high");
    // An empty text marks the rows in which the drag pans; the test takes its branch from that.
    QTest::addColumn<QString>("status");
    const Qt::KeyboardModifiers none;
    // From the full range 0…4095 (centre 2047.5): a drag across the whole
    // view changes the width, or the level, by the full range.
    QTest::newRow("right, a quarter left narrows")
        << Qt::RightButton << none << QPointF(-0.25, 0) << 511.875f << 3583.125f
        << QStringLiteral("W 3071 L 2048");
    // The width becomes 4095 · 0.75 = 3071.25 and the level 2047.5 + 4095 · 0.125 = 2559.375, so
    // the window runs from 1023.75 to 4095.
    QTest::newRow("ctrl and left, up raises the level")
        << Qt::LeftButton << Qt::KeyboardModifiers(Qt::ControlModifier) << QPointF(-0.25, -0.125)
        << 1023.75f << 4095.f << QStringLiteral("W 3071 L 2559");
    // Half the width is 2047.5, and the level falls by 1023.75 to 1023.75, so the window starts at
    // exactly 0. The text rounds both numbers.
    QTest::newRow("right, down lowers it") << Qt::RightButton << none << QPointF(-0.5, 0.25) << 0.f
                                           << 2047.5f << QStringLiteral("W 2048 L 1024");
    // The other drags pan and leave the window.
    QTest::newRow("left pans") << Qt::LeftButton << none << QPointF(-0.25, 0.25) << 0.f << 4095.f
                               << QString();
    // Ctrl turns only the left button into a window drag; the middle button pans with it too.
    QTest::newRow("middle pans") << Qt::MiddleButton << Qt::KeyboardModifiers(Qt::ControlModifier)
                                 << QPointF(-0.25, 0.25) << 0.f << 4095.f << QString();
}

void TestRenderViewInteraction::windowDragIn2D()
{
    QFETCH(Qt::MouseButton, button);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QPointF, drag);
    QFETCH(float, low);
    QFETCH(float, high);
    QFETCH(QString, status);
    VoxelDocument* d = newDocument();
    showNumberedVolumeIn2D(d);
    QWidget* view = d->oglview();
    const SettingsSet start = d->settings();
    const QPointF from(view->width() / 2.0, view->height() / 2.0);
    // Scaled by the view's size, so the expected windows hold whatever size the view has. Even the
    // longest drag, half the width, ends at the view's edge.
    const QPointF to = from + QPointF(drag.x() * view->width(), drag.y() * view->height());
    dragAcross(view, from, to, button, modifiers);
    QCOMPARE(d->settings().window2DLow, low);
    QCOMPARE(d->settings().window2DHigh, high);
    const bool panned = status.isEmpty();
    // A drag either pans or changes the window, never both.
    QCOMPARE(d->settings().offsetX2DSlider != start.offsetX2DSlider, panned);
    QCOMPARE(d->settings().zoom2DSlider, start.zoom2DSlider);
    if (panned)
        return;
    // A .dat file's units are its 12-bit values; the window stays named
    // after the drag, beside the readout the next move shows.
    QCOMPARE(statusText(d), status);
    auto* label = d->window()->findChild<QLabel*>(QStringLiteral("windowLabel"));
    QVERIFY(label);
    QCOMPARE(label->text(), status);
    QVERIFY(d->isEdited());
    // The window is the 2D view's: not named in 3D, named again back in 2D.
    auto* mode = d->settingsPanel()->findChild<QComboBox*>(QStringLiteral("modusPopUp"));
    QVERIFY(mode);
    mode->setCurrentIndex(RenderMethods::Mode3D);
    // The label may follow the mode with a delay, hence the wait.
    QTRY_COMPARE_WITH_TIMEOUT(label->text(), QString(), 5000);
    mode->setCurrentIndex(RenderMethods::Mode2D);
    QTRY_COMPARE_WITH_TIMEOUT(label->text(), status, 5000);
}

void TestRenderViewInteraction::doubleClickResetsTheWindow()
{
    VoxelDocument* d = newDocument();
    showNumberedVolumeIn2D(d);
    QWidget* view = d->oglview();
    const QPointF at(view->width() / 2.0, view->height() / 2.0);
    dragAcross(view, at, at + QPointF(-view->width() / 4.0, 0), Qt::RightButton);
    // A quarter of the width leaves 3071.25, so there is something for the double click to undo.
    QVERIFY(d->settings().window2DHigh - d->settings().window2DLow < 4095);
    // As Qt delivers one: press, release, double click, release.
    sendMouse(view, QEvent::MouseButtonPress, at, Qt::RightButton, Qt::RightButton);
    sendMouse(view, QEvent::MouseButtonRelease, at, Qt::RightButton, Qt::NoButton);
    // The second press comes as a double click event in place of a press, so the view has to
    // handle it separately.
    sendMouse(view, QEvent::MouseButtonDblClick, at, Qt::RightButton, Qt::RightButton);
    sendMouse(view, QEvent::MouseButtonRelease, at, Qt::RightButton, Qt::NoButton);
    QCOMPARE(d->settings().window2DLow, 0.f);
    QCOMPARE(d->settings().window2DHigh, 4095.f);
    QCOMPARE(statusText(d), QStringLiteral("W 4095 L 2048"));
    // The full range needs no label.
    QCOMPARE(d->window()->findChild<QLabel*>(QStringLiteral("windowLabel"))->text(), QString());
}

void TestRenderViewInteraction::windowButtonsDoNothingIn3D()
{
    VoxelDocument* d = newDocument();
    // In 3D the right button has no window to change; the drag must leave all settings and the
    // edited flag as they were.
    QCOMPARE(d->settings().modusPopUp, 1);
    const SettingsSet start = d->settings();
    dragAcross(d->oglview(), QPointF(200, 150), QPointF(120, 100), Qt::RightButton);
    QVERIFY(DocumentState::sameSettings(d->settings(), start));
    QVERIFY(!d->isEdited());
}

int main(int argc, char** argv)
{
    return windowtest::runTests<TestRenderViewInteraction>(argc, argv);
}
#include "tst_render_view_interaction.moc"
