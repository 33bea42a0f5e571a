#pragma once

#include <stdexcept>

// A reading the user cancelled: not a failure to report, and nothing of
// what was shown changes.
class VolumeReadCancelled : public std::runtime_error {
public:
    VolumeReadCancelled() : std::runtime_error("the reading was cancelled") {}
};
