/*
 * Writes a 16-bit volume as an OME-Zarr group of levels "0", "1" and so on, each halved from the
 * one before until the longest side is at most kLargestCoarseSide. The store is built in a
 * temporary folder beside the target, flushed, and only then renamed into place, so a cancelled or
 * failed build leaves the target as it was. PyramidWriting fixes the level sizes first, then makes
 * and writes one level at a time, its chunks encoded in parallel batches. Progress is reported,
 * and cancelling noticed, between batches.
 */
#include "ZarrPyramidWriter.h"

#include "IntensityMapping.h"
#include "ParallelChunks.h"
#include "Volume.h"
#include "ZarrError.h"
#include "ZarrHalving.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Bounds the buffer each parallel task allocates: a side of 1024 already takes 2 · 1024³ =
// 2147483648 bytes.
constexpr int kMaxChunk = 1024;
constexpr std::size_t kChunksPerThreadInBatch = 4;

// `voxels` points either at the caller's memory or into `owned`. A move keeps that pointer good,
// but a copy would still point into the original's `owned`. Sizes are x, y, z; voxels take two
// bytes each, x fastest.
struct Level {
    std::vector<unsigned char> owned; // empty for level 0, which is the source's
    const unsigned char* voxels;
    std::array<std::int64_t, 3> size;
};

[[noreturn]] void failed(const QString& what, int error)
{
    throw ZarrError(QStringLiteral("%1: %2").arg(what, qt_error_string(error)));
}

void writeFile(const QString& path, const char* data, std::size_t size)
{
    const QByteArray name = QFile::encodeName(path);
    // O_EXCL makes an existing file an error: the store's folder is new and each file is written
    // once, so nothing may be there yet.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        failed(QStringLiteral("“%1” could not be made").arg(path), errno);
    std::size_t done = 0;
    // write may take fewer bytes than asked, so the loop goes on from `done`; a signal that
    // interrupts it only repeats the call.
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // Kept before close, which may set errno itself. A write of 0 bytes sets no errno and
            // could repeat for ever, so it is reported as a full disk.
            const int error = n < 0 ? errno : ENOSPC;
            ::close(fd);
            failed(QStringLiteral("“%1” could not be written").arg(path), error);
        }
        done += std::size_t(n);
    }
    // Some file systems report a failed write only at close, so its result counts too.
    if (::close(fd) != 0)
        failed(QStringLiteral("“%1” could not be written").arg(path), errno);
}

void writeJson(const QString& path, const QJsonObject& object)
{
    const QByteArray text = QJsonDocument(object).toJson(QJsonDocument::Indented);
    writeFile(path, text.constData(), std::size_t(text.size()));
}

void makeFolder(const QString& path)
{
    // A name already there is accepted, unlike in makeTemporaryFolder, where it means that another
    // name must be tried.
    if (::mkdir(QFile::encodeName(path).constData(), 0777) != 0 && errno != EEXIST)
        failed(QStringLiteral("the folder “%1” could not be made").arg(path), errno);
}

// x, y, z reversed into the axes' order z, y, x.
QJsonArray zyx(const std::array<double, 3>& v)
{
    return QJsonArray{v[2], v[1], v[0]};
}

// These values must agree with extract and writeChunk: "<u2" and order C with the bytes copied
// unchanged, x fastest; the separator "/" with the nested chunk folders; and the fill value 0 with
// the chunks left out because they hold only 0.
QJsonObject arrayMetadata(const Level& level, int chunk, const ZarrCodec& codec)
{
    return QJsonObject{
        {QStringLiteral("zarr_format"), 2},
        {QStringLiteral("shape"),
         QJsonArray{qint64(level.size[2]), qint64(level.size[1]), qint64(level.size[0])}},
        {QStringLiteral("chunks"), QJsonArray{chunk, chunk, chunk}},
        {QStringLiteral("dtype"), QStringLiteral("<u2")},
        {QStringLiteral("compressor"), codec.json()},
        {QStringLiteral("fill_value"), 0},
        {QStringLiteral("order"), QStringLiteral("C")},
        {QStringLiteral("filters"), QJsonValue(QJsonValue::Null)},
        {QStringLiteral("dimension_separator"), QStringLiteral("/")},
    };
}

