#pragma once

#include <memory>

#include <QSize>
#include <QWidget>

namespace devev {

class NotebookController;

// The notebook's window: titled "DEVEV", dark, its content the notebook's root view.
namespace MainWindow {

inline constexpr QSize defaultSize{749, 516};
inline constexpr QSize minimumSize{520, 360};
inline constexpr QSize minSizeWithSidebar{600, 360};
// Where the window's frame is kept between runs, in the user defaults.
inline constexpr char frameKey[] = "NSWindow Frame DevevMainWindow";

// The window around the notebook (not yet shown). With `autosave` its frame is restored from and
// kept in the user defaults; an isolated run always opens centred at the default size.
std::unique_ptr<QWidget> make(NotebookController &content, bool autosave);

} // namespace MainWindow

} // namespace devev
