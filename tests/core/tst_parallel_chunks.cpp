// Work split over the cores: every item exactly once, in chunks that do not
// overlap, and a chunk's failure reaches the caller.

#include "ParallelChunks.h"

#include <QTest>
#include <atomic>
#include <stdexcept>
#include <vector>

class TestParallelChunks : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void everyItemOnce_data();
    void everyItemOnce();
    void aFailingChunkThrowsHere();
};

void TestParallelChunks::everyItemOnce_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("minimumChunk");
    QTest::newRow("nothing") << 0 << 8;
    QTest::newRow("less than a chunk") << 5 << 8;
    QTest::newRow("a few chunks") << 40 << 8;
    QTest::newRow("more chunks than cores") << 100003 << 1;
}

void TestParallelChunks::everyItemOnce()
{
    QFETCH(int, count);
    QFETCH(int, minimumChunk);
    // One slot more than there are items, to catch a chunk that runs past the end. The counters
    // are atomic because chunks may run at the same time.
    std::vector<std::atomic<int>> seen(std::size_t(count) + 1);
    std::atomic<int> chunks{0};
    ParallelChunks::run(std::size_t(count), std::size_t(minimumChunk),
                        [&](std::size_t from, std::size_t to) {
                            ++chunks;
                            for (std::size_t i = from; i < to; ++i)
                                ++seen[i];
                        });
    for (int i = 0; i < count; ++i)
        QCOMPARE(seen[std::size_t(i)].load(), 1);
    QCOMPARE(seen[std::size_t(count)].load(), 0);
    // Holds for a count of 0 too: the callback is still called, with nothing to do.
    QVERIFY(chunks >= 1);
    // No chunk may fall below the minimum unless there is just one: 40 items at 8 give at most 5
    // chunks, while 5 items give 5 / 8 = 0, raised to 1.
    QVERIFY(count == 0 || chunks <= std::max(1, count / minimumChunk));
}

void TestParallelChunks::aFailingChunkThrowsHere()
{
    std::atomic<int> started{0};
    std::atomic<int> finished{0};
    bool thrown = false;
    try {
        ParallelChunks::run(1000, 10, [&](std::size_t from, std::size_t to) {
            ++started;
            // The ranges are half open and do not overlap, so exactly one chunk holds item 500. It
            // counts as started but not as finished, hence the difference of 1 below.
            if (from <= 500 && 500 < to)
                throw std::runtime_error("chunk");
            ++finished;
        });
    } catch (const std::runtime_error&) {
        thrown = true;
    }
    QVERIFY(thrown);
    // The other chunks ran to their end before it came out.
    QCOMPARE(finished.load(), started.load() - 1);
}

QTEST_APPLESS_MAIN(TestParallelChunks)
#include "tst_parallel_chunks.moc"
