#pragma once

#include "support/Instant.h"

#include <chrono>

namespace devev::platform {

// The system's current time as the engine's instant: the default clock of whatever a test can
// give another clock to.
inline Instant currentInstant()
{
    using namespace std::chrono;
    return Instant(duration<double>(system_clock::now().time_since_epoch()).count());
}

} // namespace devev::platform
