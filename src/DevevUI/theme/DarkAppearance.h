#pragma once

class QApplication;
class QPalette;

namespace devev {

// The application takes the dark appearance whatever the desktop's setting: standard controls,
// menus and tooltips draw from Theme's palette.
void applyDarkAppearance(QApplication &application);

// The palette it sets.
QPalette darkPalette();

} // namespace devev
