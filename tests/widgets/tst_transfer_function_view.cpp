#include "EditorTestSupport.h"
#include "HUDHack.h"
#include "IntensityHistogram.h"
#include "TransferFunctionMenus.h"
#include "TransferFunctionView.h"
#include "TransferFunctionViewRestricted.h"

#include <QAction>
#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>
#include <memory>
#include <span>
#include <vector>

using namespace editortest;

namespace {

std::unique_ptr<TransferFunctionView> makeEditor(bool restricted, QSize size = QSize(300, 100))
{
    std::unique_ptr<TransferFunctionView> editor;
    if (restricted)
        editor = std::make_unique<TransferFunctionViewRestricted>(size);
    else
        editor = std::make_unique<TransferFunctionView>(size);
    TransferFunctionMenus::install(editor.get());
    return editor;
}

// Answers the context menus an editor pops up, one after the other: notes
// which menu came for which point ("cm:1", "cms:0"), then closes it, first
// choosing the next planned item if there is one.
class MenuDriver : public QObject {
public:
    explicit MenuDriver(TransferFunctionView& editor, QStringList plan = {})
        : editor_(editor), plan_(std::move(plan))
    {
        for (QMenu* menu : {editor.cm(), editor.cms()})
            connect(menu, &QMenu::aboutToShow, this, [this, menu] { answer(menu); });
    }

    QStringList shown;

private:
    void answer(QMenu* menu)
    {
        shown << QStringLiteral("%1:%2").arg(menu->objectName()).arg(editor_.selectedPoint());
        const QString item = plan_.isEmpty() ? QString() : plan_.takeFirst();
        QTimer::singleShot(0, menu, [menu, item] {
            menu->close();
            if (item.isEmpty())
                return;
            auto* action = menu->findChild<QAction*>(item);
            QVERIFY2(action, qPrintable(item));
            action->trigger();
        });
    }

    TransferFunctionView& editor_;
    QStringList plan_;
};

const QString kEdit = QStringLiteral("editColorAction");
const QString kErase = QStringLiteral("erasePointAction");

QPointF at(const TransferFunctionPoint& p)
{
    return QPointF(p.intX(), p.intY());
}

// Right-clicks the point at `index` and chooses `item` from its menu.
void chooseFromMenu(TransferFunctionView& editor, int index, const QString& item)
{
    MenuDriver driver(editor, {item});
    const QPointF where = at((*editor.points())[std::size_t(index)]);
    press(editor, where, Qt::RightButton);
    release(editor, where, Qt::RightButton);
}

QColor pixel(const QImage& image, int x, int y)
{
    return image.pixelColor(x, y);
}

bool isBlack(const QColor& c)
{
    return c.red() == 0 && c.green() == 0 && c.blue() == 0;
}

// An air peak of a million voxels at value 0, a thousand voxels of value
// 1024 (location 0.25000: column 75 of 300, column 150 of 600) and ten of
// value 4095 (column 299 of 300).
std::shared_ptr<const IntensityHistogram> sampleHistogram()
{
    std::vector<std::uint64_t> values(IntensityHistogram::kValues, 0);
    values[0] = 1'000'000;
    values[1024] = 1000;
    values[4095] = 10;
    return std::make_shared<const IntensityHistogram>(IntensityHistogram::fromValueCounts(
        std::span<const std::uint64_t, IntensityHistogram::kValues>(values.data(), values.size())));
}

// Every channel of `c` clearly above the same channel of `under`.
bool lighter(const QColor& c, const QColor& under)
{
    return c.red() > under.red() + 20 && c.green() > under.green() + 20 &&
           c.blue() > under.blue() + 20;
}

bool sameColumn(const QImage& a, const QImage& b, int x)
{
    for (int y = 0; y < a.height(); ++y)
        if (a.pixel(x, y) != b.pixel(x, y))
            return false;
    return true;
}

} // namespace

class TestTransferFunctionView : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void constructionMakesTheDefaultPoints_data();
    void constructionMakesTheDefaultPoints();
    void newEditorIsIdle();
    void interfaceEditorsKeepTheirSizeInALayout();
    void sizeIsReadAnewAtEveryCall();
    void boundsForItemUsesTheIntegerReadings();
    void qtPositionsAreMirroredAboutTheHeight();

    void hitSquareEdges_data();
    void hitSquareEdges();
    void overlappingSquaresGrabTheLowerIndex();
    void clickBetweenPointsInserts_data();
    void clickBetweenPointsInserts();
    void dragAfterInsertionMovesNothing();
    void innerPointStopsAtItsNeighbours();
    void endPointsMoveOnlyVertically_data();
    void endPointsMoveOnlyVertically();
    void dragClampsTheHeight_data();
    void dragClampsTheHeight();
    void restrictedEditorNeverChangesHeights();
    void restoredFractionsAreHitAtTruncatedPositions();

    void menusOfferTheirItems();
    void rightClickOpensOneMenuPerHitPoint_data();
    void rightClickOpensOneMenuPerHitPoint();
    void erasingFromAMenuGoesOnOverTheShorterList();
    void menusDeletedByTheirOwnerAreNotShown();

    void editPointRecoloursThroughThePanel();
    void erasingBeforeTheEditedPointMovesColourChangesOn();
    void onlyTheEditorThatOpenedThePanelRecolours();
    void staleSelectedPointEditIsIgnored_data();
    void staleSelectedPointEditIsIgnored();
    void teardownStopsColourChanges();

    void drawsGradientDiscsAndPolyline();
    void drawingSurvivesExtremeRestoredValues();
    void histogramShowsAsASilhouette_data();
    void histogramShowsAsASilhouette();
    void histogramFollowsTheWidth();
    void cursorShowsHandsOverAndWhileGrabbed();
    void dragScrollsAnEnclosingScrollArea();

