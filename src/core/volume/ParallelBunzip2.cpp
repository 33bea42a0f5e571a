#include "ParallelBunzip2.h"

#include "Bzip2BlockSplit.h"
#include "Bzip2OutputBlock.h"

#include <algorithm>
#include <atomic>
#include <bzlib.h>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <sched.h>
#include <thread>
#include <vector>

namespace {

// Output per call into libbz2 on a worker: often enough to see a stop.
constexpr unsigned int kStep = 1u << 20;
// How often the calling thread tells progress while blocks inflate.
constexpr auto kProgressInterval = std::chrono::milliseconds(50);
constexpr qsizetype kExpectedRatio = 32;
constexpr qsizetype kLargestReservation = qsizetype(1) << 30;

// Cores this process may run on (taskset and cgroups narrow it), not the
// machine's.
std::size_t usableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return std::size_t(std::max(1, CPU_COUNT(&set)));
    return std::max(1u, std::thread::hardware_concurrency());
}

// The most one block of `level` inflates to: its BWT block holds at most
// level · 100 000 bytes, every five of them at most 259 once the first
// run-length coding is undone.
qsizetype mostPerBlock(char level)
{
    return qsizetype(level - '0') * 100'000 / 5 * 259;
}

// Ends the decompressor on every way out.
class Decompressor {
public:
    Decompressor() { ok_ = BZ2_bzDecompressInit(&stream_, 0, 0) == BZ_OK; }
    ~Decompressor() { BZ2_bzDecompressEnd(&stream_); }
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;
    bool ok() const { return ok_; }
    bz_stream& stream() { return stream_; }

private:
    bz_stream stream_{};
    bool ok_ = false;
};

// A callback's exception, kept to be rethrown as it was.
struct CallbackFailed {};

// One inflation: the workers take blocks in order, each into a buffer of
// its own; the calling thread copies finished blocks, in order, into the
// output and tells progress.
class Inflation {
public:
    Inflation(const QByteArray& compressed, const Bzip2BlockSplit& split,
              const InflationProgress& progress, const InflationBound& bound)
        : compressed_(compressed), split_(split), progress_(progress), bound_(bound),
          slots_(split.blocks().size()), room_(mostPerBlock(split.level()))
    {
    }
    ~Inflation()
    {
        {
            const std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        for (std::thread& t : threads_)
            t.join();
    }
    Inflation(const Inflation&) = delete;
    Inflation& operator=(const Inflation&) = delete;

    std::optional<QByteArray> run();

private:
    enum class State { Waiting, Done, Failed };
    struct Slot {
        State state = State::Waiting;
        std::unique_ptr<char[]> bytes;
        qsizetype size = 0;
        std::atomic<qsizetype> consumed{0}; // of the block's own stream
    };

    void work();
    bool inflateBlock(std::size_t index, char* out, qsizetype& size);
    std::unique_ptr<char[]> buffer();
    bool commit(Slot& slot);
    void askBound(QByteArrayView inflated);
    qsizetype consumed() const;
    void tell(qsizetype consumed);

    const QByteArray& compressed_;
    const Bzip2BlockSplit& split_;
    const InflationProgress& progress_;
    const InflationBound& bound_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Slot> slots_;
    std::vector<std::unique_ptr<char[]>> spare_; // buffers of committed blocks
    std::size_t next_ = 0;                       // the next block a worker takes
    std::size_t committed_ = 0;                  // blocks in the output
    std::size_t ahead_ = 1; // blocks inflated beyond the committed ones, at most
    bool failed_ = false;
    std::atomic<bool> stop_ = false;
    std::vector<std::thread> threads_;

    const qsizetype room_;
    std::unique_ptr<Bzip2OutputBlock> output_; // made in run(), where a failure falls back
    std::optional<qsizetype> limit_;
    std::exception_ptr callbackFailure_;
    qsizetype told_ = 0;
    qsizetype askedWith_ = 0; // the output's length when the bound was last asked
};

std::optional<QByteArray> Inflation::run()
{
    try {
        // As the chunked inflation starts, for the same reason.
        output_ = std::make_unique<Bzip2OutputBlock>(
            qMin<qsizetype>(compressed_.size() * kExpectedRatio, kLargestReservation));
        const std::size_t workers = std::min(usableCores(), slots_.size());
        // Two blocks a worker in hand keeps them all busy while one block
        // lags, and bounds the buffers held.
        ahead_ = 2 * workers;
        for (std::size_t i = 0; i < workers; ++i)
            threads_.emplace_back([this] { work(); });
        std::unique_lock lock(mutex_);
        while (committed_ < slots_.size()) {
            changed_.wait_for(lock, kProgressInterval,
                              [&] { return slots_[committed_].state != State::Waiting; });
            while (committed_ < slots_.size() && slots_[committed_].state == State::Done) {
                Slot& slot = slots_[committed_];
                lock.unlock();
                const bool reached = commit(slot);
                lock.lock();
                spare_.push_back(std::move(slot.bytes));
                ++committed_;
                changed_.notify_all();
                if (reached)
                    return output_->take();
            }
            if (committed_ < slots_.size() && slots_[committed_].state == State::Failed)
                return std::nullopt;
            const qsizetype now = consumed();
            lock.unlock();
            tell(now);
            lock.lock();
        }
        lock.unlock();
        if (split_.combinedCrc() != split_.storedStreamCrc())
            return std::nullopt;
        tell(compressed_.size());
        return output_->take();
    } catch (...) {
        if (callbackFailure_)
            std::rethrow_exception(callbackFailure_);
        // Memory or threads not to be had: the chunked inflation needs less.
        return std::nullopt;
    }
}

void Inflation::work()
{
    for (;;) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] {
            return stop_ || failed_ || next_ == slots_.size() || next_ < committed_ + ahead_;
        });
        if (stop_ || failed_ || next_ == slots_.size())
            return;
        const std::size_t index = next_++;
        std::unique_ptr<char[]> bytes;
        if (!spare_.empty()) {
            bytes = std::move(spare_.back());
            spare_.pop_back();
        }
        lock.unlock();
        qsizetype size = 0;
        bool ok = false;
        try {
            if (!bytes)
                bytes = buffer();
            ok = inflateBlock(index, bytes.get(), size);
        } catch (const std::bad_alloc&) {
            ok = false;
        }
        lock.lock();
        Slot& slot = slots_[index];
        slot.bytes = std::move(bytes);
        slot.size = size;
        slot.state = ok ? State::Done : State::Failed;
        // Blocks after one that fails are not needed: the chunked
        // inflation gives the verdict then.
        failed_ = failed_ || !ok;
        lock.unlock();
        changed_.notify_all();
    }
}

