#include "AvailableMemory.h"

#include <QTest>

// The memory a reading may take comes from /proc/meminfo's estimate; a
// text that does not hold it as the kernel writes it gives nothing, so that
// the caller falls back on the physical memory.
class TestAvailableMemory : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void parsesTheKernelsEstimate_data();
    void parsesTheKernelsEstimate();
};

void TestAvailableMemory::parsesTheKernelsEstimate_data()
{
    QTest::addColumn<QByteArray>("meminfo");
    QTest::addColumn<qint64>("bytes"); // −1: nothing
    QTest::newRow("as the kernel writes it")
        << QByteArray("MemTotal:       24568916 kB\nMemFree:        20000000 kB\n"
                      "MemAvailable:   22000000 kB\nBuffers:           1234 kB\n")
        << qint64(22000000) * 1024;
    QTest::newRow("first line") << QByteArray("MemAvailable: 1 kB\n") << qint64(1024);
    QTest::newRow("missing (kernels before 3.14)")
        << QByteArray("MemTotal: 100 kB\nMemFree: 50 kB\n") << qint64(-1);
    QTest::newRow("another unit") << QByteArray("MemAvailable: 100 MB\n") << qint64(-1);
    QTest::newRow("not a number") << QByteArray("MemAvailable: many kB\n") << qint64(-1);
    QTest::newRow("beyond 64 bits in bytes")
        << QByteArray("MemAvailable: 18014398509481984 kB\n") << qint64(-1);
    QTest::newRow("a key that only begins alike")
        << QByteArray("MemAvailableX: 5 kB\n") << qint64(-1);
}

void TestAvailableMemory::parsesTheKernelsEstimate()
{
    QFETCH(QByteArray, meminfo);
    QFETCH(qint64, bytes);
    const std::optional<std::uint64_t> parsed = AvailableMemory::parse(meminfo);
    if (bytes < 0)
        QVERIFY(!parsed);
    else
        QCOMPARE(parsed, std::optional(std::uint64_t(bytes)));
}

QTEST_GUILESS_MAIN(TestAvailableMemory)
#include "tst_available_memory.moc"
