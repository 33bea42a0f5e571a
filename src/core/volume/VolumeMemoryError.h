#pragma once

#include "VolumeHeader.h"

#include <stdexcept>

// A volume that does not fit in the memory to be had: what the user reads
// instead of an allocator's "std::bad_alloc" ("not enough memory to load a
// volume of 1024 × 1024 × 1024 (2 GiB)").
class VolumeMemoryError : public std::runtime_error {
public:
    explicit VolumeMemoryError(const VolumeHeader& header);

    static QString message(const VolumeHeader& header);

    const VolumeHeader& header() const { return header_; }

private:
    VolumeHeader header_;
};
