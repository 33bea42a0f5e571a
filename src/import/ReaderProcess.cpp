/*
 * Runs one import in a separate reader process and turns whatever comes of it into a volume or an
 * exception. A read works out limits from the input's size and the available memory, takes a
 * started reader, sends it the request and waits for its end. A usable report is either a refusal,
 * rethrown here, or a description of the volume, which is checked against the shared memory before
 * that memory is handed on without a copy. The executable's path and the texture limit are
 * process-wide settings, the first kept under a mutex, the second in an atomic, so they may be set
 * while another thread reads.
 */
#include "ReaderProcess.h"

#include "AvailableMemory.h"
#include "ImportFormats.h"
#include "ReaderChild.h"
#include "ReaderReport.h"
#include "ReaderRequest.h"
#include "SharedVolumeMemory.h"
#include "SpareReader.h"
#include "VolumeHeader.h"
#include "VolumeImportError.h"
#include "VolumeReadCancelled.h"

#include <QDir>
#include <QFileInfo>
#include <atomic>
#include <csignal>
#include <limits>
#include <mutex>

namespace {

std::mutex& executableLock()
{
    static std::mutex lock;
    return lock;
}

// Zero stands for "not known yet"; textureLimit() turns that into its fallback.
std::atomic<int>& knownTextureLimit()
{
    static std::atomic<int> side{0};
    return side;
}

// Empty means no override. Touch it only with executableLock() held: a QString being assigned in
// one thread must not be copied in another.
QString& executableOverride()
{
    static QString path;
    return path;
}

QString ownFolder()
{
    return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
}

// Feeds only the time limit. A path that is neither a file nor a folder counts as 0 bytes, which
// leaves the base time.
std::uint64_t inputBytes(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isDir())
        return info.isFile() ? std::uint64_t(info.size()) : 0;
    std::uint64_t total = 0;
    // Files directly in the folder count, hidden ones too; subfolders are not entered.
    for (const QFileInfo& entry : QDir(path).entryInfoList(QDir::Files | QDir::Hidden))
        total += std::uint64_t(entry.size());
    return total;
}

// SIGKILL, SIGXCPU and SIGALRM do not get here, since whyStopped words them first. SIGSYS is what
// a system-call filter ends a process with. A signal without a phrase is given by number, 13 as
// "signal 13".
QString signalName(int signal)
{
    switch (signal) {
    case SIGABRT:
        return QStringLiteral("abort");
    case SIGSEGV:
        return QStringLiteral("segmentation fault");
    case SIGBUS:
        return QStringLiteral("bus error");
    case SIGFPE:
        return QStringLiteral("arithmetic fault");
    case SIGILL:
        return QStringLiteral("illegal instruction");
    case SIGSYS:
        return QStringLiteral("a forbidden system call");
    default:
        return QStringLiteral("signal %1").arg(signal);
    }
}

// Why a reader that gave no answer stopped, in a few words.
QString whyStopped(const ReaderChild::Outcome& outcome, const ReaderProcess::Limits& limits)
{
    using End = ReaderChild::Outcome::End;
    // The child's own timers end it by signal, SIGXCPU for CPU time and SIGALRM for the clock, so
    // these are worded like the deadline kept on this side. This has to come before signalName,
    // which would give bare numbers.
    if (outcome.end == End::OverTime ||
        (outcome.end == End::Signalled && (outcome.code == SIGXCPU || outcome.code == SIGALRM)))
        return QStringLiteral("over its time limit of %1 s").arg(limits.seconds);
    // The CPU limit's last word, or the system's when memory ran out.
    if (outcome.end == End::Signalled && outcome.code == SIGKILL)
        return QStringLiteral("killed, over its time limit of %1 s or out of memory")
            .arg(limits.seconds);
    if (outcome.end == End::Signalled)
        return signalName(outcome.code);
    // The sanitizers of a test build end the process with a status of
    // their own after their report.
    if (outcome.errorTail.contains("Sanitizer"))
        return QStringLiteral("a memory error");
    // Asked after the sanitizer text, because a sanitizer's status is not zero either and would
    // hide the better reason.
    if (outcome.code != 0)
        return QStringLiteral("exit status %1").arg(outcome.code);
    // The reader ended with status 0, but its report was empty, too long or not one that decode
    // accepts.
    return QStringLiteral("no answer");
}

