#pragma once

#include <functional>
#include <optional>

#include <QEvent>
#include <QKeyCombination>
#include <QPointF>
#include <QString>

class QWidget;

namespace devev::synthetic {

// The self-check's steps are written as a keyboard reports a key on the Mac: the characters, the
// device-independent modifier bits and the virtual key code. These turn such a press into what a
// Linux keyboard sends, through the shell's one key table, and deliver it and mouse clicks the way
// the window system does: into the target window, from the event loop, after the current callback
// has returned, so the shortcut override, the shortcut map and the focus widget all see it.

enum Flag : unsigned {
    shift = 0x20000,
    control = 0x40000,
    option = 0x80000,
    command = 0x100000,
    numericPad = 0x200000,
    function = 0x800000,
};
// What the arrow keys carry: option and command with the numeric pad and function bits.
inline constexpr unsigned arrowFlags = option | command | numericPad | function;

struct KeyPress
{
    QString characters;
    unsigned flags = 0;
    int keyCode = 0;
};

struct LinuxKey
{
    QKeyCombination combination;
    // The text a key press carries: what was typed, none with Ctrl or Alt held.
    QString text;
};

// The Qt key and modifiers of a press; absent for a key the table does not know. ⌘ is Ctrl, ⌥ Alt,
// ⇧ Shift and ⌃ Meta (⌃⌘ Ctrl+Alt), as in the menus; the numeric pad and function bits only mark
// arrow keys on the Mac and add nothing here; a symbol typed with Shift ("+", "?") takes the key
// equivalent of the symbol ("⌘+", "⌘?"), as the menus bind it.
std::optional<LinuxKey> linuxKey(const KeyPress &press);

// The Mac modifier bits as Qt modifiers, by the same table.
Qt::KeyboardModifiers modifiers(unsigned flags);

// Queues a key press (no release, as the steps want) for the window of `target`.
void postKey(QWidget *target, const KeyPress &press);

// Queues a mouse event at a point in the window's coordinates (`target` is a top-level widget).
// Press and release are of the left button.
void postMouse(QWidget *target, QPointF windowPoint, QEvent::Type type,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier);

// Shows the window in front as the key window, out of its minimised state first. The window
// system may already have it in front when only Qt's widgets were told otherwise (after a window
// gave up being key): they are told again.
void bringToFront(QWidget &window);

// A left click: press then release at one point. A press on a window that is not in front brings
// it to the front first, as click-to-focus desktops do; the press then acts as usual.
void postClick(QWidget *target, QPointF windowPoint,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier);

// A left click on a window in the background, as a desktop delivers it: the press goes in while
// another window is active, and only then does the clicked window come to the front. `pressed`
// learns which window was active as the press went in (null for none).
void postBackgroundClick(QWidget *target, QPointF windowPoint,
                         std::function<void(QWidget *activeAtPress)> pressed);

} // namespace devev::synthetic
