#include "SpareReader.h"

#include "AvailableMemory.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace {

// The waiting reader and the thread that starts it. The thread lives as
// long as the process: a reader ends with the thread that started it
// (PR_SET_PDEATHSIG follows the thread), so no short-lived thread may
// start one that is to wait.
class Spares {
public:
    static Spares& instance()
    {
        static Spares spares;
        return spares;
    }

    std::optional<SpareReader::Started> take(const QString& program)
    {
        const std::lock_guard lock(mutex_);
        // A read wants one: after a start that failed, try again.
        failed_ = false;
        wanted_.notify_all();
        if (!spare_ || program_ != program)
            return std::nullopt;
        std::optional<SpareReader::Started> taken = std::move(spare_);
        spare_.reset();
        return taken;
    }

    void keep(bool on, const QString& program)
    {
        const std::lock_guard lock(mutex_);
        if (!on || program_ != program)
            spare_.reset();
        kept_ = on;
        program_ = program;
        failed_ = false;
        if (on && !thread_.joinable())
            thread_ = std::thread([this] { run(); });
        wanted_.notify_all();
    }

    ~Spares()
    {
        {
            // Under the lock, or the thread might miss the wake-up.
            const std::lock_guard lock(mutex_);
            spare_.reset();
            stopping_ = true;
            wanted_.notify_all();
        }
        if (thread_.joinable())
            thread_.join();
    }

private:
    void run()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            wanted_.wait(lock, [&] { return stopping_ || (kept_ && !spare_ && !failed_); });
            if (stopping_)
                return;
            const QString program = program_;
            lock.unlock();
            std::optional<SpareReader::Started> started;
            try {
                started = SpareReader::take(program, AvailableMemory::bytes(), false);
            } catch (const std::exception&) {
                // The read that wants one starts its own, and says why not.
            }
            lock.lock();
            if (!started)
                failed_ = true;
            else if (kept_ && program_ == program)
                spare_ = std::move(started);
        }
    }

    std::mutex mutex_;
    std::condition_variable wanted_;
    bool kept_ = false;
    bool failed_ = false;
    bool stopping_ = false;
    QString program_;
    std::optional<SpareReader::Started> spare_;
    std::thread thread_;
};

} // namespace

SpareReader::Started SpareReader::take(const QString& program, std::uint64_t memoryBytes,
                                       bool spareFirst)
{
    if (spareFirst)
        if (std::optional<Started> spare = Spares::instance().take(program))
            return std::move(*spare);
    Started started;
    started.memory = std::make_unique<SharedVolumeMemory>();
    started.child =
        std::make_unique<ReaderChild>(program, started.memory->fd(), environmentFor(memoryBytes));
    return started;
}

void SpareReader::keep(bool on, const QString& program)
{
    Spares::instance().keep(on, program);
}

QStringList SpareReader::environmentFor([[maybe_unused]] std::uint64_t memoryBytes)
{
    // The reader's large allocations (ITK's image) in transparent huge
    // pages where the system gives them on request: a fresh process faults
    // in every page it touches, and with 4 KiB pages that is a good part of
    // a read.
    QString tunables = QString::fromLocal8Bit(qgetenv("GLIBC_TUNABLES"));
    tunables += (tunables.isEmpty() ? QString() : QStringLiteral(":")) +
                QStringLiteral("glibc.malloc.hugetlb=1");
    QStringList environment{QStringLiteral("GLIBC_TUNABLES=") + tunables};
    // A sanitized build cannot bound the reader's address space (the
    // sanitizer reserves terabytes of shadow); its allocator is bounded
    // instead.
#if defined(__SANITIZE_ADDRESS__)
    const QByteArray asan = qgetenv("ASAN_OPTIONS");
    environment << QStringLiteral(
                       "ASAN_OPTIONS=%1%2max_allocation_size_mb=%3:allocator_may_return_null=1")
                       .arg(QString::fromLocal8Bit(asan),
                            asan.isEmpty() ? QString() : QStringLiteral(":"))
                       .arg(memoryBytes >> 20);
#endif
    return environment;
}
