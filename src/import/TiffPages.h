#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

// The pages of a TIFF file as a stack of slices, read before ITK's TIFF
// reader sees the file: its copy of libtiff (of 2012) counts pages by
// following the chain of page directories for ever when the chain loops,
// and ITK reads every page with the width and height of the first,
// writing past its buffer for a larger later page, and places pages by
// their directory's number even where it leaves some out (reduced images,
// masks). The chain is walked here with a bound, and the pages are read
// with Debian's libtiff (TiffFile).
class TiffPages {
public:
    static constexpr int kMostPages = 65535;
    static constexpr std::uint32_t kMostSide = 65535;

    struct Page {
        int directory = 0; // its directory's number in the chain, from 0
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        std::uint16_t bits = 0;
        std::uint16_t sampleFormat = 1; // 1 unsigned, 2 signed, 3 IEEE floating point
        std::uint16_t samples = 1;
        std::uint16_t photometric = 0;
        std::uint16_t orientation = 1;
        std::uint16_t compression = 1;
        bool tiled = false;
        bool marked = false;   // has a NewSubfileType
        bool fullImage = true; // not a reduced-resolution image nor a mask
    };

    // Why the file's pages cannot be read as a stack: a chain that loops
    // ("the page directories of the file loop back to page 3"), more than
    // 65535 pages, a page libtiff cannot read or longer than 65535 pixels on
    // a side, pages that differ ("page 3 is 64 × 60; page 1 is 64 × 64"),
    // reduced images or masks among the slices. Nothing when they can, or
    // when the file is no TIFF file (ITK's reader says why).
    static std::optional<QString> problem(const QString& path);

    // The slices: every page but reduced images and masks, in order. Empty
    // when libtiff cannot read the file.
    static std::vector<Page> stack(const QString& path);

    // "uint16", "int32", "float32"; empty for samples Quenfar does not read.
    static QString sampleType(const Page& page);
};
