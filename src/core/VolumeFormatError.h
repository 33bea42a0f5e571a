#pragma once

#include <stdexcept>

// A block that is not a volume: too short, a length that does not match its
// header, or a zero extent. The message is the one the user sees.
class VolumeFormatError : public std::runtime_error {
public:
    static constexpr const char* kMessage =
        "Error: data doesn't seem to be in .dat or .dat.bz2 format";

    VolumeFormatError() : std::runtime_error(kMessage) {}
};
