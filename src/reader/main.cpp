// The reader process: reads one file of the field's other formats through
// ITK and hands the volume back to the application that started it
// (ReaderProcess), in the shared memory it was given (descriptor 4), with
// its report on descriptor 3. Whatever the file does to the libraries that
// parse it stays in this process.
//
//     quenfar-reader --memory BYTES --seconds S [--window LOW HIGH] -- PATH
//
// Exit status 0 with a report (a volume or a refusal); 2 for wrong
// arguments; 125 when the sandbox cannot be entered. Any other end (a
// signal, a sanitizer's report) is the file's doing.
#include "ReaderProcess.h"
#include "ReaderReport.h"
#include "ReaderSandbox.h"
#include "SharedVolumeMemory.h"
#include "VolumeImportError.h"
#include "VolumeImporter.h"
#include "VolumeMemoryError.h"

#include <QByteArray>
#include <QString>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <linux/close_range.h>
#include <malloc.h>
#include <optional>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr int kReportFd = 3;
constexpr int kMemoryFd = 4;

struct Arguments {
    std::uint64_t memory = 0;
    int seconds = 0;
    std::optional<std::pair<double, double>> window;
    QString path;
};

std::optional<Arguments> parse(int argc, char** argv)
{
    Arguments a;
    int i = 1;
    const auto number = [&](double* out) {
        if (i >= argc)
            return false;
        char* end = nullptr;
        errno = 0;
        *out = std::strtod(argv[i++], &end);
        return errno == 0 && end && *end == '\0';
    };
    for (; i < argc && std::strcmp(argv[i], "--") != 0;) {
        const char* option = argv[i++];
        double value = 0, high = 0;
        if (!std::strcmp(option, "--memory") && number(&value) && value > 0)
            a.memory = std::uint64_t(value);
        else if (!std::strcmp(option, "--seconds") && number(&value) && value >= 1)
            a.seconds = int(value);
        else if (!std::strcmp(option, "--window") && number(&value) && number(&high))
            a.window = std::pair(value, high);
        else
            return std::nullopt;
    }
    if (i + 2 != argc || a.memory == 0 || a.seconds == 0)
        return std::nullopt;
    a.path = QString::fromLocal8Bit(argv[i + 1]);
    return a;
}

bool writeAll(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.constData() + done, std::size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

ReaderReport::Content read(const Arguments& arguments)
{
    ImportOptions options;
    options.window = arguments.window;
    options.memoryLimit = arguments.memory;
    options.blockMemory = [](std::size_t length) {
        return SharedVolumeMemory::forWriting(kMemoryFd, length);
    };
    ReaderReport::Refused refused;
    try {
        return ReaderReport::describe(VolumeImporter::read(arguments.path, options));
    } catch (const VolumeImportError& e) {
        refused.refusal = e.kind() == VolumeImportError::Kind::Unsupported
                              ? ReaderReport::Refusal::Unsupported
                              : ReaderReport::Refusal::Unreadable;
        refused.detail = e.detail();
    } catch (const VolumeFormatError& e) {
        refused.refusal = ReaderReport::Refusal::Format;
        refused.detail = e.detail();
    } catch (const VolumeMemoryError& e) {
        refused.refusal = ReaderReport::Refusal::Memory;
        refused.extents = {e.header().x, e.header().y, e.header().z};
        refused.detail = QString::fromLocal8Bit(e.what());
    }
    return refused;
}

} // namespace

int main(int argc, char** argv)
{
    // Nothing but the descriptors it was given, whatever the starting
    // program left open.
    syscall(SYS_close_range, kMemoryFd + 1, ~0U, 0);
    const std::optional<Arguments> arguments = parse(argc, argv);
    if (!arguments) {
        std::fputs("usage: quenfar-reader --memory BYTES --seconds S [--window LOW HIGH] -- "
                   "PATH\n",
                   stderr);
        return 2;
    }
    // Few allocator arenas: each reserves address space that would count
    // against the limit.
    mallopt(M_ARENA_MAX, 4);
    ReaderSandbox::enter(arguments->memory + ReaderProcess::kAddressSpaceOverhead,
                         arguments->seconds);
    const bool reported = writeAll(kReportFd, ReaderReport::encode(read(*arguments)));
    // No teardown of the libraries: what there is to hand over is handed.
    _exit(reported ? 0 : 1);
}
