// A stand-in for the reader executable in the tests of the reader process.
// It takes the reader's request and descriptors, enters the same sandbox,
// then does what the first word of the file it is asked to read says:
//
//   volume          a 2 × 1 × 1 volume, as the reader hands one over
//   lie             a report of a 8 × 8 × 8 volume with no memory behind it
//   abort | spin | sleep | exit N | garbage | flood
//                   stops, or answers what is no answer, in that way
//   allocate        asks for twice the memory it was given
//   probe           tries what the sandbox forbids and reports what it could
//   descriptors     reports the descriptors it inherited
#include "ReaderProcess.h"
#include "ReaderReport.h"
#include "ReaderRequest.h"
#include "ReaderSandbox.h"
#include "SharedVolumeMemory.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

constexpr int kReportFd = 3;
constexpr int kMemoryFd = 4;

void report(const QByteArray& bytes)
{
    if (write(kReportFd, bytes.constData(), std::size_t(bytes.size())) != bytes.size())
        _exit(1);
    _exit(0);
}

void refuse(const QString& detail)
{
    ReaderReport::Refused refused;
    refused.detail = detail;
    report(ReaderReport::encode(refused));
}

ReaderReport::Volume tinyVolume(std::uint16_t x, std::uint16_t y, std::uint16_t z)
{
    ReaderReport::Volume v;
    v.extents = {x, y, z};
    v.sourceType = QStringLiteral("uint16");
    v.low = 0;
    v.high = 4095;
    v.source.reader = QStringLiteral("stub");
    return v;
}

// What the sandbox lets through, as "name=ok" or "name=refused".
QString probe()
{
    QStringList results;
    const auto note = [&results](const char* name, bool allowed) {
        results << QStringLiteral("%1=%2").arg(
            QLatin1String(name), allowed ? QStringLiteral("ok") : QStringLiteral("refused"));
    };
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    note("socket", s >= 0);
    const QByteArray target = QDir::tempPath().toLocal8Bit() + "/quenfar-reader-probe";
    const int w = open(target.constData(), O_WRONLY | O_CREAT, 0600);
    note("create", w >= 0);
    if (w >= 0)
        unlink(target.constData());
    const int r = open("/etc/hostname", O_RDONLY);
    note("read", r >= 0);
    pid_t child = -1;
    const char* argv[] = {"/bin/true", nullptr};
    const bool spawned =
        posix_spawn(&child, "/bin/true", nullptr, nullptr, const_cast<char**>(argv), environ) == 0;
    if (spawned)
        waitpid(child, nullptr, 0);
    note("spawn", spawned);
    bool threaded = false;
    std::thread([&threaded] { threaded = true; }).join();
    note("thread", threaded);
    return results.join(QLatin1Char(' '));
}

QString descriptors()
{
    QStringList open;
    for (const QString& name :
         QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System))
        if (QFileInfo(QStringLiteral("/proc/self/fd/") + name).symLinkTarget() !=
            QStringLiteral("/proc/%1/fd").arg(getpid()))
            open << name;
    open.sort();
    return open.join(QLatin1Char(' '));
}

} // namespace

int main()
{
    const std::optional<ReaderRequest> request = ReaderRequest::readFrom(0);
    if (!request)
        return 2;
    QFile file(request->path);
    if (!file.open(QIODevice::ReadOnly))
        return 2;
    const QList<QByteArray> words = file.readAll().simplified().split(' ');
    file.close();
    const QByteArray mode = words.value(0);
    const std::uint64_t memory = request->memoryBytes;
    if (mode == "descriptors")
        refuse(descriptors());
    ReaderSandbox::confine();
    ReaderSandbox::limit(memory + ReaderProcess::kAddressSpaceOverhead, request->seconds);
    if (mode == "volume") {
        BlockMemory block = SharedVolumeMemory::forWriting(kMemoryFd, 10);
        const unsigned char bytes[10] = {2, 0, 1, 0, 1, 0, 0x34, 0x12, 0xff, 0x0f};
        std::memcpy(block.data, bytes, sizeof bytes);
        report(ReaderReport::encode(tinyVolume(2, 1, 1)));
    }
    if (mode == "lie")
        report(ReaderReport::encode(tinyVolume(8, 8, 8)));
    // Three time points of 2 × 1 × 1 reported; "time-short" writes only the
    // first, "time-torn" gives the second a header of other extents.
    if (mode == "time" || mode == "time-short" || mode == "time-torn") {
        const std::size_t blocks = mode == "time-short" ? 1 : 3;
        BlockMemory block = SharedVolumeMemory::forWriting(kMemoryFd, 10 * blocks);
        for (std::size_t t = 0; t < blocks; ++t) {
            const bool torn = mode == "time-torn" && t == 1;
            const unsigned char bytes[10] = {std::uint8_t(torn ? 1 : 2),
                                             0,
                                             std::uint8_t(torn ? 2 : 1),
                                             0,
                                             1,
                                             0,
                                             std::uint8_t(t),
                                             0,
                                             0xff,
                                             0x0f};
            std::memcpy(block.data + 10 * t, bytes, sizeof bytes);
        }
        ReaderReport::Volume v = tinyVolume(2, 1, 1);
        v.source.timePoints = 3;
        v.source.timePointsRead = 3;
        report(ReaderReport::encode(v));
    }
    if (mode == "abort")
        std::abort();
    if (mode == "spin")
        for (std::atomic<unsigned> i = 0;; ++i) {
        }
    if (mode == "sleep")
        for (;;)
            pause();
    if (mode == "exit")
        _exit(words.value(1).toInt());
    if (mode == "garbage")
        report("{\"volume\": 42}");
    if (mode == "flood")
        report(QByteArray(4 << 20, ' '));
    if (mode == "allocate") {
        void* p = std::malloc(std::size_t(memory) * 2 + ReaderProcess::kAddressSpaceOverhead);
        refuse(p ? QStringLiteral("allocated") : QStringLiteral("refused"));
    }
    if (mode == "probe")
        refuse(probe());
    return 2;
}
