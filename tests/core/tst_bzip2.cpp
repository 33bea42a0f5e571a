#include "Bzip2.h"
#include "NamedException.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTest>
#include <algorithm>
#include <climits>
#include <vector>

namespace {

// Bytes that bzip2 cannot shrink much, so chunk boundaries land inside blocks.
QByteArray pseudoRandom(qsizetype size, quint32 seed)
{
    QByteArray bytes(size, '\0');
    for (qsizetype i = 0; i < size; ++i) {
        // Unsigned arithmetic wraps at 2^32 by definition, so a seed gives the same bytes on every
        // platform. The top byte is taken because the low bits of such a generator repeat after
        // short periods.
        seed = seed * 1664525u + 1013904223u;
        bytes[i] = static_cast<char>(seed >> 24);
    }
    return bytes;
}

// A failed check in here returns from this helper and not from the test that called it, though Qt
// Test still records the failure.
void expectFailure(const QByteArray& input)
{
    try {
        bunzip2(input);
        QFAIL("bunzip2 returned instead of throwing");
    } catch (const NamedException& e) {
        QCOMPARE(e.name(), QStringLiteral("bzip2"));
        QCOMPARE(e.reason(), QStringLiteral("BZ2_bzDecompress failed"));
        QCOMPARE(QByteArray(e.what()), QByteArray("bzip2: BZ2_bzDecompress failed"));
    }
}

} // namespace

class TestBzip2 : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void inflatesContent_data();
    void inflatesContent();
    void ignoresWhatFollowsTheFirstStream_data();
    void ignoresWhatFollowsTheFirstStream();
    void failures_data();
    void failures();
    void worksAgainAfterAFailure();
    void reportsProgressThroughTheInput();
    void boundStopsInflationJustPastIt_data();
    void boundStopsInflationJustPastIt();
    void boundDecidedFromTheFirstBytes();
    void boundHeldAtOnceOnlyWhenTheInputCanReachIt_data();
    void boundHeldAtOnceOnlyWhenTheInputCanReachIt();
    void largestInflation_data();
    void largestInflation();
    void conformanceCollection_data();
    void conformanceCollection();
};

void TestBzip2::inflatesContent_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("one byte") << QByteArray("x");
    // This row and the next two put the end of the content on a 10000-byte chunk boundary or one
    // byte past it, where an off-by-one in the output loop would lose or repeat data.
    QTest::newRow("one chunk exactly") << pseudoRandom(10000, 1);
    QTest::newRow("two chunks exactly") << pseudoRandom(20000, 2);
    QTest::newRow("one past a chunk") << pseudoRandom(10001, 3);
    // At 900k a block, 2,000,000 bytes need three blocks.
    QTest::newRow("several blocks") << pseudoRandom(2'000'000, 4);
    // The opposite extreme: very little input expands to 3 MB, so output has to keep flowing when
    // hardly any input is left.
    QTest::newRow("highly repetitive") << QByteArray(3'000'000, 'a');
}

void TestBzip2::inflatesContent()
{
    QFETCH(QByteArray, content);
    QCOMPARE(bunzip2(bzip2(content)), content);
}

void TestBzip2::ignoresWhatFollowsTheFirstStream_data()
{
    QTest::addColumn<QByteArray>("trailer");
    QTest::newRow("garbage") << QByteArray("not bzip2 at all \x00\xff", 19);
    QTest::newRow("second stream") << bzip2(QByteArray("second"));
    QTest::newRow("broken second stream") << bzip2(pseudoRandom(5000, 9)).left(100);
    QTest::newRow("a lone header") << QByteArray("BZh9");
}

void TestBzip2::ignoresWhatFollowsTheFirstStream()
{
    QFETCH(QByteArray, trailer);
    const QByteArray content = pseudoRandom(12345, 7);
    QCOMPARE(bunzip2(bzip2(content) + trailer), content);
}

void TestBzip2::failures_data()
{
    QTest::addColumn<QByteArray>("input");
    const QByteArray good = bzip2(pseudoRandom(30000, 5));

    QTest::newRow("empty input") << QByteArray();
    QTest::newRow("last byte removed") << good.left(good.size() - 1);
    QTest::newRow("cut in half") << good.left(good.size() / 2);
    QTest::newRow("header only") << QByteArray("BZh9");
    QTest::newRow("not bzip2") << QByteArray("plain text, no stream header here");

    QByteArray badMagic = good;
    badMagic[2] = 'x';
    QTest::newRow("bad magic") << badMagic;

    QByteArray badLevel = good;
    badLevel[3] = '0';
    QTest::newRow("block size 0") << badLevel;

    // The block's stored CRC follows the 4-byte stream header and the 6-byte
    // block magic.
    QByteArray badBlockCrc = good;
    badBlockCrc[10] = static_cast<char>(badBlockCrc[10] ^ 0x01);
    QTest::newRow("block CRC flipped") << badBlockCrc;

    QByteArray badData = good;
    badData[good.size() / 2] = static_cast<char>(badData[good.size() / 2] ^ 0x10);
    QTest::newRow("bit flipped in the data") << badData;

    // The combined stream CRC sits just before the final padding: flipping a
    // bit of the last bytes but one corrupts it.
    QByteArray badStreamCrc = good;
    badStreamCrc[good.size() - 2] = static_cast<char>(badStreamCrc[good.size() - 2] ^ 0x04);
    QTest::newRow("stream CRC flipped") << badStreamCrc;
}

