#pragma once

#include <QString>

// The per-user folders of the freedesktop layout, standing in for the platform folders the
// application's data and settings belong in.
namespace devev::platform {

// Where applications keep their data ("Application Support"): $XDG_DATA_HOME, by default
// ~/.local/share. The data folder "DEVEV" and the former product's "Vexlo" sit in it.
QString userDataHome();

// Where settings live: $XDG_CONFIG_HOME, by default ~/.config. The user-defaults domains are
// files in it.
QString userConfigHome();

} // namespace devev::platform
