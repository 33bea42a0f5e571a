#include "Bzip2.h"
#include "Bzip2BlockSplit.h"
#include "NamedException.h"
#include "ParallelBunzip2.h"

#include <QTest>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

namespace {

// Bytes with some structure (runs and a small alphabet now and then), so
// that blocks end at varied bit offsets.
QByteArray varied(qsizetype size, quint32 seed)
{
    QByteArray bytes(size, '\0');
    for (qsizetype i = 0; i < size; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const quint32 r = seed >> 24;
        bytes[i] = (i / 4096) % 3 == 0 ? char('a' + r % 4) : char(r);
    }
    return bytes;
}

// Where the block magic starts, bit by bit: slow and plain, to hold the
// split's search to.
std::vector<std::int64_t> blockStarts(const QByteArray& bytes)
{
    std::vector<std::int64_t> starts;
    std::uint64_t window = 0;
    const std::int64_t bits = std::int64_t(bytes.size()) * 8;
    for (std::int64_t bit = 0; bit < bits; ++bit) {
        window =
            ((window << 1) | ((std::uint8_t(bytes[qsizetype(bit / 8)]) >> (7 - bit % 8)) & 1u)) &
            0xffffffffffffu;
        if (bit >= 47 && window == Bzip2BlockSplit::kBlockMagic)
            starts.push_back(bit - 47);
    }
    return starts;
}

QByteArray flipBit(QByteArray bytes, std::int64_t bit)
{
    bytes[qsizetype(bit / 8)] = char(bytes[qsizetype(bit / 8)] ^ (0x80 >> (bit % 8)));
    return bytes;
}

// Data, or that inflation failed.
struct Verdict {
    bool inflated = false;
    QByteArray bytes;
    bool operator==(const Verdict&) const = default;
};

Verdict verdictOf(const std::function<QByteArray()>& inflate)
{
    try {
        return {true, inflate()};
    } catch (const NamedException& e) {
        if (e.name() != QStringLiteral("bzip2") ||
            e.reason() != QStringLiteral("BZ2_bzDecompress failed"))
            qFatal("unexpected exception: %s", e.what());
        return {false, {}};
    }
}

// A stream of level 1 whose second or later block starts at `offset`
// modulo 8 (the first is always at bit 32).
QByteArray streamWithABlockAtOffset(int offset)
{
    for (quint32 seed = 1; seed < 400; ++seed) {
        const QByteArray stream = bzip2(varied(250'000, seed), 1);
        const std::vector<std::int64_t> starts = blockStarts(stream);
        if (std::any_of(starts.begin() + 1, starts.end(),
                        [&](std::int64_t s) { return s % 8 == offset; }))
            return stream;
    }
    qFatal("no stream of level 1 with a block at bit offset %d", offset);
}

const QByteArray& threeBlocks()
{
    static const QByteArray stream = bzip2(varied(250'000, 77), 1);
    return stream;
}

} // namespace

class TestParallelBunzip2 : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void splitFindsEveryBlock_data();
    void splitFindsEveryBlock();
    void sameVerdictAsSequential_data();
    void sameVerdictAsSequential();
    void progressOnTheCallingThreadToTheEnd();
    void callbackExceptionsPassThrough_data();
    void callbackExceptionsPassThrough();
};

void TestParallelBunzip2::splitFindsEveryBlock_data()
{
    QTest::addColumn<QByteArray>("stream");
    for (int offset = 0; offset < 8; ++offset)
        QTest::addRow("a block at bit offset %d", offset) << streamWithABlockAtOffset(offset);
    QTest::newRow("level 9, several blocks") << bzip2(varied(2'000'000, 3), 9);
}

void TestParallelBunzip2::splitFindsEveryBlock()
{
    QFETCH(QByteArray, stream);
    const std::optional<Bzip2BlockSplit> split = Bzip2BlockSplit::find(stream);
    QVERIFY(split);
    const std::vector<std::int64_t> starts = blockStarts(stream);
    QVERIFY(starts.size() >= 3);
    QCOMPARE(split->blocks().size(), starts.size());
    for (std::size_t i = 0; i < starts.size(); ++i) {
        QCOMPARE(split->blocks()[i].beginBit, starts[i]);
        QCOMPARE(split->blocks()[i].endBit,
                 i + 1 < starts.size() ? starts[i + 1] : split->endBit());
    }
    QCOMPARE(split->combinedCrc(), split->storedStreamCrc());
}

void TestParallelBunzip2::sameVerdictAsSequential_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<bool>("parallel"); // the split checks out and gives the verdict

    for (int offset = 0; offset < 8; ++offset)
        QTest::addRow("a block at bit offset %d", offset)
            << streamWithABlockAtOffset(offset) << true;
    QTest::newRow("one block exactly") << bzip2(varied(50'000, 5), 9) << true;
    QTest::newRow("level 9, several blocks") << bzip2(varied(2'000'000, 3), 9) << true;
    QTest::newRow("long runs") << bzip2(QByteArray(3'000'000, 'a'), 9) << true;
    QTest::newRow("empty stream") << bzip2(QByteArray(), 9) << false;

    const QByteArray good = threeBlocks();
    const std::vector<std::int64_t> starts = blockStarts(good);
    const std::int64_t second = starts.at(1);
    const std::int64_t third = starts.at(2);
    QTest::newRow("a block CRC flipped") << flipBit(good, second + 48 + 5) << false;
    QTest::newRow("the last block's CRC flipped") << flipBit(good, third + 48 + 31) << false;
    // The combined CRC takes the 32 bits after the end magic, which ends
    // the stream with at most 7 bits of padding.
    QTest::newRow("the combined CRC flipped") << flipBit(good, good.size() * 8 - 8 - 3) << false;
    QTest::newRow("a bit flipped in a block's data")
        << flipBit(good, (second + third) / 2) << false;
    QTest::newRow("concatenated streams") << good + bzip2(QByteArray("second"), 9) << false;
    QTest::newRow("the same stream twice") << good + good << false;
    QTest::newRow("trailing bytes") << good + QByteArray("\0\0garbage", 9) << false;
    QTest::newRow("a block magic in the trailing bytes")
        << good + QByteArray("\x31\x41\x59\x26\x53\x59 more", 11) << false;
    QTest::newRow("truncated by a byte") << good.left(good.size() - 1) << false;
    QTest::newRow("cut within the second block") << good.left(qsizetype(third / 8) - 100) << false;

    // Compressed bits that hold a magic away from a block's start: spliced
    // into the second block, at a bit offset other than the blocks'.
    const auto splice = [&](std::uint64_t magic, std::int64_t at) {
        QByteArray bytes = good;
        for (int i = 0; i < 48; ++i) {
            const std::int64_t bit = at + i;
            const bool one = (magic >> (47 - i)) & 1u;
            const bool is = (std::uint8_t(bytes[qsizetype(bit / 8)]) >> (7 - bit % 8)) & 1u;
            if (one != is)
                bytes = flipBit(bytes, bit);
        }
        return bytes;
    };
    const std::int64_t inside = second + (third - second) / 3 + 3;
    QTest::newRow("a false block magic inside a block")
        << splice(Bzip2BlockSplit::kBlockMagic, inside) << false;
    QTest::newRow("a false end magic inside a block")
        << splice(Bzip2BlockSplit::kEndMagic, inside) << false;
    // A block made of a block's start and the end of the next, joined by
    // a false magic: each piece is a plausible block by its bounds alone.
    QTest::newRow("a false block magic just after a block's header")
        << splice(Bzip2BlockSplit::kBlockMagic, second + 48 + 32 + 7) << false;
}

void TestParallelBunzip2::sameVerdictAsSequential()
{
    QFETCH(QByteArray, input);
    QFETCH(bool, parallel);
    const Verdict sequential = verdictOf([&] { return bunzip2Sequential(input); });
    const std::optional<QByteArray> inParallel = ParallelBunzip2::inflate(input);
    QCOMPARE(inParallel.has_value(), parallel);
    if (inParallel) {
        QVERIFY(sequential.inflated);
        QCOMPARE(inParallel->size(), sequential.bytes.size());
        QVERIFY(*inParallel == sequential.bytes);
    }
    const Verdict verdict = verdictOf([&] { return bunzip2(input); });
    QCOMPARE(verdict.inflated, sequential.inflated);
    QVERIFY(verdict.bytes == sequential.bytes);
}

void TestParallelBunzip2::progressOnTheCallingThreadToTheEnd()
{
    // Some twenty blocks of level 1.
    const QByteArray content = varied(2'000'000, 9);
    const QByteArray compressed = bzip2(content, 1);
    const std::thread::id caller = std::this_thread::get_id();
    std::vector<qsizetype> seen;
    bool elsewhere = false;
    const std::optional<QByteArray> inflated =
        ParallelBunzip2::inflate(compressed, [&](qsizetype consumed, qsizetype total) {
            elsewhere =
                elsewhere || std::this_thread::get_id() != caller || total != compressed.size();
            seen.push_back(consumed);
        });
    QVERIFY(inflated);
    QVERIFY(*inflated == content);
    QVERIFY(!elsewhere);
    QVERIFY(!seen.empty());
    QVERIFY(std::adjacent_find(seen.begin(), seen.end(), std::greater_equal<>()) == seen.end());
    // The whole input, told once, last: what takes the dialog down.
    QCOMPARE(seen.back(), compressed.size());
    QVERIFY(std::count(seen.begin(), seen.end(), compressed.size()) == 1);
}

void TestParallelBunzip2::callbackExceptionsPassThrough_data()
{
    QTest::addColumn<bool>("fromProgress");
    QTest::newRow("progress") << true;
    QTest::newRow("bound") << false;
}

void TestParallelBunzip2::callbackExceptionsPassThrough()
{
    // As a cancelled inflation ends: with the callback's own exception,
    // not with a fall back to the chunked inflation.
    QFETCH(bool, fromProgress);
    struct Cancelled {};
    const QByteArray compressed = bzip2(varied(2'000'000, 13), 1);
    int calls = 0;
    const InflationProgress progress = [&](qsizetype, qsizetype) {
        ++calls;
        throw Cancelled{};
    };
    const InflationBound bound = [&](QByteArrayView) -> std::optional<qsizetype> {
        ++calls;
        throw Cancelled{};
    };
    QVERIFY_THROWS_EXCEPTION(Cancelled, bunzip2(compressed, fromProgress ? progress : nullptr,
                                                fromProgress ? nullptr : bound));
    QCOMPARE(calls, 1);
}

QTEST_GUILESS_MAIN(TestParallelBunzip2)
#include "tst_parallel_bunzip2.moc"
