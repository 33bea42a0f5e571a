/*
 * Checks the shared colour panel: that it is created on first demand, looks dark and slightly
 * transparent, resizes, and posts a notification when its colour is set. One panel serves the
 * whole process, so colour and size carry over from one test to the next. Qt Test runs the slots
 * in declaration order, which lets the first one see a process without a panel and leaves deleting
 * the panel to the last. A PostRecorder counts the notifications from the moment it is
 * constructed.
 */
#include "EditorTestSupport.h"
#include "HUDHack.h"
#include "TransferFunctionView.h"

#include <QApplication>
#include <QPointer>
#include <QTest>

using namespace editortest;

class TestHUDHack : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs first, before anything in this process has asked for the panel.
    void madeOnFirstUseOnly();
    void hasTheHeadsUpStyle();
    void isResizable();
    void setColorPostsEvenWithoutAChange();
    void userPicksPostOnce();
    void keepsAGivenColourExactWhileShown();
    void orderFrontShowsItWithoutModality();
    void aDeletedPanelIsMadeAgain();
};

void TestHUDHack::madeOnFirstUseOnly()
{
    // Asking whether the panel exists must not create it, or this check would spoil the ones
    // below.
    QVERIFY(!HUDHack::hasShared());
    {
        // Editors hear the panel without making it.
        TransferFunctionView editor;
        QVERIFY(!HUDHack::hasShared());
    }
    HUDHack* panel = HUDHack::shared();
    QVERIFY(panel);
    QVERIFY(HUDHack::hasShared());
    // A second call returns the same object.
    QCOMPARE(HUDHack::shared(), panel);
}

void TestHUDHack::hasTheHeadsUpStyle()
{
    HUDHack* panel = HUDHack::shared();
    const Qt::WindowFlags flags = panel->windowFlags();
    // Qt::Tool shares bits with other window types, so the type is masked out and compared whole
    // instead of being tested as a flag.
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::Tool);
    QVERIFY(flags.testFlag(Qt::WindowTitleHint));
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!panel->isModal());
    QCOMPARE(panel->windowTitle(), QStringLiteral("Colors"));
    QVERIFY(panel->testOption(QColorDialog::NoButtons));
    QVERIFY(panel->testOption(QColorDialog::DontUseNativeDialog));
    QVERIFY(!panel->testOption(QColorDialog::ShowAlphaChannel));

    const QPalette palette = panel->palette();
    // Lightness runs from 0 to 255: below 60 is a dark ground, above 200 a light text on it.
    QVERIFY(palette.color(QPalette::Window).lightness() < 60);
    QVERIFY(palette.color(QPalette::Base).lightness() < 60);
    QVERIFY(palette.color(QPalette::WindowText).lightness() > 200);
    QVERIFY(palette.color(QPalette::Text).lightness() > 200);
    QVERIFY(panel->windowOpacity() < 1.0);
}

void TestHUDHack::isResizable()
{
    HUDHack* panel = HUDHack::shared();
    panel->show();
    QVERIFY(QTest::qWaitForWindowExposed(panel));
    QVERIFY(panel->isSizeGripEnabled());
    const QSize before = panel->size();
    // A fixed-size window would have its maximum equal to its current size.
    QVERIFY(panel->maximumSize().width() > before.width());
    QVERIFY(panel->maximumSize().height() > before.height());
    const QSize larger = before + QSize(120, 90);
    panel->resize(larger);
    // The window system may apply a resize later, so the size is polled.
    QTRY_COMPARE(panel->size(), larger);
    panel->hide();
}

void TestHUDHack::setColorPostsEvenWithoutAChange()
{
    HUDHack* panel = HUDHack::shared();
    PostRecorder posts(HUDHack::colorDidChangeNotification());
    const Rgba colour{0.3f, 0.4f, 0.2f, 1};
    panel->setColor(colour);
    QCOMPARE(posts.count(), 1);
    QCOMPARE(posts.countFrom(panel), 1);
    panel->setColor(colour);
    // Setting an equal colour counts as a new post, so the total goes from 1 to 2.
    QCOMPARE(posts.count(), 2);
}

void TestHUDHack::userPicksPostOnce()
{
    HUDHack* panel = HUDHack::shared();
    // Sets a known, different colour before recording starts, so the pick below is a real change
    // and this one isn't counted.
    panel->setCurrentColor(QColor(1, 2, 3));
    PostRecorder posts(HUDHack::colorDidChangeNotification());
    panel->setCurrentColor(QColor(200, 100, 50));
    QCOMPARE(posts.count(), 1);
    QCOMPARE(posts.countFrom(panel), 1);
    QCOMPARE(panel->color(), (Rgba{200 / 255.0f, 100 / 255.0f, 50 / 255.0f, 1}));
}

void TestHUDHack::keepsAGivenColourExactWhileShown()
{
    HUDHack* panel = HUDHack::shared();
    const Rgba colour{0.7f, 0.5f, 0.6f, 1};
    panel->setColor(colour);
    // 0.7 × 255 is 178.5, so a trip through 8 bits would come back as about 0.698 or 0.702.
    QCOMPARE(panel->color(), colour); // not the dialog's 8-bit rounding of it
    // A pick in the dialog replaces the exact colour kept from setColor().
    panel->setCurrentColor(QColor(10, 20, 30));
    QCOMPARE(panel->color(), (Rgba{10 / 255.0f, 20 / 255.0f, 30 / 255.0f, 1}));

    // Out-of-range components from a document are shown clamped.
    panel->setColor({1.5f, -0.25f, 0.5f, 1});
    QCOMPARE(panel->currentColor().red(), 255);
    QCOMPARE(panel->currentColor().green(), 0);
}

void TestHUDHack::orderFrontShowsItWithoutModality()
{
    HUDHack* panel = HUDHack::shared();
    // Hidden first, so that being visible afterwards is the work of orderFront().
    panel->hide();
    panel->orderFront();
    QVERIFY(QTest::qWaitForWindowExposed(panel));
    QVERIFY(panel->isVisible());
    QVERIFY(!QApplication::activeModalWidget());
    panel->hide();
}

void TestHUDHack::aDeletedPanelIsMadeAgain()
{
    // QPointer turns null when its object is destroyed, which makes the deletion observable.
    QPointer<HUDHack> first = HUDHack::shared();
    delete first.data();
    QVERIFY(!first);
    QVERIFY(!HUDHack::hasShared());
    HUDHack* second = HUDHack::shared();
    QVERIFY(second);
    QCOMPARE(second->windowTitle(), QStringLiteral("Colors"));
}

QTEST_MAIN(TestHUDHack)
#include "tst_hud_hack.moc"
