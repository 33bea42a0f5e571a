// The reader process: reads one file of the field's other formats through
// ITK and hands the volume back to the application that started it
// (ReaderProcess), in the shared memory it was given (descriptor 4), with
// its report on descriptor 3. Whatever the file does to the libraries that
// parse it stays in this process.
//
// It may be started before it is needed: it confines itself, then waits for
// its request (ReaderRequest: the path, the window, the limits) on standard
// input.
//
// Exit status 0 with a report (a volume or a refusal); 2 without a request;
// 125 when the sandbox cannot be entered. Any other end (a signal, a
// sanitizer's report) is the file's doing.
#include "ReaderProcess.h"
#include "ReaderReport.h"
#include "ReaderRequest.h"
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

ReaderReport::Content read(const ReaderRequest& request)
{
    ImportOptions options;
    options.window = request.window;
    options.memoryLimit = request.memoryBytes;
    options.maxSide = request.maxSide;
    options.level = request.level;
    options.blockMemory = [](std::size_t length) {
        return SharedVolumeMemory::forWriting(kMemoryFd, length);
    };
    ReaderReport::Refused refused;
    try {
        return ReaderReport::describe(VolumeImporter::read(request.path, options));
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

int main()
{
    // Nothing but the descriptors it was given, whatever the starting
    // program left open.
    syscall(SYS_close_range, kMemoryFd + 1, ~0U, 0);
    // Few allocator arenas: each reserves address space that would count
    // against the limit.
    mallopt(M_ARENA_MAX, 4);
    ReaderSandbox::confine();
    // An idle reader whose application went reads the end here.
    const std::optional<ReaderRequest> request = ReaderRequest::readFrom(0);
    if (!request)
        _exit(2);
    ReaderSandbox::limit(request->memoryBytes + ReaderProcess::kAddressSpaceOverhead,
                         request->seconds);
    const ReaderReport::Content content = read(*request);
    // The volume's memory is unmapped by now; with its descriptor closed
    // too, the application may seal it as soon as the report is in.
    close(kMemoryFd);
    const bool reported = writeAll(kReportFd, ReaderReport::encode(content));
    close(kReportFd);
    // No teardown of the libraries: what there is to hand over is handed.
    _exit(reported ? 0 : 1);
}