private:
    std::unique_ptr<PostRecorder> posts_;
};

void TestTransferFunctionView::init()
{
    posts_ = std::make_unique<PostRecorder>();
}

void TestTransferFunctionView::cleanup()
{
    posts_.reset();
    while (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
    if (HUDHack::hasShared())
        HUDHack::shared()->hide();
}

// --- Construction ---------------------------------------------------------

void TestTransferFunctionView::constructionMakesTheDefaultPoints_data()
{
    QTest::addColumn<bool>("restricted");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("expected");

    QTest::newRow("normal 256x100")
        << false << QSize(256, 100) << QStringLiteral("(0,0) (85,50) (170,50) (256,100)");
    QTest::newRow("restricted 256x100")
        << true << QSize(256, 100) << QStringLiteral("(0,50) (85,50) (170,50) (256,50)");
    QTest::newRow("restricted odd height")
        << true << QSize(300, 101) << QStringLiteral("(0,50) (100,50) (200,50) (300,50)");
    QTest::newRow("normal default size") << false << TransferFunctionView::defaultSize()
                                         << QStringLiteral("(0,0) (120,60) (240,60) (360,120)");
}

void TestTransferFunctionView::constructionMakesTheDefaultPoints()
{
    QFETCH(bool, restricted);
    QFETCH(QSize, size);
    QFETCH(QString, expected);

    const auto editor = makeEditor(restricted, size);
    QCOMPARE(editor->cantChangeOpacity(), restricted);
    QCOMPARE(describe(*editor->points()), expected);
    QCOMPARE(editor->size(), size);
    QCOMPARE(editor->sizeHint(), size);
    const TransferFunction::PointList& list = *editor->points();
    QCOMPARE(list[1].color, (Rgba{0.3f, 0.4f, 0.2f, 1}));
    QCOMPARE(posts_->count(), 0);
}

void TestTransferFunctionView::newEditorIsIdle()
{
    const auto editor = makeEditor(false);
    QCOMPARE(editor->dragging(), -1);
    QCOMPARE(editor->selectedPoint(), 0);
    QCOMPARE(editor->selectedPointEdit(), 0);
    QVERIFY(editor->isOpaque());
    QVERIFY(editor->acceptsFirstResponder());

    // A drag with no press before it moves nothing and posts nothing.
    drag(*editor, {100, 50});
    drag(*editor, {120, 70});
    QCOMPARE(describe(*editor->points()), QStringLiteral("(0,0) (100,50) (200,50) (300,100)"));
    QCOMPARE(posts_->count(), 0);
}

void TestTransferFunctionView::interfaceEditorsKeepTheirSizeInALayout()
{
    // As the interface file makes them: a parent only, inside a layout that
    // offers more room than they need.
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* editor2D = new TransferFunctionViewRestricted(&window);
    auto* editor3D = new TransferFunctionView(&window);
    layout->addWidget(editor2D);
    layout->addWidget(editor3D);
    window.resize(700, 500);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    for (TransferFunctionView* editor : {static_cast<TransferFunctionView*>(editor2D), editor3D}) {
        QCOMPARE(editor->size(), TransferFunctionView::defaultSize());
        const EditorSize& size = *editor;
        QCOMPARE(size.width(), 360.0f);
        QCOMPARE(size.height(), 120.0f);
    }
    QCOMPARE(describe(*editor2D->points()), QStringLiteral("(0,60) (120,60) (240,60) (360,60)"));
    QCOMPARE(describe(*editor3D->points()), QStringLiteral("(0,0) (120,60) (240,60) (360,120)"));
}

void TestTransferFunctionView::sizeIsReadAnewAtEveryCall()
{
    const auto editor = makeEditor(false);
    QCOMPARE(editor->colorAtLocation(1.0f), (Rgba{1, 1, 1, 1}));
    QCOMPARE(editor->colorAtLocation(0.0f), (Rgba{0, 0, 0, 0}));
    editor->resize(600, 200); // the points are not rescaled
    QCOMPARE(describe(*editor->points()), QStringLiteral("(0,0) (100,50) (200,50) (300,100)"));
    QCOMPARE(editor->width(), 600.0f);
    // The last point now sits at location 0.5 with half the opacity;
    // right of it no segment holds t.
    QCOMPARE(editor->colorAtLocation(0.5f), (Rgba{1, 1, 1, 0.5f}));
    QCOMPARE(editor->colorAtLocation(0.75f), (Rgba{1, 1, 1, 1}));
    // The mirror uses the current height as well: the point is hit at its
    // own coordinates.
    press(*editor, {200, 50});
    QCOMPARE(editor->dragging(), 2);
    release(*editor, {200, 50});
}

void TestTransferFunctionView::boundsForItemUsesTheIntegerReadings()
{
    const auto editor = makeEditor(false);
    QCOMPARE(editor->boundsForItem(1), QRectF(96, 46, 8, 8));
    editor->setPoints(
        makeList({point(0, 0),
                  {PointCoordinate::fromReal(12.7), PointCoordinate::fromReal(40.9), Rgba{}},
                  point(300, 100)}));
    QCOMPARE(editor->boundsForItem(1), QRectF(8, 36, 8, 8));
}

void TestTransferFunctionView::qtPositionsAreMirroredAboutTheHeight()
{
    // Raw events in Qt's top-down widget coordinates, without the helpers.
    const auto editor = makeEditor(false);
    const auto send = [&](QEvent::Type type, QPointF local, Qt::MouseButton button,
                          Qt::MouseButtons buttons) {
        mousetest::sendMouse(static_cast<QWidget*>(editor.get()), type, local, button, buttons);
    };
    send(QEvent::MouseButtonPress, {150.0, 20.0}, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, {150.0, 20.0}, Qt::LeftButton, Qt::NoButton);
    QCOMPARE(describe(*editor->points()),
             QStringLiteral("(0,0) (100,50) (150,80) (200,50) (300,100)"));

    // Qt's top pixel row is the model's top edge, its bottom row one above
    // the bottom edge.
    send(QEvent::MouseButtonPress, {150.0, 20.0}, Qt::LeftButton, Qt::LeftButton);
    QCOMPARE(editor->dragging(), 2);
    send(QEvent::MouseMove, {150.0, 0.0}, Qt::NoButton, Qt::LeftButton);
    QCOMPARE((*editor->points())[2].intY(), 100);
    send(QEvent::MouseMove, {150.0, 99.0}, Qt::NoButton, Qt::LeftButton);
    QCOMPARE((*editor->points())[2].intY(), 1);
    send(QEvent::MouseButtonRelease, {150.0, 99.0}, Qt::LeftButton, Qt::NoButton);
    QCOMPARE(editor->editorPosition({12.5, 30.25}), QPointF(12.5, 69.75));
    QCOMPARE(editor->widgetPosition({12.5, 69.75}), QPointF(12.5, 30.25));
}

// --- Pressing and dragging ------------------------------------------------

void TestTransferFunctionView::hitSquareEdges_data()
{
    QTest::addColumn<QPointF>("offset"); // from point 1 at (100, 50)
    QTest::addColumn<bool>("grabs");
    QTest::addColumn<int>("pointsAfter");

    QTest::newRow("bottom-left corner") << QPointF(-4, -4) << true << 4;
    QTest::newRow("just inside the top-right corner") << QPointF(3.99, 3.99) << true << 4;
    // Misses between two points insert one there; on the point's exact x
    // there is nothing between and nothing happens.
    QTest::newRow("right edge") << QPointF(4, 0) << false << 5;
    QTest::newRow("left of the left edge") << QPointF(-4.01, 0) << false << 5;
    QTest::newRow("top edge") << QPointF(0, 4) << false << 4;
    QTest::newRow("below the bottom edge") << QPointF(0, -4.01) << false << 4;
}

void TestTransferFunctionView::hitSquareEdges()
{
    QFETCH(QPointF, offset);
    QFETCH(bool, grabs);
    QFETCH(int, pointsAfter);

    const auto editor = makeEditor(false);
    press(*editor, QPointF(100, 50) + offset);
    QCOMPARE(editor->dragging(), grabs ? 1 : -1);
    QCOMPARE(int(editor->points()->size()), pointsAfter);
    QCOMPARE(posts_->count(), pointsAfter - 4);
    release(*editor, QPointF(100, 50) + offset);
    QCOMPARE(editor->dragging(), -1);
}

void TestTransferFunctionView::overlappingSquaresGrabTheLowerIndex()
{
    const auto editor = makeEditor(false);
    editor->setPoints(makeList({point(0, 0), point(100, 50), point(103, 52), point(300, 100)}));
    press(*editor, {101, 51});
    QCOMPARE(editor->dragging(), 1);
    release(*editor, {101, 51});
    press(*editor, {104, 51}); // outside point 1's square, inside point 2's
    QCOMPARE(editor->dragging(), 2);
    release(*editor, {104, 51});
    QCOMPARE(posts_->count(), 0);
}

void TestTransferFunctionView::clickBetweenPointsInserts_data()
{
    QTest::addColumn<bool>("restricted");
    QTest::addColumn<double>("px");
    QTest::addColumn<QString>("expected");

    const QString unchanged = QStringLiteral("(0,0) (10,20) (11,20) (300,100)");
    QTest::newRow("half-way") << false << 10.5
                              << QStringLiteral("(0,0) (10,20) (10,80) (11,20) (300,100)");
    QTest::newRow("on the left neighbour's x") << false << 10.0 << unchanged;
    QTest::newRow("on the right neighbour's x") << false << 11.0 << unchanged;
    QTest::newRow("left of the first point") << false << -0.5 << unchanged;
    QTest::newRow("right of the last point") << false << 300.5 << unchanged;
    QTest::newRow("wide gap") << false << 155.9
                              << QStringLiteral("(0,0) (10,20) (11,20) (155,80) (300,100)");
    QTest::newRow("restricted, half height of 101")
        << true << 10.5 << QStringLiteral("(0,0) (10,20) (10,50) (11,20) (300,100)");
}

void TestTransferFunctionView::clickBetweenPointsInserts()
{
    QFETCH(bool, restricted);
    QFETCH(double, px);
    QFETCH(QString, expected);

    const auto editor = makeEditor(restricted, QSize(300, 101));
    editor->setPoints(makeList({point(0, 0), point(10, 20), point(11, 20), point(300, 100)}));
    press(*editor, {px, 80.25}); // well above the squares of the points at 10 and 11
    const bool inserted = editor->points()->size() == 5;
    QCOMPARE(describe(*editor->points()), expected);
    QCOMPARE(posts_->count(), inserted ? 1 : 0);
    QCOMPARE(editor->dragging(), -1); // an inserted point is not grabbed
    if (inserted) {
        QCOMPARE(posts_->countFrom(editor.get()), 1);
        for (const TransferFunctionPoint& p : *editor->points())
            if (p.intY() == (restricted ? 50 : 80))
                QCOMPARE(p.color, (Rgba{1, 1, 1, 1}));
    }
    release(*editor, {px, 80.25});
}

void TestTransferFunctionView::dragAfterInsertionMovesNothing()
{
    const auto editor = makeEditor(false);
    press(*editor, {150, 80});
    const QString afterInsertion = describe(*editor->points());
    QCOMPARE(afterInsertion, QStringLiteral("(0,0) (100,50) (150,80) (200,50) (300,100)"));
    drag(*editor, {150, 80});
    drag(*editor, {160, 90});
    drag(*editor, {170, 10});
    release(*editor, {170, 10});
    QCOMPARE(describe(*editor->points()), afterInsertion);
    QCOMPARE(posts_->count(), 1);
}

void TestTransferFunctionView::innerPointStopsAtItsNeighbours()
{
    const auto editor = makeEditor(false);
    press(*editor, {100, 50});
    QCOMPARE(editor->dragging(), 1);
    const auto pointOne = [&] { return describe({(*editor->points())[1]}); };

    drag(*editor, {150.7, 60.2});
    QCOMPARE(pointOne(), QStringLiteral("(150,60)"));
    drag(*editor, {250, 70}); // past the right neighbour at 200: x stays, y follows
    QCOMPARE(pointOne(), QStringLiteral("(150,70)"));
    drag(*editor, {200, 75}); // on the neighbour's x is not between
    QCOMPARE(pointOne(), QStringLiteral("(150,75)"));
    drag(*editor, {-10, 30}); // past the left neighbour at 0
    QCOMPARE(pointOne(), QStringLiteral("(150,30)"));
    drag(*editor, {199.9, 40});
    QCOMPARE(pointOne(), QStringLiteral("(199,40)"));
    QCOMPARE(posts_->count(), 5);
    QCOMPARE(posts_->countFrom(editor.get()), 5);

    release(*editor, {199.9, 40});
    QCOMPARE(editor->dragging(), -1);
    drag(*editor, {120, 20});
    QCOMPARE(pointOne(), QStringLiteral("(199,40)"));
    QCOMPARE(posts_->count(), 5);
}

void TestTransferFunctionView::endPointsMoveOnlyVertically_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QPointF>("to");
    QTest::addColumn<QString>("expected");

    QTest::newRow("first") << 0 << QPointF(40, 30) << QStringLiteral("(0,30)");
    QTest::newRow("last") << 3 << QPointF(250, 70.5) << QStringLiteral("(300,70)");
    QTest::newRow("last, beyond the right edge")
        << 3 << QPointF(340, 20) << QStringLiteral("(300,20)");
}