void TestBzip2::failures()
{
    QFETCH(QByteArray, input);
    expectFailure(input);
}

void TestBzip2::worksAgainAfterAFailure()
{
    expectFailure(QByteArray("BZh9garbage"));
    const QByteArray content = pseudoRandom(25000, 11);
    QCOMPARE(bunzip2(bzip2(content)), content);
}

void TestBzip2::reportsProgressThroughTheInput()
{
    const QByteArray content = pseudoRandom(1'500'000, 21);
    const QByteArray compressed = bzip2(content) + QByteArray("trailing");
    std::vector<qsizetype> seen;
    QCOMPARE(bunzip2(compressed,
                     [&](qsizetype consumed, qsizetype total) {
                         QCOMPARE(total, compressed.size());
                         seen.push_back(consumed);
                     }),
             content);
    QVERIFY(seen.size() > 100); // one call per chunk of output
    QVERIFY(std::is_sorted(seen.begin(), seen.end()));
    // The trailing bytes are never consumed.
    QVERIFY(seen.back() <= compressed.size() - 8);
    QVERIFY(seen.back() > compressed.size() / 2);
}

void TestBzip2::boundStopsInflationJustPastIt_data()
{
    // 2 MB that bzip2 cannot shrink: three blocks of level 9, so corruption
    // late in the stream lies in a block after the first.
    QTest::addColumn<qsizetype>("bound");
    QTest::addColumn<double>("corruptAt");       // fraction of the compressed bytes; 0: none
    QTest::addColumn<qsizetype>("expectedSize"); // -1: the bzip2 error
    const qsizetype all = 2'000'000;
    QTest::newRow("far below") << qsizetype(1000) << 0.0 << qsizetype(1001);
    // Bound plus one is exactly one 10000-byte chunk, so the result ends where the chunk does.
    QTest::newRow("at a chunk's end") << qsizetype(9999) << 0.0 << qsizetype(10000);
    // Here bound plus one equals the full length: the result is the whole content, yet still
    // longer than the bound.
    QTest::newRow("one below the content") << all - 1 << 0.0 << all;
    QTest::newRow("exactly the content") << all << 0.0 << all;
    QTest::newRow("above the content") << all + 5 << 0.0 << all;
    // The damage lies in a block that is not needed for 1001 bytes, so no error may appear.
    QTest::newRow("corrupt after the bound") << qsizetype(1000) << 0.9 << qsizetype(1001);
    // The damage lies in the first block, which has to be decoded long before the bound is
    // reached.
    QTest::newRow("corrupt before the bound") << all - 10 << 0.1 << qsizetype(-1);
}

void TestBzip2::boundStopsInflationJustPastIt()
{
    QFETCH(qsizetype, bound);
    QFETCH(double, corruptAt);
    QFETCH(qsizetype, expectedSize);
    static const QByteArray content = pseudoRandom(2'000'000, 31);
    static const QByteArray good = bzip2(content);
    QByteArray input = good;
    if (corruptAt > 0) {
        const auto at = qsizetype(corruptAt * double(good.size()));
        input[at] = static_cast<char>(input[at] ^ 0x10);
    }
    const auto fixed = [bound](QByteArrayView) { return std::optional<qsizetype>(bound); };
    if (expectedSize < 0) {
        QVERIFY_THROWS_EXCEPTION(NamedException, bunzip2(input, {}, fixed));
        return;
    }
    // Past the bound it holds one byte more than the bound, no further: the
    // caller sees that the content is too long without its whole length.
    const QByteArray inflated = bunzip2(input, {}, fixed);
    QCOMPARE(inflated.size(), expectedSize);
    QVERIFY(inflated == content.left(expectedSize));
}

