#pragma once

#include <memory>

#include <QSize>
#include <QWidget>

class QMenuBar;

namespace devev {

class NotebookController;

namespace platform {
class UserDefaults;
}

// The notebook's window: titled "DEVEV", dark, its content the notebook's root view.
namespace MainWindow {

inline constexpr QSize defaultSize{749, 516};
inline constexpr QSize minimumSize{520, 360};
inline constexpr QSize minSizeWithSidebar{600, 360};
// Where the window's frame is kept between runs, in the user defaults.
inline constexpr char frameKey[] = "NSWindow Frame DevevMainWindow";

// The window around the notebook (not yet shown), centred at the default size. With
// `frameDefaults` its frame is restored from and kept in those defaults; without, it always opens
// so (an isolated run, the screenshots).
std::unique_ptr<QWidget> make(NotebookController &content,
                              std::shared_ptr<platform::UserDefaults> frameDefaults);

// Puts the main menu bar at the top of the window, which takes it over. The window grows by the
// bar's height, so the content keeps its size, unless its frame came from an earlier run (that
// frame already held the bar).
void setMenuBar(QWidget &window, QMenuBar *bar);

} // namespace MainWindow

} // namespace devev
