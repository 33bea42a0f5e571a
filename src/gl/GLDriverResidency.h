#pragma once

// Keeps the loaded OpenGL driver modules (Mesa's "*_dri.so") mapped until
// the process ends. Only in AddressSanitizer builds, and only for the leak
// check at exit: the driver keeps small allocations of its own for the life
// of the process and is unloaded when the X display closes, before the check
// runs; unloaded, its allocations show as leaks from an unknown module that
// no suppression can name. Kept loaded, they stay reachable from the
// driver's own data. A no-op in every other build.
class GLDriverResidency {
public:
    // Call once a context exists (the driver is loaded with the first one).
    static void keepLoaded();
};
