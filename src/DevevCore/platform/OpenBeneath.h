#pragma once

#include <string>
#include <sys/types.h>

// Opening the files of a folder without ever leaving it. The data folder may be shared with other
// accounts or filled by a sync tool: a link planted in it must not make the application read,
// write, move or remove the user's files anywhere else.
namespace devev::platform {

// Opens the path relative to an open folder as openat(2) would with the flags and mode, but
// resolves it inside that folder only: links on the way that stay inside it are followed, and one
// that leads out of it (an absolute link, or one that climbs above the folder) fails with EXDEV.
// The descriptor is closed on exec. Gives the descriptor, or -1 with errno set.
int openBeneath(int folder, const std::string &relative, int flags, mode_t mode = 0);
// What openBeneath does where the kernel cannot resolve a path inside a folder (Linux before 5.6,
// or a filter that refuses the call): every part of the way is opened without following a link,
// so that any link on it fails as leading out.
int openBeneathFollowingNoLink(int folder, const std::string &relative, int flags, mode_t mode = 0);

// Whether an open inside a folder failed because the way leads out of it.
bool leadsOut(int openError);

} // namespace devev::platform
