#pragma once

#include <optional>

#include <QString>

// The user's freedesktop Trash, where the file manager can restore what was moved there.
//
// A file on the home Trash's volume goes to the home Trash ($XDG_DATA_HOME/Trash), made when
// missing. A file on another volume goes to the Trash in that volume's top folder:
// "$top/.Trash/$uid" when the administrator's ".Trash" is a real folder with the sticky bit, else
// "$top/.Trash-$uid". Another account may write that top folder (a shared disk), so each folder on
// the way is opened from the one before without following a link and taken only when it is the
// user's own and closed to everyone else; anything else planted there refuses the Trash, and
// nothing is made or written through it.
namespace devev::platform {

// Moves the regular file `name` of the open folder `folder` (a descriptor, O_PATH will do) to the
// user's Trash. False when it could not (not a regular file, no Trash the user may use on its
// volume, the move failed): the file is then where it was.
bool moveToTrash(int folder, const QString &name);

// The same for the file at the path (its folder opened by path).
bool moveToTrash(const QString &path);

// Moves the folder at the path (not a link) to the user's Trash, as above; gives its place in the
// Trash, or nothing when it could not be moved.
std::optional<QString> moveFolderToTrash(const QString &path);

// What moveToTrash does for a file off the home Trash's volume, with the volume's top folder given
// (an open folder) instead of found: the top-folder Trash and its checks, on any folder.
bool moveToVolumeTrash(int folder, const QString &name, int volumeTop);

} // namespace devev::platform
