#include "GLDriverResidency.h"

#if defined(__SANITIZE_ADDRESS__)

#include <cstring>
#include <dlfcn.h>
#include <link.h>

namespace {

bool isDriverPath(const char* path)
{
    const std::size_t n = std::strlen(path);
    const char suffix[] = "_dri.so";
    const std::size_t s = sizeof suffix - 1;
    return n > s && std::strcmp(path + n - s, suffix) == 0 && std::strstr(path, "/dri/") != nullptr;
}

int pinDriver(dl_phdr_info* info, std::size_t, void*)
{
    if (info->dlpi_name && isDriverPath(info->dlpi_name)) {
        // RTLD_NOLOAD: only an object that is already there; RTLD_NODELETE
        // then keeps it past the driver's own dlclose. The handle is kept
        // on purpose (it is the point).
        dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    }
    return 0;
}

} // namespace

void GLDriverResidency::keepLoaded()
{
    dl_iterate_phdr(pinDriver, nullptr);
}

#else

void GLDriverResidency::keepLoaded() {}

#endif
