#pragma once

#include "ImportOptions.h"
#include "ImportedVolume.h"

#include <QString>
#include <cstdint>
#include <stop_token>

// Reads a file of the field's other formats (ImportFormats) in a process of
// its own, the reader executable (quenfar-reader), so that whatever a
// damaged or hostile file does to the libraries that parse it (ITK, GDCM,
// teem, libtiff, niftilib, libminc) ends with that process: the caller gets a
// refusal and goes on. The voxels come back in memory the reader filled and
// this process maps (SharedVolumeMemory), not through a copy.
//
// The reader runs with limits (see Limits) under a system-call filter: no
// network, no new programs, no writes but its report and the volume memory.
class ReaderProcess {
public:
    // How much the reader may take. Memory: what the machine can give now
    // (AvailableMemory), for the volume the header announces; the reader's
    // address space may hold that plus kAddressSpaceOverhead for its code,
    // stacks and the allocator's reserves. Time: kBaseSeconds, and one second
    // more for every kBytesPerSecond of input (a folder's files counted
    // together), at most kMaxSeconds — CPU time of all its threads, and as
    // much time on the clock. The slowest reading seen (a DICOM series of
    // small files) goes at well over 100 MB/s, so that is ample.
    struct Limits {
        std::uint64_t memoryBytes = 0;
        int seconds = 0;
    };
    static constexpr int kBaseSeconds = 30;
    static constexpr std::uint64_t kBytesPerSecond = std::uint64_t(16) << 20;
    static constexpr int kMaxSeconds = 3600;
    static constexpr std::uint64_t kAddressSpaceOverhead = std::uint64_t(2) << 30;

    static Limits limitsFor(const QString& path);

    // Reads `path` as VolumeImporter::read does in the reader, and throws
    // what it documents (VolumeImportError, VolumeMemoryError). A reader
    // that dies, is stopped by its limits or answers what is not an answer
    // gives VolumeImportError::stopped naming the file and why ("abort",
    // "segmentation fault", "over its time limit of 30 s"). When `stop` is
    // asked the reader is killed and VolumeReadCancelled is thrown.
    // `options.memoryLimit`, when set, replaces the available memory;
    // `options.blockMemory` is not used.
    static ImportedVolume read(const QString& path, const ImportOptions& options = {},
                               std::stop_token stop = {});
    static ImportedVolume read(const QString& path, const ImportOptions& options,
                               std::stop_token stop, const Limits& limits);

    // The graphics card's longest 3D texture side, which bounds the level
    // of a multiscale store that is read. Only a GL context knows it: the
    // application and the command line set it once they have one (0 forgets
    // it). Until then kUnknownTextureLimit, which every card of the last
    // decade takes (OpenGL 3's minimum) and llvmpipe exceeds.
    static constexpr int kUnknownTextureLimit = 2048;
    static int textureLimit();
    static void setTextureLimit(int side);

    // Whether a reader waits, started ahead, for the next read (SpareReader):
    // the application keeps one, so that a read does not wait for the
    // reader to start.
    static void keepSpare(bool on);

    // The reader executable: beside this program's own, or in
    // ../libexec/quenfar/ from it (an installation); another for tests.
    static QString executable();
    static void setExecutable(const QString& path);
};