void TestTransferFunctionView::endPointsMoveOnlyVertically()
{
    QFETCH(int, index);
    QFETCH(QPointF, to);
    QFETCH(QString, expected);

    const auto editor = makeEditor(false);
    const QPointF from = at((*editor->points())[std::size_t(index)]);
    press(*editor, from);
    QCOMPARE(editor->dragging(), index);
    drag(*editor, to);
    release(*editor, to);
    QCOMPARE(describe({(*editor->points())[std::size_t(index)]}), expected);
    QCOMPARE(posts_->count(), 1);
}

void TestTransferFunctionView::dragClampsTheHeight_data()
{
    QTest::addColumn<double>("py");
    QTest::addColumn<int>("expectedY");

    QTest::newRow("below the bottom edge") << -20.0 << 0;
    QTest::newRow("just below the bottom edge") << -0.5 << 0;
    QTest::newRow("above the top edge") << 130.0 << 100;
    QTest::newRow("a little above the top edge") << 103.7 << 100;
    QTest::newRow("on the top edge") << 100.0 << 100;
    QTest::newRow("fraction inside") << 37.9 << 37;
}

void TestTransferFunctionView::dragClampsTheHeight()
{
    QFETCH(double, py);
    QFETCH(int, expectedY);

    const auto editor = makeEditor(false);
    press(*editor, {100, 50});
    drag(*editor, {120, py});
    release(*editor, {120, py});
    QCOMPARE((*editor->points())[1].intX(), 120);
    QCOMPARE((*editor->points())[1].intY(), expectedY);
}

