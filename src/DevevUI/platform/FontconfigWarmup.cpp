#include "platform/FontconfigWarmup.h"

#include <dlfcn.h>

namespace devev::platform {

void warmFontconfig()
{
    // The platform's font database brings fontconfig with it; its initialisation is thread-safe
    // and done once, whichever thread asks first.
    using Init = int (*)();
    if (const auto init = reinterpret_cast<Init>(dlsym(RTLD_DEFAULT, "FcInit")))
        init();
}

} // namespace devev::platform
