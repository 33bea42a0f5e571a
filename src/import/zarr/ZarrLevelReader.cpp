/*
 * Reads one level of an image, for one or several time points, into blocks of 16-bit voxels, each
 * behind a header of its three sides. The public methods check the request and hand it to
 * readTimePoints, which sweeps the level's chunks in parallel and maps the values to 16 bits.
 * LevelChunks says which chunk comes next and where it belongs, and ZarrChunkCopy moves the
 * values. The value range gathered by a sweep sets the mapping unless the caller gives a window.
 * Narrow types need one sweep, wider ones two when there is no window.
 */
#include "ZarrLevelReader.h"

#include "ParallelChunks.h"
#include "ZarrChunkCopy.h"
#include "ZarrError.h"
#include "ZarrImage.h"

#include <QtEndian>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Each side is stored in the header as an unsigned 16-bit number.
constexpr std::int64_t kMaxSide = 65535;
// The lookup table of mapInPlace: 65536 entries of two bytes.
constexpr std::uint64_t kTableBytes = 65536 * 2;

// The chunks one time point of a level is made of, and where each goes.
class LevelChunks {
public:
    // Keeps a reference to the level's metadata, so the image must outlive this object.
    LevelChunks(const ZarrImage& image, int level, int timePoint)
        : meta_(image.level(level)), path_(image.levelPath(level)),
          axes_(image.multiscales().spaceAxes()), timeAxis_(image.multiscales().timeAxis()),
          timePoint_(timePoint)
    {
        for (int a = 0; a < 3; ++a) {
            extent_[std::size_t(a)] = meta_.shape()[std::size_t(axes_[std::size_t(a)])];
            grid_[std::size_t(a)] = meta_.chunkGrid(axes_[std::size_t(a)]);
        }
        // Element strides within a chunk: C order has the last axis
        // fastest, F order the first.
        const int n = meta_.axisCount();
        // Each stride is the product of the chunk sides that vary faster. For chunks [1, 16, 64,
        // 128], C order gives 131072, 8192, 128, 1 and F order gives 1, 1, 16, 1024.
        strides_.assign(std::size_t(n), 1);
        for (int a = 0; a < n; ++a) {
            const int from = meta_.fortranOrder() ? 0 : a + 1;
            const int to = meta_.fortranOrder() ? a : n;
            for (int b = from; b < to; ++b)
                strides_[std::size_t(a)] *= meta_.chunks()[std::size_t(b)];
        }
    }

    std::size_t count() const { return std::size_t(grid_[0] * grid_[1] * grid_[2]); }
    const std::array<std::int64_t, 3>& extent() const { return extent_; }

    // Chunk `n` of the time point, z slowest: its key and place.
    QString key(std::size_t n, ZarrChunkCopy::Place* place) const
    {
        // Splits n with x fastest: in a grid of 3 × 2 × 2, chunk 7 is cell (1, 0, 1), as 1 + 0 * 3
        // + 1 * 6 = 7.
        const std::int64_t cell[3] = {std::int64_t(n) % grid_[0],
                                      std::int64_t(n) / grid_[0] % grid_[1],
                                      std::int64_t(n) / grid_[0] / grid_[1]};
        // An axis that is neither space nor time keeps index 0, which is enough because a channel
        // axis has a single channel.
        std::vector<std::int64_t> index(std::size_t(meta_.axisCount()), 0);
        place->offset = 0;
        // A chunk may hold several time points: with 3 per chunk, time point 7 lies in chunk 2,
        // and the offset skips one time stride to reach it.
        if (timeAxis_ >= 0) {
            const std::int64_t chunk = meta_.chunks()[std::size_t(timeAxis_)];
            index[std::size_t(timeAxis_)] = timePoint_ / chunk;
            place->offset = (timePoint_ % chunk) * strides_[std::size_t(timeAxis_)];
        }
        for (std::size_t a = 0; a < 3; ++a) {
            const std::size_t axis = std::size_t(axes_[a]);
            const std::int64_t size = meta_.chunks()[axis];
            index[axis] = cell[a];
            place->start[a] = cell[a] * size;
            // Chunks at the far edge reach past the volume, so only the part inside counts: with
            // an extent of 100 and chunks of 64, cell 1 starts at 64 and covers 36.
            place->count[a] = std::min(size, extent_[a] - place->start[a]);
            place->stride[a] = strides_[axis];
        }
        const QString key = meta_.chunkKey(index);
        return path_.isEmpty() ? key : path_ + QLatin1Char('/') + key;
    }

private:
    const ZarrArrayMetadata& meta_;
    QString path_;
    std::array<int, 3> axes_;
    int timeAxis_;
    std::int64_t timePoint_;
    std::array<std::int64_t, 3> extent_{};
    std::array<std::int64_t, 3> grid_{};
    std::vector<std::int64_t> strides_;
};