void TestTransferFunctionView::restrictedEditorNeverChangesHeights()
{
    const auto editor = makeEditor(true);
    QCOMPARE(describe(*editor->points()), QStringLiteral("(0,50) (100,50) (200,50) (300,50)"));

    press(*editor, {100, 50});
    drag(*editor, {150, 90});
    drag(*editor, {160, -40});
    release(*editor, {160, -40});
    QCOMPARE(describe(*editor->points()), QStringLiteral("(0,50) (160,50) (200,50) (300,50)"));
    QCOMPARE(posts_->count(), 2);

    // An end point of the restricted editor cannot move at all, yet every
    // drag event is posted.
    press(*editor, {300, 50});
    QCOMPARE(editor->dragging(), 3);
    drag(*editor, {250, 10});
    drag(*editor, {250, 90});
    drag(*editor, {300, 50});
    release(*editor, {300, 50});
    QCOMPARE(describe(*editor->points()), QStringLiteral("(0,50) (160,50) (200,50) (300,50)"));
    QCOMPARE(posts_->count(), 5);
    QCOMPARE(posts_->countFrom(editor.get()), 5);
}

void TestTransferFunctionView::restoredFractionsAreHitAtTruncatedPositions()
{
    const auto editor = makeEditor(false);
    editor->setPoints(
        makeList({point(0, 0),
                  {PointCoordinate::fromReal(12.7), PointCoordinate::fromReal(40.9), Rgba{}},
                  point(300, 100)}));
    QCOMPARE(posts_->count(), 0); // setPoints posts nothing

    // Inside the square the exact values would give, [8.7, 16.7) × [36.9, 44.9),
    // but outside the one of the integer readings, [8, 16) × [36, 44): no
    // grab, an insertion between x = 12 and x = 300 instead.
    press(*editor, {16.2, 44.2});
    QCOMPARE(editor->dragging(), -1);
    QCOMPARE(describe(*editor->points()), QStringLiteral("(0,0) (12,40) (16,44) (300,100)"));
    release(*editor, {16.2, 44.2});

    press(*editor, {8, 36});
    QCOMPARE(editor->dragging(), 1);
    drag(*editor, {10.5, 30.5});
    release(*editor, {10.5, 30.5});
    const TransferFunctionPoint& moved = (*editor->points())[1];
    QVERIFY(!moved.x.isReal());
    QVERIFY(!moved.y.isReal());
    QCOMPARE(describe({moved}), QStringLiteral("(10,30)"));
}

