#pragma once

#include <optional>
#include <vector>

#include <QPoint>
#include <QRect>
#include <QSize>

namespace devev::HelpPlacement {

// Screen rectangles in global coordinates, y downwards, as Qt gives them.
struct Screens
{
    // The visible (available) area of every screen, in the system's order.
    std::vector<QRect> visible;
    // The visible area of the main window's screen, or of the primary screen; absent with none.
    std::optional<QRect> mainWindowScreen;
    // Where a panel without a main window is centred: the primary screen's visible area.
    std::optional<QRect> primary;
};

// Where the Help panel of the given frame size goes: back where the user left it when that spot
// is still on a screen; otherwise beside the main window, 12 to its right, or 12 to its left when
// it does not fit there, or centred on it when neither fits, tops aligned and kept on the
// screen; centred on the screen without a main window.
QPoint origin(const std::optional<QPoint> &remembered, QSize panel, const Screens &screens,
              const std::optional<QRect> &mainWindow);

// The panel's content height for its tallest section and the room around the panes (the tabs, the
// hint and the margins: 88 with a tab bar 24 high), no taller than the screen allows (its visible
// height less 80), never below 240.
int contentHeight(int tallestText, int chrome, std::optional<int> visibleScreenHeight);

} // namespace devev::HelpPlacement
