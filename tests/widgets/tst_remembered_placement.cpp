/*
 * Checks, on a real X11 desktop with a window manager, that a closed window's position, size and
 * panel offset are stored and that later windows take them up. One test writes a place into the
 * store and looks where new windows appear; the other moves a window, closes it and reads the
 * store, then opens the next. Each run of a test, and so each data row, gets its own store from
 * init(). Positions are waited for, since the window manager applies them some time after they are
 * asked for.
 */
#include "DocumentController.h"
#include "DocumentPrompts.h"
#include "DocumentWindowTestSupport.h"
#include "ManagedDocument.h"
#include "RememberedState.h"
#include "VoxelDocument.h"
#include "WindowPlacement.h"
#include "X11Desktop.h"

#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

// Where new document windows and their panels go once a window has been
// closed, under openbox: the place is the window manager's to grant.
class TestRememberedPlacement : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void newWindowsTakeTheRememberedPlace_data();
    void newWindowsTakeTheRememberedPlace();
    void closingAWindowRemembersItsPlace();

private:
    VoxelDocument* showDocument();

    windowtest::SilentPrompts prompts_;
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<RememberedState> state_;
    std::unique_ptr<DocumentController> controller_;
};

void TestRememberedPlacement::initTestCase()
{
    // Other platform plugins have no window manager to grant places, so the whole test fails here
    // at once.
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QTRY_VERIFY_WITH_TIMEOUT(x11desktop::windowManagerRuns(), 20000);
}

void TestRememberedPlacement::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    state_ = std::make_unique<RememberedState>(dir_->filePath(QStringLiteral("state.ini")));
    RememberedState::install(state_.get());
    prompts_ = windowtest::SilentPrompts();
    DocumentPrompts::install(&prompts_);
    controller_ =
        std::make_unique<DocumentController>([] { return std::make_unique<VoxelDocument>(); });
}

void TestRememberedPlacement::cleanup()
{
    // Documents are destroyed while the store is still installed; after that the store is
    // uninstalled and only then deleted.
    controller_.reset();
    DocumentPrompts::install(nullptr);
    RememberedState::install(nullptr);
    state_.reset();
}

VoxelDocument* TestRememberedPlacement::showDocument()
{
    return windowtest::showManagedDocument(*controller_);
}

void TestRememberedPlacement::newWindowsTakeTheRememberedPlace_data()
{
    QTest::addColumn<QPoint>("remembered");
    QTest::addColumn<bool>("onScreen");
    QTest::newRow("on the screen") << QPoint(300, 150) << true;
    // Counts as off screen only while the test display ends before this point.
    QTest::newRow("off every screen") << QPoint(5000, 4000) << false;
}

void TestRememberedPlacement::newWindowsTakeTheRememberedPlace()
{
    QFETCH(QPoint, remembered);
    QFETCH(bool, onScreen);
    const QSize size(700, 500);
    // Relative to the window's position: 760 to the right leaves the panel clear of a window 700
    // wide.
    const QPoint panelOffset(760, 20);
    state_->setWindowGeometry(remembered, size);
    state_->setPanelOffset(panelOffset);

    VoxelDocument* first = showDocument();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // Off every screen: where a window goes with nothing remembered.
    const int margin = area.width() / 40;
    // The margin comes from the width for both directions: an available area 1280 wide gives 32,
    // so the window goes 32 right of and 32 below the area's corner.
    const QPoint expected = onScreen ? remembered : area.topLeft() + QPoint(margin, margin);
    QTRY_COMPARE(first->window()->pos(), expected);
    QCOMPARE(first->window()->size(), size);
    QTRY_COMPARE(first->settingsPanel()->pos(), expected + panelOffset);

    // The next window cascades from there, its panel with it.
    VoxelDocument* second = showDocument();
    // The offset is added once, right and down, and the panel keeps its distance to its own
    // window.
    const QPoint step(WindowPlacement::kCascadeStep, WindowPlacement::kCascadeStep);
    QTRY_COMPARE(second->window()->pos(), expected + step);
    QCOMPARE(second->window()->size(), size);
    QTRY_COMPARE(second->settingsPanel()->pos(), expected + step + panelOffset);
}

void TestRememberedPlacement::closingAWindowRemembersItsPlace()
{
    VoxelDocument* d = showDocument();
    QWidget* window = d->window();
    QWidget* panel = d->settingsPanel();
    // Moved and resized as a user would, the panel to the left of it.
    window->move(410, 230);
    window->resize(640, 480);
    // Both have to be settled before the panel moves, because its target is computed from
    // window->pos().
    QTRY_COMPARE(window->pos(), QPoint(410, 230));
    QTRY_COMPARE(window->size(), QSize(640, 480));
    panel->move(window->pos() + QPoint(-300, 50));
    // 410 − 300 = 110 and 230 + 50 = 280.
    QTRY_COMPARE(panel->pos(), QPoint(110, 280));
    QVERIFY(controller_->closeDocument(d));
    QCOMPARE(state_->windowPosition(), std::optional(QPoint(410, 230)));
    QCOMPARE(state_->windowSize(), std::optional(QSize(640, 480)));
    // Stored relative to the window, not as a screen position, and it may be negative.
    QCOMPARE(state_->panelOffset(), std::optional(QPoint(-300, 50)));

    // The first window is closed by now, so this one takes the exact place and does not cascade.
    VoxelDocument* next = showDocument();
    QTRY_COMPARE(next->window()->pos(), QPoint(410, 230));
    QCOMPARE(next->window()->size(), QSize(640, 480));
    QTRY_COMPARE(next->settingsPanel()->pos(), QPoint(110, 280));
}

int main(int argc, char** argv)
{
    return windowtest::runTests<TestRememberedPlacement>(argc, argv);
}

#include "tst_remembered_placement.moc"