// --- Context menus --------------------------------------------------------

void TestTransferFunctionView::menusOfferTheirItems()
{
    QWidget owner;
    TransferFunctionView editor;
    TransferFunctionMenus::install(&editor, &owner);
    QVERIFY(editor.cm());
    QVERIFY(editor.cms());
    QCOMPARE(editor.cm()->parent(), &owner);

    QStringList inner;
    for (const QAction* a : editor.cm()->actions())
        inner << a->text();
    QStringList ends;
    for (const QAction* a : editor.cms()->actions())
        ends << a->text();
    QCOMPARE(inner,
             (QStringList{QStringLiteral("Edit Color\u2026"), QStringLiteral("Erase Point")}));
    QCOMPARE(ends, QStringList{QStringLiteral("Edit Color\u2026")});
}

void TestTransferFunctionView::rightClickOpensOneMenuPerHitPoint_data()
{
    QTest::addColumn<std::shared_ptr<TransferFunction::PointList>>("list");
    QTest::addColumn<QPointF>("click");
    QTest::addColumn<QStringList>("menus");

    QTest::newRow("first and an inner point")
        << makeList({point(0, 50), point(3, 50), point(200, 50), point(300, 50)}) << QPointF(1, 50)
        << QStringList{QStringLiteral("cms:0"), QStringLiteral("cm:1")};
    QTest::newRow("two inner points")
        << makeList({point(0, 0), point(100, 50), point(103, 50), point(300, 100)})
        << QPointF(101, 50) << QStringList{QStringLiteral("cm:1"), QStringLiteral("cm:2")};
    QTest::newRow("an inner and the last point")
        << makeList({point(0, 0), point(150, 50), point(297, 100), point(300, 100)})
        << QPointF(298, 100) << QStringList{QStringLiteral("cm:2"), QStringLiteral("cms:3")};
    QTest::newRow("one inner point")
        << makeList({point(0, 0), point(100, 50), point(200, 50), point(300, 100)})
        << QPointF(100, 50) << QStringList{QStringLiteral("cm:1")};
    QTest::newRow("empty space") << makeList({point(0, 0), point(100, 50), point(200, 50),
                                              point(300, 100)})
                                 << QPointF(150, 80) << QStringList{};
}

void TestTransferFunctionView::rightClickOpensOneMenuPerHitPoint()
{
    QFETCH(std::shared_ptr<TransferFunction::PointList>, list);
    QFETCH(QPointF, click);
    QFETCH(QStringList, menus);

    const auto editor = makeEditor(false);
    editor->setPoints(list);
    const QString before = describe(*list);
    MenuDriver driver(*editor);
    press(*editor, click, Qt::RightButton);
    release(*editor, click, Qt::RightButton);
    QCOMPARE(driver.shown, menus);
    QCOMPARE(describe(*editor->points()), before); // a right click never inserts
    QCOMPARE(editor->dragging(), -1);
    QCOMPARE(posts_->count(), 0);
}