QJsonObject groupAttributes(const ZarrPyramidWriter::Source& source, int levels,
                            const QString& name)
{
    QJsonArray axes;
    for (const char* axis : {"z", "y", "x"}) {
        QJsonObject entry{{QStringLiteral("name"), QString::fromLatin1(axis)},
                          {QStringLiteral("type"), QStringLiteral("space")}};
        if (!source.unit.isEmpty())
            entry.insert(QStringLiteral("unit"), source.unit);
        axes.append(entry);
    }
    QJsonArray datasets;
    for (int level = 0; level < levels; ++level) {
        // A level-k voxel is the mean of 2^k source voxels along each axis:
        // its centre lies (2^k − 1) / 2 source voxels past the first's.
        const double factor = double(std::int64_t(1) << level);
        std::array<double, 3> scale{};
        std::array<double, 3> shift{};
        // With spacing 0.5 and origin 10, level 2 has factor 4: scale 0.5 · 4 = 2 and shift 10 +
        // 0.5 · 3 / 2 = 10.75. Level 0 has factor 1 and keeps the source's origin.
        for (std::size_t a = 0; a < 3; ++a) {
            scale[a] = source.spacing[a] * factor;
            shift[a] = source.origin[a] + source.spacing[a] * (factor - 1.0) / 2.0;
        }
        datasets.append(QJsonObject{
            {QStringLiteral("path"), QString::number(level)},
            {QStringLiteral("coordinateTransformations"),
             QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("scale")},
                                    {QStringLiteral("scale"), zyx(scale)}},
                        QJsonObject{{QStringLiteral("type"), QStringLiteral("translation")},
                                    {QStringLiteral("translation"), zyx(shift)}}}}});
    }
    const QJsonObject image{{QStringLiteral("version"), QStringLiteral("0.4")},
                            {QStringLiteral("name"), name},
                            {QStringLiteral("axes"), axes},
                            {QStringLiteral("datasets"), datasets},
                            {QStringLiteral("type"), QStringLiteral("mean")}};
    QJsonObject attributes{{QStringLiteral("multiscales"), QJsonArray{image}}};
    if (source.window) {
        // start and end are the range to display; min and max span all 16-bit values. Without a
        // window the whole `omero` entry is left out.
        const QJsonObject window{{QStringLiteral("start"), source.window->first},
                                 {QStringLiteral("end"), source.window->second},
                                 {QStringLiteral("min"), 0},
                                 {QStringLiteral("max"), 65535}};
        attributes.insert(
            QStringLiteral("omero"),
            QJsonObject{{QStringLiteral("channels"),
                         QJsonArray{QJsonObject{{QStringLiteral("window"), window}}}}});
    }
    return attributes;
}

// Chunks along x, y and z, rounded up so that a partial chunk at the far edge counts: 130 voxels
// in chunks of 64 give 193 / 64 = 3, and 128 give 191 / 64 = 2.
std::array<std::int64_t, 3> grid(const Level& level, int chunk)
{
    return {(level.size[0] + chunk - 1) / chunk, (level.size[1] + chunk - 1) / chunk,
            (level.size[2] + chunk - 1) / chunk};
}