// Takes the reported sides as a claim: the length is worked out from them, that much is mapped,
// and the headers found in the mapping must repeat them. `name` is only for the error text.
ImportedVolume volumeFrom(const ReaderReport::Volume& v, SharedVolumeMemory& memory,
                          const QString& name)
{
    const VolumeHeader header{v.extents[0], v.extents[1], v.extents[2]};
    const std::uint64_t timePoints = std::uint64_t(v.source.timePointsRead);
    std::uint64_t length = 0;
    // Large sides with many time points do not fit: 65535 cubed is about 2.8e14, and 65535 time
    // points bring that to about 1.8e19 even at one byte a voxel, beyond qsizetype's 9.2e18.
    // Without the check a wrapped, small length would be mapped and the loop below would slice
    // past its end.
    if (__builtin_mul_overflow(header.fileLength(), timePoints, &length) ||
        length > std::uint64_t(std::numeric_limits<qsizetype>::max()))
        throw VolumeImportError::stopped(name, QStringLiteral("an answer that is not a volume"));
    const char* data = nullptr;
    std::shared_ptr<const void> owner = memory.mapSealed(length, &data);
    // fromRawData copies nothing, so the block is valid only as long as `owner` keeps the mapping.
    // Without an owner the block stays empty and the loop must not slice it; it takes the missing
    // header as a failure instead.
    QByteArray block = owner ? QByteArray::fromRawData(data, qsizetype(length)) : QByteArray();
    // The memory must hold the volume reported, every time point's header
    // included.
    for (std::uint64_t t = 0; t < timePoints; ++t) {
        const std::optional<VolumeHeader> inMemory =
            owner ? VolumeHeader::parse(QByteArrayView(block).sliced(
                        qsizetype(t * header.fileLength()), VolumeHeader::kSize))
                  : std::nullopt;
        if (!inMemory || inMemory->x != header.x || inMemory->y != header.y ||
            inMemory->z != header.z)
            throw VolumeImportError::stopped(name,
                                             QStringLiteral("an answer that is not a volume"));
    }
    // The stored data range counts only for AsStored, the one kind for which decode fills it in;
    // the other kinds are built from low and high.
    const IntensityMapping mapping =
        v.kind == IntensityMapping::Kind::AsStored
            ? IntensityMapping::asStored(v.sourceType, v.dataLow, v.dataHigh)
            : IntensityMapping(v.sourceType, v.kind, v.low, v.high);
    // The owner has to travel with the block, which merely points into the mapping.
    return ImportedVolume(std::move(block), v.spacing, mapping, v.source, std::move(owner));
}

} // namespace

ReaderProcess::Limits ReaderProcess::limitsFor(const QString& path)
{
    Limits limits;
    limits.memoryBytes = AvailableMemory::bytes();
    // Whole steps of 16 MiB: 1 GiB of input adds 64 s to the base 30 s and gives 94 s. The minimum
    // is taken in 64 bits, so the conversion to int cannot overflow.
    const std::uint64_t extra = inputBytes(path) / kBytesPerSecond;
    limits.seconds = int(std::min<std::uint64_t>(kBaseSeconds + extra, kMaxSeconds));
    return limits;
}

ImportedVolume ReaderProcess::read(const QString& path, const ImportOptions& options,
                                   std::stop_token stop)
{
    Limits limits = limitsFor(path);
    // A memory limit of 0 in the options means none was set. The overload with explicit limits
    // does not look at this option.
    if (options.memoryLimit)
        limits.memoryBytes = options.memoryLimit;
    return read(path, options, std::move(stop), limits);
}

ImportedVolume ReaderProcess::read(const QString& path, const ImportOptions& options,
                                   std::stop_token stop, const Limits& limits)
{
    const QString name = QFileInfo(path).fileName();
    SpareReader::Started reader = SpareReader::take(executable(), limits.memoryBytes);
    ReaderRequest request;
    request.memoryBytes = limits.memoryBytes;
    request.seconds = limits.seconds;
    request.window = options.window;
    // Zero or less leaves the choice to textureLimit(), which gives a positive side in either
    // case.
    request.maxSide = options.maxSide > 0 ? options.maxSide : textureLimit();
    request.level = options.level;
    request.path = path;
    // The result needs no look: a reader that is already gone shows in the outcome of wait() and
    // is worded by whyStopped.
    reader.child->request(request.encode());
    // The clock starts here, once the request is sent, so the time a spare reader spent waiting
    // does not count.
    const ReaderChild::Outcome outcome = reader.child->wait(
        std::chrono::steady_clock::now() + std::chrono::seconds(limits.seconds), std::move(stop));
    // Comes before the report is looked at, so that a cancelled read is not taken for a reader
    // that failed.
    if (outcome.end == ReaderChild::Outcome::End::Cancelled)
        throw VolumeReadCancelled();
    const bool exited = outcome.end == ReaderChild::Outcome::End::Reported ||
                        (outcome.end == ReaderChild::Outcome::End::Exited && outcome.code == 0);
    const std::optional<ReaderReport::Content> report =
        exited && outcome.report.size() <= ReaderChild::kMaxReport
            ? ReaderReport::decode(outcome.report)
            : std::nullopt;
    // Empty for a bad end, an oversized report and bytes decode rejects alike; whyStopped tells
    // them apart as far as it can.
    if (!report)
        throw VolumeImportError::stopped(name, whyStopped(outcome, limits));
    // rethrow does not return, so the report below can only be a Volume.
    if (const auto* refused = std::get_if<ReaderReport::Refused>(&*report))
        ReaderReport::rethrow(*refused);
    return volumeFrom(std::get<ReaderReport::Volume>(*report), *reader.memory, name);
}

void ReaderProcess::keepSpare(bool on)
{
    SpareReader::keep(on, executable());
}

QString ReaderProcess::executable()
{
    {
        // The lock covers just the override and the copy returned from it; the file system is
        // asked after it is released. An override is returned as it is, without a look at whether
        // it can be run.
        const std::lock_guard lock(executableLock());
        if (!executableOverride().isEmpty())
            return executableOverride();
    }
    const QString folder = ownFolder();
    const QString beside = folder + QStringLiteral("/quenfar-reader");
    if (QFileInfo(beside).isExecutable())
        return beside;
    // The last choice is returned unchecked, so a missing reader shows only when it is started.
    return QDir::cleanPath(folder + QStringLiteral("/../libexec/quenfar/quenfar-reader"));
}

// An empty path removes the override and brings back the search beside this program.
void ReaderProcess::setExecutable(const QString& path)
{
    const std::lock_guard lock(executableLock());
    executableOverride() = path;
}

int ReaderProcess::textureLimit()
{
    const int side = knownTextureLimit().load();
    return side > 0 ? side : kUnknownTextureLimit;
}

void ReaderProcess::setTextureLimit(int side)
{
    knownTextureLimit().store(side);
}