void TestTransferFunctionView::erasingFromAMenuGoesOnOverTheShorterList()
{
    const auto editor = makeEditor(false);
    editor->setPoints(makeList({point(0, 0), point(100, 50), point(103, 50), point(300, 100)}));
    MenuDriver driver(*editor, {kErase});
    press(*editor, {101, 50}, Qt::RightButton);
    release(*editor, {101, 50}, Qt::RightButton);
    // Point 1 went in the first menu; the scan goes on at index 2, now the
    // last point, which is not under the pointer: the point that slid down to
    // index 1 gets no menu.
    QCOMPARE(driver.shown, QStringList{QStringLiteral("cm:1")});
    QCOMPARE(describe(*editor->points()), QStringLiteral("(0,0) (103,50) (300,100)"));
    QCOMPARE(posts_->count(), 1);
    QCOMPARE(posts_->countFrom(editor.get()), 1);
}

void TestTransferFunctionView::menusDeletedByTheirOwnerAreNotShown()
{
    auto owner = std::make_unique<QWidget>();
    TransferFunctionView editor(QSize(300, 100));
    TransferFunctionMenus::install(&editor, owner.get());
    owner.reset();
    QVERIFY(!editor.cm());
    QVERIFY(!editor.cms());
    press(editor, {100, 50}, Qt::RightButton); // would block in a menu if one were shown
    release(editor, {100, 50}, Qt::RightButton);
    QCOMPARE(editor.selectedPoint(), 1);
}

// --- The colour panel -----------------------------------------------------

void TestTransferFunctionView::editPointRecoloursThroughThePanel()
{
    const auto editor = makeEditor(false);
    const Rgba original = (*editor->points())[2].color;

    // The panel's colour change reaches the editors at once, before the
    // panel comes to the front.
    QVERIFY(!HUDHack::hasShared() || !HUDHack::shared()->isVisible());
    QList<bool> visibleWhenNotified;
    NotificationCenter::defaultCenter().addObserver(
        &visibleWhenNotified, HUDHack::colorDidChangeNotification(),
        [&](const Notification&) { visibleWhenNotified << HUDHack::shared()->isVisible(); });
    chooseFromMenu(*editor, 2, kEdit);
    NotificationCenter::defaultCenter().removeObserver(&visibleWhenNotified);
    QCOMPARE(visibleWhenNotified, QList<bool>{false});
    QCOMPARE(editor->selectedPoint(), 2);
    QCOMPARE(editor->selectedPointEdit(), 2);
    HUDHack* panel = HUDHack::shared();
    QVERIFY(panel->isVisible());
    QCOMPARE(panel->color(), original);
    // Opening the panel re-applies the point's own colour, exactly, and posts.
    QCOMPARE((*editor->points())[2].color, original);
    QCOMPARE(posts_->countFrom(editor.get()), 1);

    panel->setCurrentColor(QColor(255, 0, 0)); // the user's pick
    QCOMPARE((*editor->points())[2].color, (Rgba{1, 0, 0, 1}));
    QCOMPARE((*editor->points())[1].color, (Rgba{0.3f, 0.4f, 0.2f, 1}));
    QCOMPARE(posts_->countFrom(editor.get()), 2);
    QCOMPARE(posts_->count(), 2);
}

void TestTransferFunctionView::erasingBeforeTheEditedPointMovesColourChangesOn()
{
    const auto editor = makeEditor(false);
    const Rgba second = (*editor->points())[2].color;
    chooseFromMenu(*editor, 2, kEdit);
    chooseFromMenu(*editor, 1, kErase);
    QCOMPARE(describe(*editor->points()), QStringLiteral("(0,0) (200,50) (300,100)"));
    QCOMPARE(editor->selectedPointEdit(), 2);

    HUDHack::shared()->setCurrentColor(QColor(0, 0, 255));
    // Index 2 is now the point that followed the edited one.
    QCOMPARE((*editor->points())[1].color, second);
    QCOMPARE((*editor->points())[2].color, (Rgba{0, 0, 1, 1}));
    QCOMPARE(posts_->count(), 3); // the panel's opening, the erasure, the pick
}

void TestTransferFunctionView::onlyTheEditorThatOpenedThePanelRecolours()
{
    auto first = makeEditor(false);
    const auto second = makeEditor(true);
    const Rgba chosen = (*first->points())[1].color;
    const TransferFunction::PointList secondsPoints = *second->points();

    // The other editor has never opened the panel: none of its points
    // takes the colour, and it posts nothing.
    chooseFromMenu(*first, 1, kEdit);
    QCOMPARE((*first->points())[1].color, chosen);
    QVERIFY(*second->points() == secondsPoints);
    QCOMPARE(posts_->countFrom(first.get()), 1);
    QCOMPARE(posts_->countFrom(second.get()), 0);

    HUDHack::shared()->setCurrentColor(QColor(0, 255, 0));
    QCOMPARE((*first->points())[1].color, (Rgba{0, 1, 0, 1}));
    QVERIFY(*second->points() == secondsPoints);
    QCOMPARE(posts_->countFrom(second.get()), 0);

    // The panel follows the editor that opened it most recently.
    chooseFromMenu(*second, 3, kEdit);
    HUDHack::shared()->setCurrentColor(QColor(255, 0, 0));
    QCOMPARE((*second->points())[3].color, (Rgba{1, 0, 0, 1}));
    QCOMPARE((*second->points())[0].color, secondsPoints[0].color);
    QCOMPARE((*first->points())[1].color, (Rgba{0, 1, 0, 1}));
    QCOMPARE(posts_->countFrom(first.get()), 2);

    // An editor that goes away while the panel is its own: later picks
    // recolour nothing.
    chooseFromMenu(*first, 2, kEdit);
    first.reset();
    posts_->clear();
    HUDHack::shared()->setCurrentColor(QColor(0, 0, 255));
    QCOMPARE(posts_->count(), 0);
    QCOMPARE((*second->points())[3].color, (Rgba{1, 0, 0, 1}));
}