// Chunk `n` (z slowest) of a level into `buffer` (chunk³ words, the part
// outside the volume 0); false when it holds only 0.
bool extract(const Level& level, int chunk, std::size_t n, std::vector<unsigned char>& buffer,
             std::array<std::int64_t, 3>* cell)
{
    // Undoes n = (z · g[1] + y) · g[0] + x. In a grid 3 wide and 2 high, n = 7 gives x = 7 % 3 =
    // 1, y = 2 % 2 = 0 and z = 2 / 2 = 1.
    const std::array<std::int64_t, 3> g = grid(level, chunk);
    *cell = {std::int64_t(n) % g[0], std::int64_t(n) / g[0] % g[1], std::int64_t(n) / g[0] / g[1]};
    // The buffer is reused from chunk to chunk, so without this an edge chunk would keep its
    // predecessor's voxels outside the volume.
    std::fill(buffer.begin(), buffer.end(), 0);
    const std::int64_t c = chunk;
    const std::int64_t x0 = (*cell)[0] * c;
    // For a size of 130 and chunks of 64, the third chunk starts at x0 = 128 and has only 2 voxels
    // per row to copy.
    const std::int64_t width = std::min(c, level.size[0] - x0);
    for (std::int64_t z = 0; z < std::min(c, level.size[2] - (*cell)[2] * c); ++z)
        for (std::int64_t y = 0; y < std::min(c, level.size[1] - (*cell)[1] * c); ++y) {
            // Counted in voxels, hence the factor 2 in the copy. Rows lie level.size[0] apart in
            // the level but a full chunk side apart in the buffer.
            const std::int64_t from =
                (((*cell)[2] * c + z) * level.size[1] + (*cell)[1] * c + y) * level.size[0] + x0;
            std::memcpy(buffer.data() + 2 * ((z * c + y) * c), level.voxels + 2 * from,
                        std::size_t(2 * width));
        }
    return std::any_of(buffer.begin(), buffer.end(), [](unsigned char b) { return b != 0; });
}

// Holds the source and the progress callback by reference, so both must outlive it. levels_ has
// its final length after construction; write then fills in the voxels level by level.
class PyramidWriting {
public:
    PyramidWriting(const ZarrPyramidWriter::Source& source,
                   const ZarrPyramidWriter::Options& options,
                   const ZarrPyramidWriter::Progress& progress)
        : source_(source), chunk_(options.chunk), codec_(ZarrCodec::forWriting(options.compressor)),
          progress_(progress)
    {
        levels_.push_back({{}, source.voxels, source.size});
        while (std::max({levels_.back().size[0], levels_.back().size[1], levels_.back().size[2]}) >
               ZarrPyramidWriter::kLargestCoarseSide) {
            // Sizes only, for the progress's total; each level's voxels are
            // made when it is written.
            levels_.push_back({{}, nullptr, ZarrHalving::halvedSize(levels_.back().size)});
        }
        // Chunks that turn out to hold only 0 count as well, so that done_ reaches exactly this
        // total.
        for (const Level& level : levels_) {
            const std::array<std::int64_t, 3> g = grid(level, chunk_);
            totalChunks_ += std::size_t(g[0] * g[1] * g[2]);
        }
    }

