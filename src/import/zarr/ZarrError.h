#pragma once

#include "VolumeFormatError.h"

#include <QString>

// A Zarr store that gives no volume: its metadata is malformed or asks for
// what Quenfar does not read (a filter, Zarr v3, an unknown codec, several
// channels), a chunk file is damaged, lies outside the store or is no
// regular file. The detail is one sentence naming the key, the value or the
// chunk ("“.zarray”: dtype \"<c8\" is not one Quenfar reads"). A
// VolumeFormatError, so it is reported as every other unreadable file is.
class ZarrError : public VolumeFormatError {
public:
    static constexpr const char* kMessage =
        "Error: the Zarr store holds no volume Quenfar can read";

    explicit ZarrError(QString detail) : VolumeFormatError(kMessage, std::move(detail)) {}
};