// One pass over every chunk of the time point on all cores, each chunk
// decoded into its thread's buffer and copied (or filled) by `copy`; the
// threads' ranges merged.
ZarrChunkCopy::Range sweep(const ZarrImage& image, int level, const LevelChunks& chunks,
                           const ZarrChunkCopy& copy, const ZarrChunkCopy::Target& target)
{
    // The places handed out by LevelChunks do not overlap, so the threads share the target without
    // a lock.
    const ZarrArrayMetadata& meta = image.level(level);
    const std::size_t chunkBytes = std::size_t(meta.chunkBytes());
    const std::size_t maxFile = ZarrCodec::maxEncodedSize(chunkBytes);
    ZarrChunkCopy::Range total;
    std::mutex merging;
    ParallelChunks::run(chunks.count(), 1, [&](std::size_t begin, std::size_t end) {
        std::vector<char> file;
        // The buffer has exactly the chunk's decoded size, which decode requires, and serves every
        // chunk of this range of work.
        std::vector<char> decoded(chunkBytes);
        ZarrChunkCopy::Range range;
        for (std::size_t n = begin; n < end; ++n) {
            ZarrChunkCopy::Place place{};
            const QString key = chunks.key(n, &place);
            std::size_t size = 0;
            // A chunk that is not there is no error: its voxels take the array's fill value, which
            // also enters the range.
            if (!image.store().readChunk(key, maxFile, file, &size)) {
                copy.fill(meta.fillValue(), place, target, &range);
                continue;
            }
            try {
                // decode knows nothing of the chunk's key, so the error is caught and thrown again
                // with the key in front.
                meta.codec().decode(file.data(), size, decoded.data(), chunkBytes);
            } catch (const ZarrError& error) {
                throw ZarrError(QStringLiteral("“%1”: %2").arg(key, error.detail()));
            }
            copy.copy(decoded.data(), place, target, &range);
        }
        // Each thread gathers its own range and takes the lock once at the end, not for every
        // chunk.
        const std::lock_guard<std::mutex> lock(merging);
        total.merge(range);
    });
    return total;
}

IntensityMapping mappingFor(const QString& type,
                            const std::optional<std::pair<double, double>>& window,
                            const ZarrChunkCopy::Range& range)
{
    // A given window takes precedence, and the range is then ignored.
    if (window)
        return IntensityMapping(type, IntensityMapping::Kind::Window, window->first,
                                window->second);
    if (range.low > range.high) // nothing finite: all maps to 0
        return IntensityMapping(type, IntensityMapping::Kind::DataRange, 0.0, 0.0);
    return IntensityMapping(type, IntensityMapping::Kind::DataRange, range.low, range.high);
}

// The Raw words of the block mapped in place through a table.
void mapInPlace(unsigned char* voxels, std::size_t count, ZarrDataType::Kind kind,
                const IntensityMapping& mapping)
{
    // The table has an entry for every possible word, so the lookup below needs no bounds check,
    // and the mapping is computed 65536 times however many voxels there are.
    std::vector<std::uint16_t> table(65536);
    for (std::size_t word = 0; word < table.size(); ++word)
        table[word] = mapping.map(ZarrChunkCopy::rawValue(kind, std::uint16_t(word)));
    ParallelChunks::run(count, 1 << 20, [&](std::size_t begin, std::size_t end) {
        // Each word is replaced only by its own mapped value, so threads working on separate
        // ranges do not disturb each other.
        for (std::size_t i = begin; i < end; ++i)
            qToLittleEndian(table[qFromLittleEndian<std::uint16_t>(voxels + 2 * i)],
                            voxels + 2 * i);
    });
}

// Must run before any block is sized or written: it keeps the sides within the 16-bit header
// fields and the voxel count far from overflow.
void checkLevel(const ZarrImage& image, int level, int timePoint)
{
    const std::array<std::int64_t, 3> e = image.extents(level);
    if (e[0] > kMaxSide || e[1] > kMaxSide || e[2] > kMaxSide)
        throw ZarrError(QStringLiteral("level “%1” is %2 × %3 × %4 voxels; a side may be 65535 "
                                       "at most")
                            .arg(image.levelPath(level))
                            .arg(e[0])
                            .arg(e[1])
                            .arg(e[2]));
    if (timePoint < 0 || timePoint >= image.timePoints())
        throw ZarrError(QStringLiteral("time point %1 is not in the image, which has %2")
                            .arg(timePoint)
                            .arg(image.timePoints()));
}

