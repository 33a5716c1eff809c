#pragma once

namespace devev::platform {

// The desktop's alert sound, for a command that cannot act.
void systemBeep();

} // namespace devev::platform
