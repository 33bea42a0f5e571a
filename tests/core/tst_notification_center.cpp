/*
 * Checks the notification hub with callbacks that count their calls: each test registers observers
 * under a name, posts, and compares the counters straight afterwards. An observer is known only by
 * its address, so plain local ints serve as observers. No event loop runs between a post and its
 * checks, so a hub that queued its deliveries would fail here.
 */
#include "NotificationCenter.h"

#include <QTest>

class TestNotificationCenter : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void deliversSynchronouslyToEveryObserver();
    void observerRemovedDuringDeliveryIsNotCalled();
    void removalByName();
};

void TestNotificationCenter::deliversSynchronouslyToEveryObserver()
{
    NotificationCenter center;
    int a = 0, b = 0, other = 0;
    const void* seen = nullptr;
    int tagA = 0, tagB = 0, tagC = 0;
    center.addObserver(&tagA, QStringLiteral("TransferFunctionChanged"),
                       [&](const Notification& n) {
                           ++a;
                           seen = n.object;
                       });
    center.addObserver(&tagB, QStringLiteral("TransferFunctionChanged"),
                       [&](const Notification&) { ++b; });
    center.addObserver(&tagC, QStringLiteral("Other"), [&](const Notification&) { ++other; });
    int sender = 0;
    center.post(QStringLiteral("TransferFunctionChanged"), &sender);
    QCOMPARE(a, 1);
    QCOMPARE(b, 1);
    QCOMPARE(other, 0);
    QCOMPARE(seen, static_cast<const void*>(&sender));
}

void TestNotificationCenter::observerRemovedDuringDeliveryIsNotCalled()
{
    NotificationCenter center;
    int first = 0, second = 0;
    int secondCalls = 0;
    // This case depends on delivery in the order of adding: the first callback removes the second
    // observer while the same post is still under way, and the second has to be passed over.
    center.addObserver(&first, QStringLiteral("N"),
                       [&](const Notification&) { center.removeObserver(&second); });
    center.addObserver(&second, QStringLiteral("N"), [&](const Notification&) { ++secondCalls; });
    center.post(QStringLiteral("N"), nullptr);
    QCOMPARE(secondCalls, 0);
    QCOMPARE(center.observerCount(QStringLiteral("N")), 1);
}

void TestNotificationCenter::removalByName()
{
    NotificationCenter center;
    int observer = 0;
    int calls = 0;
    center.addObserver(&observer, QStringLiteral("A"), [&](const Notification&) { ++calls; });
    center.addObserver(&observer, QStringLiteral("B"), [&](const Notification&) { ++calls; });
    // Drops only this observer's entry for A, so of the two posts that follow just B is counted.
    center.removeObserver(&observer, QStringLiteral("A"));
    center.post(QStringLiteral("A"), nullptr);
    center.post(QStringLiteral("B"), nullptr);
    QCOMPARE(calls, 1);
    // Without a name, the entries left under other names go too, so the next post of B leaves the
    // count at 1.
    center.removeObserver(&observer);
    center.post(QStringLiteral("B"), nullptr);
    QCOMPARE(calls, 1);
}

QTEST_GUILESS_MAIN(TestNotificationCenter)
#include "tst_notification_center.moc"
