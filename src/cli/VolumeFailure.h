#pragma once

#include <functional>

// How the commands report a volume that cannot be had, all alike: the
// message as ever, then on the next line what was found where it is known
// (a format error's detail, the bzip2 failure, the memory refusal).
class VolumeFailure {
public:
    // Runs `load`; when it throws one of the volume errors, prints it on
    // standard error and returns false.
    static bool report(const std::function<void()>& load);
};
