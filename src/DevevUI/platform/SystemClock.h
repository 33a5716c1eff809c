#pragma once

namespace devev {
struct Instant;
}

namespace devev::platform {

// The system's current time as the engine's instant: the default clock of whatever a test can
// give another clock to. Declared over an incomplete Instant, so that the headers Qt's moc reads
// can include it: moc cannot parse the standard headers that Instant's own header brings in.
Instant currentInstant();

} // namespace devev::platform
