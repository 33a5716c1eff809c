#pragma once

#include <QKeySequence>
#include <QList>
#include <QString>
#include <QStringView>

namespace devev {

// Key equivalents are written once, the way the menus name them: modifier glyphs followed by one
// key ("⌘N", "⇧⌘Z", "⌥⌘↑", "⌃⌘S", "⌘?"). Everything that shows or binds a key reads them through
// here, so a menu, a tooltip, Help's list and the self-check can never disagree.
//
// On Linux: ⌘ is Ctrl, ⌥ is Alt, ⇧ is Shift and ⌃ is Meta, except ⌃⌘, which becomes Ctrl+Alt
// because the desktops keep the Meta key for themselves. Letters are written in capitals as menus
// show them; Shift is only ever the ⇧ glyph.
namespace keys {

// The Qt key sequence of a key equivalent; an empty sequence for an empty or unreadable text.
QKeySequence sequence(QStringView equivalent);

// The key equivalent as a user reads it on Linux: "⌘N" -> "Ctrl+N", "⌃⌘S" -> "Ctrl+Alt+S",
// "⌥⌘↑" -> "Ctrl+Alt+Up", "⌘?" -> "Ctrl+?". Empty for an empty or unreadable text.
QString name(QStringView equivalent);

// The keys held for a click, as a user presses them here: Option-click is Ctrl+click, because the
// window managers keep Alt+click for moving windows (the answers take Alt+click too, where it
// reaches them). "⌥" -> "Ctrl", "⇧" -> "Shift"; empty for a text that is not modifier glyphs.
QString clickModifierName(QStringView glyphs);

// A text written with key glyphs, read for Linux: every run of modifier glyphs with the key after
// it becomes its name ("Press ⌘N" -> "Press Ctrl+N"), modifier glyphs held for a click become the
// keys of the click ("⌥-click" -> "Ctrl-click", "⌥ + click" -> "Ctrl + click"), and other modifier
// glyphs standing alone become their words ("⌥⌘" -> "Alt+Ctrl").
QString linuxText(QStringView text);

} // namespace keys
} // namespace devev