    // False when cancelled.
    bool write(const QString& folder, const QString& name)
    {
        writeJson(folder + QStringLiteral("/.zgroup"),
                  QJsonObject{{QStringLiteral("zarr_format"), 2}});
        // The attributes can name the levels before any is written, as the constructor has already
        // settled their number.
        writeJson(folder + QStringLiteral("/.zattrs"),
                  groupAttributes(source_, int(levels_.size()), name));
        for (std::size_t index = 0; index < levels_.size(); ++index) {
            if (index > 0) {
                Level& previous = levels_[index - 1];
                // Each level is made from the one just before, which must therefore still be in
                // memory.
                levels_[index].owned = ZarrHalving::halve(previous.voxels, previous.size);
                levels_[index].voxels = levels_[index].owned.data();
                // Level 0 owns nothing, so freeing starts with level 1. The swap gives the memory
                // back, which clear would not; previous.voxels then dangles, but no later step
                // reads it.
                if (index > 1)
                    std::vector<unsigned char>().swap(previous.owned);
            }
            if (!writeLevel(folder + QLatin1Char('/') + QString::number(index), levels_[index]))
                return false;
        }
        return true;
    }

private:
    bool writeLevel(const QString& folder, const Level& level)
    {
        makeFolder(folder);
        writeJson(folder + QStringLiteral("/.zarray"), arrayMetadata(level, chunk_, codec_));
        const std::array<std::int64_t, 3> g = grid(level, chunk_);
        // The z and y folders are made before the parallel part, so the tasks only have to create
        // files in them.
        for (std::int64_t z = 0; z < g[2]; ++z) {
            makeFolder(folder + QStringLiteral("/%1").arg(z));
            for (std::int64_t y = 0; y < g[1]; ++y)
                makeFolder(folder + QStringLiteral("/%1/%2").arg(z).arg(y));
        }
        const std::size_t count = std::size_t(g[0] * g[1] * g[2]);
        // hardware_concurrency may return 0, hence the floor of 1. With 8 threads a batch is 32
        // chunks: larger batches would delay progress and cancelling, smaller ones would make the
        // threads wait for each other more often.
        const std::size_t batch =
            kChunksPerThreadInBatch * std::max(1u, std::thread::hardware_concurrency());
        for (std::size_t first = 0; first < count; first += batch) {
            const std::size_t last = std::min(count, first + batch);
            ParallelChunks::run(last - first, 1, [&](std::size_t begin, std::size_t end) {
                // Each call has its own buffer, so tasks share nothing they write to. The
                // std::size_t comes first to keep the whole product out of int, which 2 · 1024³
                // would overflow.
                std::vector<unsigned char> buffer(std::size_t(2) * chunk_ * chunk_ * chunk_);
                // begin and end count within the batch; adding `first` gives the chunk's number in
                // the level.
                for (std::size_t n = first + begin; n < first + end; ++n)
                    writeChunk(folder, level, n, buffer);
            });
            // Updated outside the parallel tasks, so the counter needs no lock. The fraction runs
            // over all levels together and reaches 1 after the last batch.
            done_ += last - first;
            if (progress_ && !progress_(double(done_) / double(totalChunks_)))
                return false;
        }
        return true;
    }

    void writeChunk(const QString& folder, const Level& level, std::size_t n,
                    std::vector<unsigned char>& buffer) const
    {
        std::array<std::int64_t, 3> cell{};
        if (!extract(level, chunk_, n, buffer, &cell))
            return; // absent: the fill value 0 stands in
        const QByteArray encoded =
            codec_.encode(reinterpret_cast<const char*>(buffer.data()), buffer.size(), 2);
        // The path runs z, y, x, the reverse of `cell`: x = 2, y = 1, z = 0 is written to "0/1/2".
        writeFile(folder + QStringLiteral("/%1/%2/%3").arg(cell[2]).arg(cell[1]).arg(cell[0]),
                  encoded.constData(), std::size_t(encoded.size()));
    }

    const ZarrPyramidWriter::Source& source_;
    int chunk_;
    ZarrCodec codec_;
    const ZarrPyramidWriter::Progress& progress_;
    std::vector<Level> levels_;
    std::size_t totalChunks_ = 0;
    std::size_t done_ = 0;
};

// A new, empty folder beside `target` with a name no one else uses.
QString makeTemporaryFolder(const QFileInfo& target)
{
    // The folder lies beside the target so that the later rename stays within one directory.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString path =
            target.dir().filePath(QLatin1Char('.') + target.fileName() + QLatin1Char('.') +
                                  QString::number(QRandomGenerator::global()->generate(), 36));
        // mkdir tests and creates in one step, so two writers cannot both get the same name. A
        // name already taken leads to another random one; any other error would recur and ends the
        // search.
        if (::mkdir(QFile::encodeName(path).constData(), 0777) == 0)
            return path;
        if (errno != EEXIST)
            failed(QStringLiteral("no folder could be made beside “%1”").arg(target.filePath()),
                   errno);
    }
    failed(QStringLiteral("no folder could be made beside “%1”").arg(target.filePath()), EEXIST);
}

