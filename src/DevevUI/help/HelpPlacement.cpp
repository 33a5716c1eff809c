/*
 * Works out where the Help panel goes and how tall it is, purely from the rectangles and sizes
 * passed in. A remembered spot is tried first, then a place beside the main window, and the centre
 * of the primary screen serves when there is no main window to go by.
 */
#include "help/HelpPlacement.h"

#include <algorithm>

namespace devev::HelpPlacement {
namespace {

constexpr int gap = 12;

QPoint centred(QSize panel, const std::optional<QRect> &screen)
{
    if (!screen)
        return {0, 0};
    return {screen->x() + (screen->width() - panel.width()) / 2,
            screen->y() + (screen->height() - panel.height()) / 2};
}

} // namespace

QPoint origin(const std::optional<QPoint> &remembered, QSize panel, const Screens &screens,
              const std::optional<QRect> &mainWindow)
{
    if (remembered) {
        // One pixel of overlap with a screen is enough; the remembered spot is then returned
        // unadjusted.
        const QRect placed(*remembered, panel);
        const bool onAScreen = std::any_of(screens.visible.begin(), screens.visible.end(),
                                           [&](const QRect &v) { return v.intersects(placed); });
        if (onAScreen)
            return *remembered;
    }
    if (!mainWindow || !screens.mainWindowScreen)
        return centred(panel, screens.primary);

    const QRect &v = *screens.mainWindowScreen;
    const QRect &m = *mainWindow;
    const int w = panel.width(), h = panel.height();
    // Edges are position plus size, since QRect::right() and bottom() lie one pixel less far.
    const int right = v.x() + v.width(), bottom = v.y() + v.height();
    // On a screen 0 to 1920 with a window at 1000, 800 wide, a 680 panel would end at 2492, so it
    // goes left to 308.
    int x = m.x() + m.width() + gap;
    if (x + w > right)
        x = m.x() - gap - w;
    if (x < v.x())
        x = m.x() + m.width() / 2 - w / 2;
    // The tops align; the top edge wins when the panel is taller than the screen.
    int y = m.y();
    y = std::min(y, bottom - h);
    y = std::max(y, v.y());
    x = std::max(x, v.x());
    x = std::min(x, right - w);
    return {x, y};
}

int contentHeight(int tallestText, int chrome, std::optional<int> visibleScreenHeight)
{
    int height = tallestText + chrome;
    if (visibleScreenHeight && height > *visibleScreenHeight - 80)
        height = *visibleScreenHeight - 80;
    // The minimum is applied last and wins on a low screen: 300 visible gives 220, then 240.
    return std::max(height, 240);
}

} // namespace devev::HelpPlacement
