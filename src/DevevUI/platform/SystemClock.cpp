/*
 * Reads the system's wall clock as fractional seconds since its epoch, wrapped in an Instant.
 */
#include "platform/SystemClock.h"

#include "support/Instant.h"

#include <chrono>

namespace devev::platform {

Instant currentInstant()
{
    using namespace std::chrono;
    return Instant(duration<double>(system_clock::now().time_since_epoch()).count());
}

} // namespace devev::platform