// The written folder flushed to the disk and put in the target's place; an
// existing store there is swapped out atomically, then removed.
void putInPlace(const QString& temporary, const QFileInfo& target)
{
    const QByteArray from = QFile::encodeName(temporary);
    const QByteArray to = QFile::encodeName(target.filePath());
    // syncfs flushes the whole file system that holds the folder, which covers every file of the
    // store in one call. It must come before the rename, or a crash could leave the target's name
    // on files whose data never reached the disk.
    const int fd = ::open(from.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || ::syncfs(fd) != 0) {
        const int error = errno;
        if (fd >= 0)
            ::close(fd);
        failed(QStringLiteral("“%1” could not be flushed to the disk").arg(temporary), error);
    }
    ::close(fd);
    if (!target.exists()) {
        if (std::rename(from.constData(), to.constData()) != 0)
            failed(QStringLiteral("“%1” could not be put in place").arg(target.filePath()), errno);
        return;
    }
    // A plain rename cannot replace a folder that has content, so the two names are exchanged. If
    // that fails, the old store is still at the target and the caller removes the temporary
    // folder.
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_EXCHANGE) != 0)
        failed(QStringLiteral("“%1” could not be replaced").arg(target.filePath()), errno);
    // The old store now lies at the temporary name.
    QDir(temporary).removeRecursively();
}

} // namespace

bool ZarrPyramidWriter::write(const Source& source, const QString& target, const Options& options,
                              const Progress& progress)
{
    // Checked before anything touches the disk; grid divides by this value, so 0 must not get
    // through.
    if (options.chunk < 1 || options.chunk > kMaxChunk)
        throw ZarrError(QStringLiteral("a chunk side of %1 is not from 1 to %2")
                            .arg(options.chunk)
                            .arg(kMaxChunk));
    const QFileInfo info(QFileInfo(target).absoluteFilePath());
    // Only a real folder holding `.zgroup` or `.zarray` may be replaced. A file, a symbolic link
    // or any other folder, even an empty one, is refused.
    if (info.exists() && !(info.isDir() && !info.isSymLink() &&
                           (QFileInfo::exists(info.filePath() + QStringLiteral("/.zgroup")) ||
                            QFileInfo::exists(info.filePath() + QStringLiteral("/.zarray")))))
        throw ZarrError(
            QStringLiteral("“%1” exists and is no Zarr store; it is not replaced").arg(target));
    // Stands outside the try: when it throws, there is no folder to remove.
    const QString temporary = makeTemporaryFolder(info);
    try {
        PyramidWriting writing(source, options, progress);
        QString name = info.fileName();
        // Takes the ending off for the image's name: "brain.ome.zarr" and "brain.zarr" both become
        // "brain".
        name.remove(QRegularExpression(QStringLiteral("(\\.ome)?\\.zarr$")));
        if (!writing.write(temporary, name)) {
            QDir(temporary).removeRecursively();
            return false;
        }
        putInPlace(temporary, info);
    } catch (...) {
        // Reached for any exception, also one thrown by the progress callback, and passed on once
        // the folder is removed.
        QDir(temporary).removeRecursively();
        throw;
    }
    return true;
}

std::vector<std::array<std::int64_t, 3>>
ZarrPyramidWriter::levelSizes(const std::array<std::int64_t, 3>& size)
{
    // Follows the same rule as PyramidWriting's constructor; the two loops must change together,
    // or the sizes given here would differ from those written. The first entry is the full size,
    // so the list is never empty.
    std::vector<std::array<std::int64_t, 3>> sizes{size};
    while (std::max({sizes.back()[0], sizes.back()[1], sizes.back()[2]}) > kLargestCoarseSide)
        sizes.push_back(ZarrHalving::halvedSize(sizes.back()));
    return sizes;
}

ZarrPyramidWriter::Source ZarrPyramidWriter::Source::of(const Volume& volume)
{
    Source source;
    // Nothing is copied here, so the volume must stay alive and unchanged until writing ends.
    // Origin and unit are not set from the volume and keep their defaults.
    source.voxels = volume.voxelBytes();
    source.size = {volume.x(), volume.y(), volume.z()};
    const std::array<float, 3>& s = volume.spacing();
    source.spacing = {s[0], s[1], s[2]};
    source.window = std::pair(0.0, double(IntensityMapping::kMaxIntensity));
    return source;
}
