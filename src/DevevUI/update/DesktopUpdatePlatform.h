#pragma once

#include "update/UpdateEnvironment.h"

namespace devev {

// The updater's view of this desktop: folders from the process environment, the system log, and
// the freedesktop Trash the storage already uses.
UpdatePlatform desktopUpdatePlatform(const EnvironmentMap &env);

} // namespace devev
