#pragma once

#include "platform/OpenBeneath.h"

#include <sys/types.h>

#include <QString>

// Opening the files of a folder named by its path without ever leaving it (OpenBeneath.h).
namespace devev::platform {

// Opens the path, which lies in the folder `within`, as open(2) would with the flags and mode, but
// resolves it inside that folder only: links on the way that stay inside it are followed, and one
// that leads out of it (an absolute link, or one that climbs above the folder) fails with EXDEV.
// The folder itself may be reached through links. An empty `within` opens the path as it is.
// Gives the descriptor, or -1 with errno set.
int openWithin(const QString &path, const QString &within, int flags, mode_t mode = 0);

// What stands at a path of the folder: something reached inside it, a link that leads out of it,
// or nothing (missing, or not reachable at all).
enum class PathReach { inside, outside, nothing };
PathReach reachWithin(const QString &path, const QString &within);

} // namespace devev::platform
