#pragma once

#include <memory>

class QApplication;
class QPalette;
class QStyle;

namespace devev {

// The application takes the dark appearance whatever the desktop's setting: standard controls,
// menus and tooltips draw from Theme's palette.
void applyDarkAppearance(QApplication &application);

// The palette it sets.
QPalette darkPalette();

// The style it sets: Fusion, with the edge of a check box drawn light enough to be seen on the
// dark window, ticked or not. Nothing when Fusion is missing.
std::unique_ptr<QStyle> darkStyle();

} // namespace devev
