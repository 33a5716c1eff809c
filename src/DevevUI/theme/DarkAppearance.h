#pragma once

class QApplication;

namespace devev {

// The application takes the dark appearance whatever the desktop's setting: standard controls,
// menus and tooltips draw from Theme's palette.
void applyDarkAppearance(QApplication &application);

} // namespace devev