void TestTransferFunctionView::staleSelectedPointEditIsIgnored_data()
{
    QTest::addColumn<bool>("restoreShorterList");
    QTest::newRow("the last point erased") << false;
    QTest::newRow("a shorter list restored") << true;
}

void TestTransferFunctionView::staleSelectedPointEditIsIgnored()
{
    QFETCH(bool, restoreShorterList);

    const auto editor = makeEditor(false);
    chooseFromMenu(*editor, 3, kEdit);
    if (restoreShorterList) {
        editor->setPoints(makeList({point(0, 0), point(300, 100)}));
    } else {
        // The end points' menu offers no erasure; an inner point's does, and
        // erasing it leaves index 3 past the end.
        chooseFromMenu(*editor, 1, kErase);
    }
    QCOMPARE(editor->selectedPointEdit(), 3);
    const TransferFunction::PointList before = *editor->points();
    posts_->clear();

    HUDHack::shared()->setCurrentColor(QColor(12, 34, 56));
    QCOMPARE(posts_->count(), 0);
    QVERIFY(*editor->points() == before);
    QCOMPARE(editor->points()->size(), before.size());
}

void TestTransferFunctionView::teardownStopsColourChanges()
{
    NotificationCenter& center = NotificationCenter::defaultCenter();
    const QString name = HUDHack::colorDidChangeNotification();
    const int observers = center.observerCount(name);
    auto editor = makeEditor(false);
    QCOMPARE(center.observerCount(name), observers + 1);
    editor.reset();
    QCOMPARE(center.observerCount(name), observers);
    HUDHack::shared()->setColor({0.25f, 0.5f, 0.75f, 1});
    QCOMPARE(posts_->count(), 0);
}

// --- Drawing and the cursor -----------------------------------------------

void TestTransferFunctionView::drawsGradientDiscsAndPolyline()
{
    const auto editor = makeEditor(false);
    const QImage image = editor->grab().toImage();
    QCOMPARE(image.size(), QSize(300, 100));

    // Point 1 at (100, 50) is drawn on the centre of Qt's pixel (100, 50),
    // the one a click on which gives exactly its coordinates.
    const QPointF centre(100.5, 50.5);
    for (const QPoint p : {QPoint(100, 50), QPoint(99, 49), QPoint(101, 51), QPoint(97, 50),
                           QPoint(103, 50), QPoint(100, 47), QPoint(100, 53)})
        QVERIFY2(isBlack(pixel(image, p.x(), p.y())),
                 qPrintable(pixel(image, p.x(), p.y()).name()));

    // Its white rim: just outside the disc, lighter than the gradient under it.
    const QColor background = pixel(image, 100, 90);
    int rimPixels = 0;
    for (int y = 44; y <= 57; ++y)
        for (int x = 94; x <= 107; ++x) {
            const double r = std::hypot(x + 0.5 - centre.x(), y + 0.5 - centre.y());
            if (r > 3.9 && r < 4.8 && pixel(image, x, y).lightness() > background.lightness() + 40)
                ++rimPixels;
        }
    QVERIFY2(rimPixels >= 12, qPrintable(QString::number(rimPixels)));

    // The gradient: each column shows the gradient's colour at its centre,
    // here away from the discs and the polyline.
    const Gradient gradient = editor->getGradient();
    for (int x : {10, 60, 150, 250, 295}) {
        const Rgba expected = gradient.colorAt(float(x + 0.5) / 300.0f);
        const QColor actual = pixel(image, x, x <= 150 ? 20 : 90);
        QVERIFY2(std::abs(actual.red() - expected.r * 255) <= 1.0f &&
                     std::abs(actual.green() - expected.g * 255) <= 1.0f &&
                     std::abs(actual.blue() - expected.b * 255) <= 1.0f,
                 qPrintable(QStringLiteral("column %1: %2").arg(x).arg(actual.name())));
    }

    // The polyline, drawn last: one black pixel row between the level points
    // 1 and 2, which also covers the rim of point 1 where it leaves the disc
    // (the rim on the other side, away from the line, stays light).
    QVERIFY(isBlack(pixel(image, 150, 50)));
    QVERIFY(isBlack(pixel(image, 104, 50)));
    QVERIFY(pixel(image, 96, 49).lightness() > background.lightness() + 40);
    QVERIFY(pixel(image, 150, 48).lightness() > 40);
    QVERIFY(pixel(image, 150, 52).lightness() > 40);
    QCOMPARE(pixel(image, 150, 49), pixel(image, 150, 40));
}