// Time points first … first + count − 1 into consecutive blocks at
// `blocks`, through one mapping: the ranges of all of them are merged
// before any voxel is mapped.
IntensityMapping readTimePoints(const ZarrImage& image, int level, int first, int count,
                                const std::optional<std::pair<double, double>>& window,
                                unsigned char* blocks)
{
    const std::array<std::int64_t, 3> e = image.extents(level);
    const std::size_t voxelCount = std::size_t(e[0] * e[1] * e[2]);
    // Six bytes of header and two per voxel: 100 × 50 × 20 voxels make a stride of 200006 bytes.
    // It must equal blockBytes, by which callers size their memory.
    const std::size_t stride = 6 + 2 * voxelCount;
    std::vector<ZarrChunkCopy::Target> targets;
    for (int t = 0; t < count; ++t) {
        unsigned char* bytes = blocks + std::size_t(t) * stride;
        for (int a = 0; a < 3; ++a)
            qToLittleEndian(std::uint16_t(e[std::size_t(a)]), bytes + 2 * a);
        targets.push_back({bytes + 6, e[0], e[1]});
    }
    const ZarrDataType type = image.level(level).dataType();
    // Runs one sweep per time point in the given mode and merges the ranges, so that all time
    // points share one mapping and their grey values stay comparable.
    const auto sweepAll = [&](ZarrChunkCopy::Mode mode, const IntensityMapping* mapping) {
        ZarrChunkCopy::Range total;
        for (int t = 0; t < count; ++t)
            total.merge(sweep(image, level, LevelChunks(image, level, first + t),
                              ZarrChunkCopy(type, mode, mapping), targets[std::size_t(t)]));
        return total;
    };
    // The raw words fit the block itself, so the chunks are read once: the sweep stores them and
    // finds the range, and only then are they mapped where they lie.
    if (type.narrow()) {
        const IntensityMapping mapping =
            mappingFor(type.name(), window, sweepAll(ZarrChunkCopy::Mode::Raw, nullptr));
        for (const ZarrChunkCopy::Target& target : targets)
            mapInPlace(target.voxels, voxelCount, type.kind(), mapping);
        return mapping;
    }
    // Wider values do not fit the block's 16-bit words, so the range must be known before anything
    // is stored. Without a window this costs a sweep of its own, and every chunk is decoded twice.
    const IntensityMapping mapping =
        window ? mappingFor(type.name(), window, {})
               : mappingFor(type.name(), window, sweepAll(ZarrChunkCopy::Mode::Range, nullptr));
    sweepAll(ZarrChunkCopy::Mode::Mapped, &mapping);
    return mapping;
}

} // namespace

std::uint64_t ZarrLevelReader::bytesNeeded(const ZarrImage& image, int level)
{
    const std::array<std::int64_t, 3> e = image.extents(level);
    const std::uint64_t chunk = image.level(level).chunkBytes();
    // hardware_concurrency may return 0 when the number is unknown, so one thread is the least
    // assumed.
    const std::uint64_t threads = std::max(1u, std::thread::hardware_concurrency());
    // Each extent is below 2^40 and their product is bounded by the chunk
    // count times a chunk's elements (below 2^62), so this does not overflow.
    return 6 + 2 * std::uint64_t(e[0]) * std::uint64_t(e[1]) * std::uint64_t(e[2]) +
           threads * (chunk + ZarrCodec::maxEncodedSize(chunk)) + kTableBytes;
}

std::uint64_t ZarrLevelReader::blockBytes(const ZarrImage& image, int level)
{
    const std::array<std::int64_t, 3> e = image.extents(level);
    return 6 + 2 * std::uint64_t(e[0]) * std::uint64_t(e[1]) * std::uint64_t(e[2]);
}

ZarrLevelVolume ZarrLevelReader::read(const ZarrImage& image, int level, int timePoint,
                                      std::optional<std::pair<double, double>> window)
{
    checkLevel(image, level, timePoint);
    // The memory can stay uninitialised because the header is written and the chunks, stored or
    // filled, cover every voxel.
    QByteArray block(qsizetype(blockBytes(image, level)), Qt::Uninitialized);
    const IntensityMapping mapping = readTimePoints(image, level, timePoint, 1, window,
                                                    reinterpret_cast<unsigned char*>(block.data()));
    // The block is moved out only after readTimePoints has finished writing through its pointer.
    return {std::move(block), mapping, image.spacing(level), image.origin(level), image.unit()};
}

IntensityMapping ZarrLevelReader::readInto(const ZarrImage& image, int level, int count,
                                           std::optional<std::pair<double, double>> window,
                                           unsigned char* blocks)
{
    // Checking the last time point covers all of them, as they start at 0. A count of 0 asks for
    // time point -1 and is refused. The caller's memory must hold count times blockBytes.
    checkLevel(image, level, count - 1);
    return readTimePoints(image, level, 0, count, window, blocks);
}
