#pragma once

#include <QString>
#include <cstdint>

class DicomBytes;

// Reads the headers of a DICOM file's elements: tag, value representation
// and length, each checked before it is used, against the end of the
// element's parent and the file's. Every failure throws VolumeImportError
// (unreadable) with "the file is cut short: …" or "the file is damaged: …".
class DicomElementReader {
public:
    struct Syntax {
        bool explicitVr = true;
        bool bigEndian = false;
    };

    struct Header {
        std::uint32_t tag = 0;
        char vr[2] = {0, 0}; // explicit only
        std::uint32_t length = 0;
        std::uint64_t at = 0;      // of the element
        std::uint64_t valueAt = 0; // of its value
    };

    // `bytes` is not owned and outlives the reader.
    explicit DicomElementReader(DicomBytes& bytes) : bytes_(bytes) {}

    // The element's tag, representation and length; `end` is where its
    // parent ends.
    Header header(std::uint64_t at, const Syntax& s, std::uint64_t end);

    // Reads `count` bytes at `at`, within a parent that ends at `end`.
    bool read(std::uint64_t at, unsigned char* out, std::size_t count, std::uint64_t end);

    // Where the value of a defined-length element ends, checked against
    // its parent's end and the file's.
    std::uint64_t valueEnd(const Header& h, std::uint64_t end);

    // A delimited item or sequence that reaches `end` before its
    // delimiter: the file's end, or its parent's.
    [[noreturn]] void ends(std::uint64_t end, const QString& inside);

    static std::uint16_t u16(const unsigned char* b, const Syntax& s);
    static std::uint32_t u32(const unsigned char* b, const Syntax& s);

    // Whether `vr` is a value representation of the standard.
    static bool knownVr(const char vr[2]);
    // "(0028,0010)"; "PixelData" for that one.
    static QString tagText(std::uint32_t tag);

    [[noreturn]] static void cutShort(const QString& what);
    [[noreturn]] static void damaged(const QString& what);

private:
    DicomBytes& bytes_;
};