std::unique_ptr<char[]> Inflation::buffer()
{
    // Uninitialised: only the pages libbz2 writes are ever touched.
    return std::unique_ptr<char[]>(new char[std::size_t(room_)]);
}

bool Inflation::inflateBlock(std::size_t index, char* out, qsizetype& size)
{
    const QByteArray stream = split_.blockStream(index, compressed_);
    Decompressor decompressor;
    if (!decompressor.ok())
        return false;
    bz_stream& s = decompressor.stream();
    // libbz2 never writes through next_in; its API just lacks the const.
    s.next_in = const_cast<char*>(stream.constData());
    s.avail_in = unsigned(stream.size());
    Slot& slot = slots_[index];
    for (;;) {
        if (stop_)
            return false;
        const unsigned int step = unsigned(qMin<qsizetype>(kStep, room_ - size));
        // A block that fills its bound without ending is not one libbz2
        // would take.
        if (step == 0)
            return false;
        s.next_out = out + size;
        s.avail_out = step;
        const int result = BZ2_bzDecompress(&s);
        const unsigned int produced = step - s.avail_out;
        size += produced;
        slot.consumed.store(stream.size() - qsizetype(s.avail_in), std::memory_order_relaxed);
        if (result == BZ_STREAM_END)
            return s.avail_in == 0;
        if (result != BZ_OK || (produced == 0 && s.avail_in == 0))
            return false;
    }
}

// Copies a finished block after the others; true once the output has
// passed the bound.
bool Inflation::commit(Slot& slot)
{
    const QByteArrayView bytes(slot.bytes.get(), slot.size);
    // The bound is asked only of output beyond the chunked inflation's first
    // step, as that asks it only of a stream that does not end within it;
    // of the first block before it is copied, so that an output held at
    // once is allocated once.
    if (output_->size() == 0 && bytes.size() > Bzip2OutputBlock::kLeastCapacity)
        askBound(bytes);
    const qsizetype length =
        limit_ ? qMin<qsizetype>(bytes.size(), *limit_ - output_->size()) : bytes.size();
    if (length > 0) {
        std::memcpy(output_->room(unsigned(length)), bytes.data(), std::size_t(length));
        output_->grew(unsigned(length));
    }
    if (output_->size() > Bzip2OutputBlock::kLeastCapacity)
        askBound(output_->inflated());
    return limit_ && output_->size() >= *limit_;
}

void Inflation::askBound(QByteArrayView inflated)
{
    if (limit_ || !bound_ || inflated.size() == askedWith_)
        return;
    askedWith_ = inflated.size();
    std::optional<qsizetype> most;
    try {
        most = bound_(inflated);
    } catch (...) {
        callbackFailure_ = std::current_exception();
        throw CallbackFailed{};
    }
    if (!most)
        return;
    limit_ = qMax<qsizetype>(*most, 0) + 1;
    // As the chunked inflation does: a bound the input could reach is held
    // at once, one beyond it only as far as the output goes.
    if (*most <= bzip2LargestInflation(compressed_.size()))
        output_->fit(*limit_);
    else
        output_->cap(*limit_);
}

// The compressed bytes behind the output so far and the blocks under way;
// called with the lock held.
qsizetype Inflation::consumed() const
{
    qsizetype sum = 4; // the stream header
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        const Bzip2BlockSplit::Block& block = split_.blocks()[i];
        const qsizetype length = qsizetype((block.endBit - block.beginBit) / 8);
        sum += i < committed_
                   ? length
                   : qBound<qsizetype>(0, slots_[i].consumed.load(std::memory_order_relaxed) - 4,
                                       length);
    }
    return qMin(sum, compressed_.size() - 1);
}

void Inflation::tell(qsizetype consumed)
{
    if (!progress_ || consumed <= told_)
        return;
    told_ = consumed;
    try {
        progress_(consumed, compressed_.size());
    } catch (...) {
        callbackFailure_ = std::current_exception();
        throw CallbackFailed{};
    }
}

} // namespace

std::optional<QByteArray> ParallelBunzip2::inflate(const QByteArray& compressed,
                                                   const InflationProgress& progress,
                                                   const InflationBound& bound)
{
    const std::optional<Bzip2BlockSplit> split = Bzip2BlockSplit::find(compressed);
    if (!split)
        return std::nullopt;
    Inflation inflation(compressed, *split, progress, bound);
    return inflation.run();
}
