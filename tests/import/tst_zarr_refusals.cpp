/*
 * Tests that the Zarr reader turns down bad stores with the right reason. Each row alters a small
 * valid array or its attributes, picks what lies at the first chunk's key and gives the words the
 * refusal must contain. The test writes these to a fresh numbered folder, then opens and reads the
 * store on a second thread and looks for the words in the ZarrError's detail. A time limit catches
 * a read that never returns. Since the starting array is valid, a refusal can be traced to the one
 * thing a row changed.
 */
#include "ZarrError.h"
#include "ZarrImage.h"
#include "ZarrLevelReader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <future>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

// Stores that are malformed, ask for what Quenfar does not read, or are
// hostile: each refused with its reason, in bounded time, before anything
// outside the store is read.
namespace {

// A bare 2 × 2 × 2 array of <u2 without compression, one chunk.
const char* const kGoodArray =
    R"({"zarr_format": 2, "shape": [2, 2, 2], "chunks": [2, 2, 2], "dtype": "<u2",
        "compressor": null, "fill_value": 0, "order": "C", "filters": null})";

// What writeChunk puts at the chunk's key. It travels through the data table as an int and is cast
// back in the test.
enum class Chunk { Good, InflatesPast, Fifo, LinkOutside, None };

// Makes a zlib stream, the form a "zlib" compressor stores its chunks in.
QByteArray deflated(const QByteArray& bytes)
{
    // The largest size the stream can need. compress() takes this as the room it has and
    // overwrites it with the bytes it wrote, to which the buffer is then cut.
    uLongf length = compressBound(uLong(bytes.size()));
    QByteArray out(qsizetype(length), '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &length,
             reinterpret_cast<const Bytef*>(bytes.constData()), uLong(bytes.size()));
    out.resize(qsizetype(length));
    return out;
}

// Ends the whole run on failure, because a QVERIFY in a helper would return only from the helper
// and let the test go on without its file.
void writeFile(const QString& path, const QByteArray& bytes)
{
    // Makes all missing folders above the file, so store1/0/.zarray creates both store1 and 0.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// The folder of `path` has to exist for the FIFO and the link, which do not create it; `outside`
// is used only for the link.
void writeChunk(const QString& path, Chunk chunk, const QString& outside)
{
    switch (chunk) {
    case Chunk::Good:
        // Exactly one chunk of the good array: 2 × 2 × 2 voxels of two bytes.
        return writeFile(path, QByteArray(16, '\1'));
    case Chunk::InflatesPast:
        // Inflates to 1 MiB where the array's metadata allows 16 bytes.
        return writeFile(path, deflated(QByteArray(1 << 20, '\1')));
    case Chunk::Fifo:
        // Opening a FIFO for reading normally blocks until something opens it for writing, which
        // nothing here does.
        if (::mkfifo(QFile::encodeName(path).constData(), 0600) != 0)
            qFatal("mkfifo failed");
        return;
    case Chunk::LinkOutside:
        // The target is a valid chunk of the right size, so only its place outside the store can
        // be the reason for a refusal.
        writeFile(outside, QByteArray(16, '\1'));
        if (!QFile::link(outside, path))
            qFatal("symlink failed");
        return;
    // An absent chunk is legal and stands for the fill value, so rows that use this have to be
    // refused for their metadata.
    case Chunk::None:
        return;
    }
}

// A group of one level "0" with `zattrs` as its attributes.
QString group(const QString& zattrs)
{
    // The G tells refusesWithItsReason to build a group; it is cut off before the attributes are
    // written.
    return QStringLiteral("G") + zattrs;
}

} // namespace

class TestZarrRefusals : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    // Raised for each row, so that every row gets a new folder and finds nothing left by an
    // earlier one.
    int count_ = 0;

