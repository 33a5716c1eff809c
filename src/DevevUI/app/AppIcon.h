#pragma once

#include <QIcon>

namespace devev {

// The application's icon for its windows and the tray: a dark rounded square with the lime
// equals sign, drawn at the usual sizes.
QIcon appIcon();

} // namespace devev