void TestTransferFunctionView::drawingSurvivesExtremeRestoredValues()
{
    // Whatever a document holds is drawn without a crash or a hang, and the
    // view stays usable.
    const float nan = std::nanf("");
    const auto editor = makeEditor(false);
    editor->setPoints(makeList(
        {{PointCoordinate::fromReal(-1e300), PointCoordinate::fromReal(nan), Rgba{nan, 2, -1, nan}},
         {PointCoordinate::fromInteger(5'000'000'000), PointCoordinate::fromInteger(-7), Rgba{}},
         point(150, 50),
         {PointCoordinate::fromReal(1e300), PointCoordinate::fromReal(-1e300),
          Rgba{0.5f, 0.5f, 0.5f, 1}}}));
    const QImage image = editor->grab().toImage();
    QCOMPARE(image.size(), QSize(300, 100));
    QVERIFY(isBlack(pixel(image, 150, 50))); // the ordinary point is still drawn
    press(*editor, {150, 50});
    QCOMPARE(editor->dragging(), 2);
    release(*editor, {150, 50});
}

void TestTransferFunctionView::histogramShowsAsASilhouette_data()
{
    QTest::addColumn<bool>("restricted");
    QTest::newRow("3D editor") << false;
    QTest::newRow("2D editor") << true;
}

void TestTransferFunctionView::histogramShowsAsASilhouette()
{
    QFETCH(bool, restricted);

    const auto editor = makeEditor(restricted);
    const QImage plain = editor->grab().toImage();
    const std::shared_ptr<const IntensityHistogram> histogram = sampleHistogram();
    editor->setHistogram(histogram);
    QCOMPARE(editor->histogram(), histogram);
    const QImage shown = editor->grab().toImage();

    // Column 75 rises log(1001) / log(1000001) of 90 % of the height, 45
    // pixels: rows 55 to 99 lighten the dark gradient there, rows above stay.
    // (Rows 62 and 63 carry the 3D editor's polyline, row 50 the 2D one's.)
    for (int y : {55, 56, 70, 85, 99})
        QVERIFY2(
            lighter(shown.pixelColor(75, y), plain.pixelColor(75, y)),
            qPrintable(QStringLiteral("row %1: %2 over %3")
                           .arg(y)
                           .arg(shown.pixelColor(75, y).name(), plain.pixelColor(75, y).name())));
    for (int y : {0, 30, 54})
        QCOMPARE(shown.pixel(75, y), plain.pixel(75, y));
    // Columns with no voxels are untouched, next to a tall one too.
    for (int x : {74, 76, 150, 298})
        QVERIFY2(sameColumn(shown, plain, x), qPrintable(QString::number(x)));
    // Ten voxels in the last bin over the light end: outlined in black, on
    // row 84 (16 pixels up).
    QVERIFY(shown.pixelColor(299, 84).lightness() < plain.pixelColor(299, 84).lightness() - 60);
    QCOMPARE(shown.pixel(299, 83), plain.pixel(299, 83));

    editor->setHistogram(nullptr);
    QVERIFY(!editor->histogram());
    QCOMPARE(editor->grab().toImage(), plain);
}

void TestTransferFunctionView::histogramFollowsTheWidth()
{
    // The points keep their pixels; the bins move with the width.
    const auto editor = makeEditor(false);
    editor->setHistogram(sampleHistogram());
    editor->resize(600, 100);
    const QImage shown = editor->grab().toImage();
    editor->setHistogram(nullptr);
    const QImage plain = editor->grab().toImage();
    QCOMPARE(shown.size(), QSize(600, 100));
    QVERIFY(lighter(shown.pixelColor(150, 95), plain.pixelColor(150, 95)));
    QVERIFY(sameColumn(shown, plain, 75));
}

void TestTransferFunctionView::cursorShowsHandsOverAndWhileGrabbed()
{
    const auto editor = makeEditor(false);
    hover(*editor, {150, 80});
    QCOMPARE(editor->cursor().shape(), Qt::ArrowCursor);
    hover(*editor, {101, 52});
    QCOMPARE(editor->cursor().shape(), Qt::OpenHandCursor);

    press(*editor, {101, 52});
    QVERIFY(QGuiApplication::overrideCursor());
    QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::ClosedHandCursor);
    drag(*editor, {140, 60});
    release(*editor, {140, 60});
    QVERIFY(!QGuiApplication::overrideCursor());
    // Rebuilt at mouse up: the moved point's square has the open hand.
    QCOMPARE(editor->cursor().shape(), Qt::OpenHandCursor);
    hover(*editor, {100, 50});
    QCOMPARE(editor->cursor().shape(), Qt::ArrowCursor);

    // A press that inserts pushes nothing; the new point gets its open hand
    // only when the squares are rebuilt at mouse up.
    press(*editor, {170, 20});
    QVERIFY(!QGuiApplication::overrideCursor());
    drag(*editor, {170, 20});
    QCOMPARE(editor->cursor().shape(), Qt::ArrowCursor);
    release(*editor, {170, 20});
    QVERIFY(!QGuiApplication::overrideCursor());
    QCOMPARE(editor->cursor().shape(), Qt::OpenHandCursor);
}

void TestTransferFunctionView::dragScrollsAnEnclosingScrollArea()
{
    QScrollArea area;
    auto* editor = new TransferFunctionView(QSize(300, 100));
    area.setWidget(editor);
    area.resize(160, 140);
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    QCOMPARE(area.horizontalScrollBar()->value(), 0);

    press(*editor, {100, 50});
    drag(*editor, {190, 50}); // beyond the visible part of the editor
    release(*editor, {190, 50});
    QCOMPARE((*editor->points())[1].intX(), 190);
    QVERIFY(area.horizontalScrollBar()->value() > 0);
}

QTEST_MAIN(TestTransferFunctionView)
#include "tst_transfer_function_view.moc"