private Q_SLOTS:
    void refusesWithItsReason_data()
    {
        QTest::addColumn<QString>("zarray");
        QTest::addColumn<QString>("zattrs"); // "G…": a group with these attributes, level "0"
        QTest::addColumn<int>("chunk");
        QTest::addColumn<QString>("reason");
        const QString good = QString::fromLatin1(kGoodArray);
        // Replaces every match in a copy of the good array. `from` has to match its text exactly,
        // spaces included, or the array stays good. "[2, 2, 2]" alone would change both shape and
        // chunks, so rows put the key in front.
        const auto with = [&](const char* from, const char* to) {
            QString text = good;
            text.replace(QString::fromLatin1(from), QString::fromLatin1(to));
            return text;
        };
        const auto row = [](const char* name, const QString& zarray, const QString& zattrs,
                            Chunk chunk, const char* reason) {
            // UTF-8, because some reasons contain curly quotes.
            QTest::newRow(name) << zarray << zattrs << int(chunk) << QString::fromUtf8(reason);
        };
        row("a filter, named",
            with("\"filters\": null", "\"filters\": [{\"id\": \"delta\", \"dtype\": \"<u2\"}]"), {},
            Chunk::Good, "filters delta are not read");
        // "v3" is a marker, not attributes. The good .zarray is written as well, so zarr.json has
        // to decide even beside a readable v2 array.
        row("Zarr v3 (zarr.json)", good, QStringLiteral("v3"), Chunk::Good,
            "is a Zarr v3 store (zarr.json)");
        row("zarr_format 3", with("\"zarr_format\": 2", "\"zarr_format\": 3"), {}, Chunk::Good,
            "zarr_format 3 is not 2");
        row("an unknown codec, named",
            with("\"compressor\": null", "\"compressor\": {\"id\": \"bz2\", \"level\": 1}"), {},
            Chunk::Good, "compressor \"bz2\" is not one Quenfar reads");
        row("an unknown Blosc codec, named",
            with("\"compressor\": null",
                 "\"compressor\": {\"id\": \"blosc\", \"cname\": \"lzma\"}"),
            {}, Chunk::Good, "compressor.cname \"lzma\" is not a Blosc codec");
        row("an unknown dtype", with("<u2", "<c8"), {}, Chunk::Good,
            "dtype \"<c8\" is not one Quenfar reads");
        // Each extent is 2^40, the largest allowed, and makes 2^39 chunks. Their product, 2^117,
        // exceeds 64 bits, so the count has to be refused before it wraps round to something
        // small.
        row("a shape whose chunk count overflows",
            with("\"shape\": [2, 2, 2]",
                 "\"shape\": [1099511627776, 1099511627776, 1099511627776]"),
            {}, Chunk::None, "shape and chunks make more than 4294967296 chunks");
        // 2^64 does not fit a 64-bit integer. The reason shows it with the digits of a double,
        // hence the different ending.
        row("an extent beyond 2^40",
            with("\"shape\": [2, 2, 2]", "\"shape\": [2, 2, 18446744073709551616]"), {},
            Chunk::None, "shape 18446744073709552000 is not an integer from 1 to 1099511627776");
        // 1024 × 1024 × 1024 voxels of two bytes are 2 GiB, twice the limit. The shape is
        // unchanged, so the number of chunks is no obstacle.
        row("a chunk of more than 1 GiB",
            with("\"chunks\": [2, 2, 2]", "\"chunks\": [1024, 1024, 1024]"), {}, Chunk::None,
            "chunks [1024,1024,1024] make chunks of more than 1073741824 bytes");
        row("a zero extent", with("\"shape\": [2, 2, 2]", "\"shape\": [2, 0, 2]"), {}, Chunk::None,
            "shape 0 is not an integer from 1 to 1099511627776");
        row("chunks of another rank", with("\"chunks\": [2, 2, 2]", "\"chunks\": [2, 2]"), {},
            Chunk::None, "chunks [2,2] is not a list of 3 to 3 integers");
        row("order K", with("\"order\": \"C\"", "\"order\": \"K\""), {}, Chunk::Good,
            "order \"K\" is neither \"C\" nor \"F\"");
        // The largest <u2 value is 65535.
        row("a fill value out of the dtype", with("\"fill_value\": 0", "\"fill_value\": 70000"), {},
            Chunk::None, "fill_value 70000 is no value of dtype <u2");
        row("a chunk that inflates past its size",
            with("\"compressor\": null", "\"compressor\": {\"id\": \"zlib\", \"level\": 1}"), {},
            Chunk::InflatesPast,
            "“0.0.0”: a chunk compressed by zlib inflates past its size of 16 bytes");
        row("a chunk that is a FIFO", good, {}, Chunk::Fifo, "“0.0.0” is not a regular file");
        row("a chunk linked outside the store", good, {}, Chunk::LinkOutside, "outside the store");
        // Chunks of 2 × 2 × 3 voxels need 24 bytes even where they reach past the array's edge;
        // the good chunk has 16.
        row("an uncompressed chunk of the wrong size",
            with("\"chunks\": [2, 2, 2]", "\"chunks\": [2, 2, 3]"), {}, Chunk::Good,
            "an uncompressed chunk holds 16 bytes; the chunk has 24");
        // The array itself lies in "0" as usual, so the path in the attributes is the only thing
        // wrong.
        row("\"..\" in a level's path", good,
            group(QStringLiteral(R"({"multiscales": [{"version": "0.4", "axes": [
                {"name": "z", "type": "space"}, {"name": "y", "type": "space"}, {"name": "x", "type": "space"}],
                "datasets": [{"path": "../0", "coordinateTransformations": [{"type": "scale", "scale": [1, 1, 1]}]}]}]})")),
            Chunk::Good, "path \"../0\" leaves the store");
        // The shape changes first, to [3, 2, 2, 2], which no longer contains "[2, 2, 2]"; the
        // second replacement therefore reaches only the chunks and makes them [1, 2, 2, 2].
        row("a channel axis of 3 channels, named",
            with("\"shape\": [2, 2, 2]", "\"shape\": [3, 2, 2, 2]")
                .replace(QStringLiteral("[2, 2, 2]"), QStringLiteral("[1, 2, 2, 2]")),
            group(QStringLiteral(
                R"({"multiscales": [{"version": "0.4", "axes": [{"name": "c", "type": "channel"},
                {"name": "z", "type": "space"}, {"name": "y", "type": "space"}, {"name": "x", "type": "space"}],
                "datasets": [{"path": "0", "coordinateTransformations": [{"type": "scale", "scale": [1, 1, 1, 1]}]}]}],
                "omero": {"channels": [{"label": "DAPI"}, {"label": "GFP"}, {"label": "mCherry"}]}})")),
            Chunk::None, "the image has 3 channels (DAPI, GFP, mCherry)");
        row("two spatial axes",
            with("\"shape\": [2, 2, 2]", "\"shape\": [2, 2]")
                .replace(QStringLiteral("[2, 2, 2]"), QStringLiteral("[2, 2]")),
            group(QStringLiteral(R"({"multiscales": [{"version": "0.4", "axes": [
                {"name": "y", "type": "space"}, {"name": "x", "type": "space"}],
                "datasets": [{"path": "0", "coordinateTransformations": [{"type": "scale", "scale": [1, 1]}]}]}]})")),
            Chunk::None, "the image has 2 spatial axes (y, x); a volume has three");
        // Here both lists are meant to change, so the bare "[2, 2, 2]" is replaced in shape and
        // chunks alike.
        row("space before time",
            QString(good).replace(QStringLiteral("[2, 2, 2]"), QStringLiteral("[2, 2, 2, 2]")),
            group(QStringLiteral(
                R"({"multiscales": [{"version": "0.4", "axes": [{"name": "z", "type": "space"},
                {"name": "t", "type": "time"}, {"name": "y", "type": "space"}, {"name": "x", "type": "space"}],
                "datasets": [{"path": "0", "coordinateTransformations": [{"type": "scale", "scale": [1, 1, 1, 1]}]}]}]})")),
            Chunk::None, "are not one time axis, one channel axis, then space");
        row("a negative scale", good,
            group(QStringLiteral(R"({"multiscales": [{"version": "0.4", "axes": [
                {"name": "z", "type": "space"}, {"name": "y", "type": "space"}, {"name": "x", "type": "space"}],
                "datasets": [{"path": "0", "coordinateTransformations": [{"type": "scale", "scale": [1, -1, 1]}]}]}]})")),
            Chunk::Good, "scale holds -1; every scale must be above 0");
        row("not JSON", QStringLiteral("{\"zarr_format\": 2,"), {}, Chunk::None,
            "“.zarray” is not JSON");
    }

    void refusesWithItsReason()
    {
        QFETCH(QString, zarray);
        QFETCH(QString, zattrs);
        QFETCH(int, chunk);
        QFETCH(QString, reason);
        const QString store = dir_.filePath(QStringLiteral("store%1").arg(++count_));
        // The array is the store itself unless a group is asked for, which moves it down to "0".
        QString array = store;
        if (zattrs == QLatin1String("v3")) {
            writeFile(store + QStringLiteral("/zarr.json"),
                      "{\"zarr_format\": 3, \"node_type\": \"array\"}");
        } else if (zattrs.startsWith(QLatin1Char('G'))) {
            writeFile(store + QStringLiteral("/.zgroup"), "{\"zarr_format\": 2}");
            writeFile(store + QStringLiteral("/.zattrs"), zattrs.mid(1).toUtf8());
            array = store + QStringLiteral("/0");
        }
        // Comes before the chunk because it also creates the folder that a FIFO or a link needs.
        writeFile(array + QStringLiteral("/.zarray"), zarray.toUtf8());
        // A key has one index per dimension, which is told from the text of the .zarray: four for
        // the channel row, two for the row of two axes, otherwise three.
        const QString key =
            zarray.contains(QLatin1String("[1, 2, 2, 2]"))        ? QStringLiteral("/0.0.0.0")
            : zarray.contains(QLatin1String("\"shape\": [2, 2]")) ? QStringLiteral("/0.0")
                                                                  : QStringLiteral("/0.0.0");
        writeChunk(array + key, Chunk(chunk),
                   dir_.filePath(QStringLiteral("outside%1").arg(count_)));

        // On a thread of its own, so that a read that blocks (a FIFO opened
        // for reading) fails the test within seconds instead of hanging it.
        auto reading = std::async(std::launch::async, [&]() -> QString {
            // The refusal may come from opening or from reading, so both are inside the try. An
            // exception of another type is kept by the future and thrown again by get().
            try {
                const ZarrImage image = ZarrImage::open(store);
                ZarrLevelReader::read(image, 0, 0, std::nullopt);
            } catch (const ZarrError& error) {
                return error.detail();
            }
            // Contains none of the reasons, so a store that is read without complaint fails the
            // final check.
            return QStringLiteral("(read without a refusal)");
        });
        // Has to end the process, not just the test: the destructor of a future from std::async
        // waits for its thread, so an ordinary return would hang on the blocked read.
        if (reading.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
            qFatal("reading the store did not end within 10 s");
        const QString detail = reading.get();
        // Looks for the reason within the detail, which may say more, such as the file concerned.
        QVERIFY2(detail.contains(reason), qPrintable(detail));
    }
};

QTEST_GUILESS_MAIN(TestZarrRefusals)
#include "tst_zarr_refusals.moc"