void TestBzip2::boundDecidedFromTheFirstBytes()
{
    // The bound comes from the content's start: here its first byte says how
    // long it may be, in kilobytes.
    QByteArray content = pseudoRandom(50'000, 41);
    content[0] = char(20);
    std::vector<qsizetype> asked;
    const QByteArray inflated = bunzip2(bzip2(content), {}, [&](QByteArrayView head) {
        asked.push_back(head.size());
        return head.isEmpty() ? std::nullopt : std::optional<qsizetype>(1000 * head[0]);
    });
    QCOMPARE(inflated.size(), 20'001);
    QVERIFY(inflated == content.left(20'001));
    // Asked until it could tell, not again.
    QCOMPARE(asked.size(), std::size_t(1));
    QVERIFY(asked[0] > 0);
    // A bound that never decides lets the whole stream through.
    QCOMPARE(bunzip2(bzip2(content), {}, [](QByteArrayView) { return std::optional<qsizetype>(); }),
             content);
}

void TestBzip2::boundHeldAtOnceOnlyWhenTheInputCanReachIt_data()
{
    // A megabyte of stream could inflate to some 2 TB, more than the test
    // machines grant in one block (the sanitizer's allocator refuses more
    // than 1 TiB, the kernel's default overcommit more than RAM and swap).
    QTest::addColumn<qsizetype>("beyondLargest"); // added to the largest inflation
    QTest::addColumn<bool>("heldAtOnce");
    QTest::newRow("the largest inflation") << qsizetype(0) << true;
    QTest::newRow("one byte beyond it") << qsizetype(1) << false;
    QTest::newRow("a petabyte beyond it") << (qsizetype(1) << 50) << false;
}

void TestBzip2::boundHeldAtOnceOnlyWhenTheInputCanReachIt()
{
    QFETCH(qsizetype, beyondLargest);
    QFETCH(bool, heldAtOnce);
    static const QByteArray content = pseudoRandom(1'000'000, 51);
    static const QByteArray compressed = bzip2(content);
    const qsizetype bound = bzip2LargestInflation(compressed.size()) + beyondLargest;
    QVERIFY(bound > qsizetype(1) << 40);
    const auto fixed = [bound](QByteArrayView) { return std::optional<qsizetype>(bound); };
    if (heldAtOnce) {
        QVERIFY_THROWS_EXCEPTION(std::bad_alloc, bunzip2(compressed, {}, fixed));
        return;
    }
    // Grown as it came, the stream ends far below the bound.
    QCOMPARE(bunzip2(compressed, {}, fixed), content);
}

void TestBzip2::largestInflation_data()
{
    QTest::addColumn<qsizetype>("compressed");
    QTest::addColumn<qsizetype>("largest");
    // A block takes at least 173 bits after the 32 of the stream header and
    // inflates to at most 900 000 / 5 · 259 bytes.
    QTest::newRow("no input") << qsizetype(0) << qsizetype(0);
    QTest::newRow("a byte short of a block") << qsizetype(25) << qsizetype(0);
    QTest::newRow("room for one block") << qsizetype(26) << qsizetype(46'620'000);
    QTest::newRow("room for two blocks") << qsizetype(48) << qsizetype(2 * 46'620'000);
    // Larger inputs are refused unread; the answer stays that of the largest
    // one taken, without overflowing.
    QTest::newRow("beyond what libbz2 takes")
        << (qsizetype(1) << 40) << ((qsizetype(UINT_MAX) * 8 - 32) / 173 * 46'620'000);
}

void TestBzip2::largestInflation()
{
    QFETCH(qsizetype, compressed);
    QFETCH(qsizetype, largest);
    QCOMPARE(bzip2LargestInflation(compressed), largest);
}

void TestBzip2::conformanceCollection_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("inflates");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QByteArray>("sha256");

    const QDir dir(QStringLiteral(QUENFAR_SHARED_TESTDATA "/bzip2"));
    QFile manifest(dir.filePath(QStringLiteral("MANIFEST.tsv")));
    if (!manifest.open(QIODevice::ReadOnly | QIODevice::Text)) {
        // Without any row QFETCH would have nothing to fetch; the empty path in this one tells the
        // test to skip.
        QTest::newRow("collection missing") << QString() << false << qint64(0) << QByteArray();
        return;
    }
    while (!manifest.atEnd()) {
        // Trimming removes trailing tabs along with the line end, so even a "fail" line needs a
        // non-empty fourth field to pass the count below.
        const QByteArray line = manifest.readLine().trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        // The fields are the file name relative to the collection, "inflate" or "fail", the
        // inflated size and its SHA-256. For "fail" the last two are not compared.
        const QList<QByteArray> f = line.split('\t');
        QVERIFY2(f.size() >= 4, line.constData());
        const bool inflates = f[1] == "inflate";
        QVERIFY2(inflates || f[1] == "fail", line.constData());
        QTest::newRow(f[0].constData()) << dir.filePath(QString::fromUtf8(f[0])) << inflates
                                        << (inflates ? f[2].toLongLong() : qint64(-1)) << f[3];
    }
}

void TestBzip2::conformanceCollection()
{
    QFETCH(QString, path);
    QFETCH(bool, inflates);
    QFETCH(qint64, size);
    QFETCH(QByteArray, sha256);
    if (path.isEmpty())
        QSKIP("the shared bzip2 collection (../shared/testdata/bzip2) is not present");

    QFile file(path);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
    const QByteArray input = file.readAll();
    if (!inflates) {
        expectFailure(input);
        return;
    }
    const QByteArray output = bunzip2(input);
    QCOMPARE(output.size(), size);
    // Where the collection's bombs reach it (lbzip2/ch255.bz2), no further.
    QVERIFY(output.size() <= bzip2LargestInflation(input.size()));
    QCOMPARE(QCryptographicHash::hash(output, QCryptographicHash::Sha256).toHex(), sha256);
}

QTEST_GUILESS_MAIN(TestBzip2)
#include "tst_bzip2.moc"
