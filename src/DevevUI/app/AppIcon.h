#pragma once

#include <QIcon>

namespace devev {

// The application's icon for its windows, the taskbar and the tray: the drawn icon the About
// window shows (a lime rounded tile with an ink plus), at the usual sizes.
QIcon appIcon();

} // namespace devev
