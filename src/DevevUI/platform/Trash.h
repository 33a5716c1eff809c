#pragma once

#include <QString>

namespace devev::platform {

// Moves the file to the user's freedesktop Trash, where the file manager can restore it. False
// when it could not be moved (the file is gone, no Trash can be made on its volume).
bool moveToTrash(const QString &path);

// The same for the entry `name` of the open folder `folder` (a descriptor).
bool moveToTrash(int folder, const QString &name);

} // namespace devev::platform
